#pragma once

#include "onewire/session.h"

#include <cstdint>
#include <map>
#include <memory>

namespace onewire {

// The open driver sessions by handle. Handles count up from 1 and are not reused, so a
// stale handle never reaches another session.
class SessionTable
{
public:
    static SessionTable &instance();

    int32_t open(std::unique_ptr<Link> link);
    // Null for 0, negative, stale or ended handles.
    Session *find(int32_t handle) const;
    bool close(int32_t handle);
    void closeAll();

private:
    std::map<int32_t, std::unique_ptr<Session>> m_sessions;
    int32_t m_next = 1;
};

} // namespace onewire
