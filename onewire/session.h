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
    // The most ROMs that no device has (their CRC fails, or every bit reads 0) one search
    // hands out in a row; one more breaks the search off. Such a ROM on the line is a damaged
    // logger or a bad contact, found once a search where its bits put it in the search order,
    // which has nothing to do with where the loggers sit: two damaged loggers next to each
    // other in that order are rare on a bus of a few loggers, and three in a row we do not
    // expect of a real bus. A device that holds the line low (a damaged part, a wet probe)
    // makes every bit a branch and brings nothing but such ROMs, first the one of all 0s,
    // then ROMs that fail their CRC, up to kScanRomsAtMost of them at every scan. Each costs
    // the DS2490 a SEARCH ACCESS and a slot pass, 0.8 s of its time, and the DS2480B about
    // 230 bytes, a twelfth of a second: broken off at the third, such a scan takes about
    // 2.4 s through the one (with a slot pass along the first ROM, whose last discrepancy the
    // damaged ROM after it cannot tell) and 0.2 s through the other.
    static constexpr int kRomsNoDeviceHasInARowAtMost = 2;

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
    // The verify of one ROM (Link::verifyRom()): 1 on the line, 0 not, -1 the link failed.
    // The search and the current device stay as they were. Asked after a search that ran to
    // its end, it is asked of a ROM that search did not find: one on the line is a device the
    // search missed (Link::ownSearchMissedDevice()).
    int16_t verifyRom(const int16_t *rom);
    int16_t touchReset();
    int16_t touchByte(int16_t byte);
    int16_t touchBlock(uint8_t *bytes, int16_t count);
    int16_t writeBlock(const uint8_t *bytes, int16_t count);
    int16_t oneWireLevel(int16_t operation, int16_t levelMode, int16_t primed);

private:
    int16_t search(bool continuing);
    void restartSearch();
    // What first() and next() answer, passed through: the end of the list (0) shows the line
    // gives a whole search again.
    int16_t listAnswer(int16_t answer);

    std::unique_ptr<Link> m_link;
    std::array<uint8_t, 8> m_rom{};
    Link::SearchState m_search; // the last search pass: its ROM and last discrepancy
    bool m_haveRom = false;
    int m_level = 0;
    int m_romsNoDeviceHas = 0;           // in a row in this search, up to the last ROM handed out
    bool m_noDeviceRomsReported = false; // the log said so since a search last ran to its end
    bool m_searchRanToEnd = false;       // the last search ran to its end, and none began since
};

} // namespace onewire
