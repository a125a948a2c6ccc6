#pragma once

#include "onewire/link.h"

#include <array>
#include <cstdint>
#include <memory>

namespace onewire {

// One open driver session: its link, the current device and the state of the ROM search.
// The answers are those of the driver calls in tmex.h.
class Session
{
public:
    explicit Session(std::unique_ptr<Link> link);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int16_t setup();
    // 1 found (now the current device), 0 no (more) devices, -1 the search failed.
    int16_t first();
    int16_t next();
    int16_t rom(int16_t *rom);
    // Reset and Match ROM of the current device: 1 presence seen, 0 none, -1 link failure.
    int16_t access();
    int16_t touchReset();
    int16_t touchByte(int16_t byte);
    int16_t touchBlock(uint8_t *bytes, int16_t count);
    int16_t writeBlock(const uint8_t *bytes, int16_t count);
    int16_t oneWireLevel(int16_t operation, int16_t levelMode, int16_t primed);

private:
    int16_t search(bool continuing);
    void restartSearch();

    std::unique_ptr<Link> m_link;
    std::array<uint8_t, 8> m_rom{};
    Link::SearchState m_search; // the last search pass: its ROM and last discrepancy
    bool m_haveRom = false;
    int m_level = 0;
};

} // namespace onewire
