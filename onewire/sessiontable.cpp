/*
 * Owns the open sessions and gives each a positive handle, so that code across the driver
 * interface holds a number and looks the session up at each call.
 */
#include "onewire/sessiontable.h"

#include <limits>

namespace onewire {

SessionTable &SessionTable::instance()
{
    static SessionTable table;
    return table;
}

int32_t SessionTable::open(std::unique_ptr<Link> link)
{
    if (!link)
        return 0;
    // After 2147483647 the counter goes back to 1, where long-lived sessions may still hold
    // handles; those are stepped over.
    while (m_sessions.count(m_next)) {
        m_next = m_next == std::numeric_limits<int32_t>::max() ? 1 : m_next + 1;
    }
    const int32_t handle = m_next;
    m_next = m_next == std::numeric_limits<int32_t>::max() ? 1 : m_next + 1;
    m_sessions.emplace(handle, std::make_unique<Session>(std::move(link)));
    return handle;
}

Session *SessionTable::find(int32_t handle) const
{
    if (handle <= 0)
        return nullptr;
    const auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

bool SessionTable::close(int32_t handle)
{
    const auto it = m_sessions.find(handle);
    if (handle <= 0 || it == m_sessions.end())
        return false;
    // Taken out first: closing may save a file, and nothing may reach a half-closed session.
    std::unique_ptr<Session> session = std::move(it->second);
    m_sessions.erase(it);
    session.reset();
    return true;
}

void SessionTable::closeAll()
{
    // The member map is empty before the first session ends, so a lookup made while a link closes
    // finds nothing.
    std::map<int32_t, std::unique_ptr<Session>> sessions;
    sessions.swap(m_sessions);
    sessions.clear();
}

} // namespace onewire
