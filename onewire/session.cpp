#include "onewire/session.h"

#include "onewire/adapterproblems.h"
#include "onewire/romcommands.h"
#include "onewire/trace.h"

#include <algorithm>

namespace onewire {

namespace {

QString searchStepText(const Link::SearchState &from, Link::SearchStep step, const Link::SearchState &to)
{
    QString text = from.fresh() ? QStringLiteral("search step from the start: ")
                   : from.discrepancyUnknown
                       ? QStringLiteral("search step from a ROM whose last discrepancy is not known: ")
                       : QStringLiteral("search step from discrepancy %1: ").arg(from.lastDiscrepancy);
    switch (step) {
    case Link::SearchStep::Found:
        return text
               + QStringLiteral("found %1, last discrepancy %2%3")
                     .arg(traceHex(to.rom.data(), 8))
                     .arg(to.discrepancyUnknown ? QStringLiteral("not known")
                                                : QString::number(to.lastDiscrepancy))
                     .arg(to.lastDevice ? QStringLiteral(", the last device") : QString());
    case Link::SearchStep::NoneLeft:
        return text + QStringLiteral("none left");
    case Link::SearchStep::NoDevice:
        return text + QStringLiteral("no device");
    case Link::SearchStep::Failed:
        break;
    }
    return text + QStringLiteral("failed");
}

// A ROM no device has: its CRC fails, or every bit read 0 (which passes the CRC; family code
// 0 is no device's, and a line held low reads so).
bool noDeviceHas(const std::array<uint8_t, 8> &rom)
{
    return !Link::romCrcSound(rom) || std::all_of(rom.begin(), rom.end(), [](uint8_t byte) { return byte == 0; });
}

} // namespace

Session::Session(std::unique_ptr<Link> link)
    : m_link(std::move(link))
{
}

Session::~Session()
{
    if (m_link)
        m_link->close();
}

int16_t Session::setup()
{
    return m_link && m_link->setup() ? 1 : 0;
}

int16_t Session::first()
{
    restartSearch();
    m_searchRanToEnd = false;
    return listAnswer(search(false));
}

int16_t Session::next()
{
    if (m_search.lastDevice) {
        restartSearch();
        return listAnswer(0);
    }
    // The link saw the pass after the last ROM meet nobody: the list broke off there.
    if (m_search.brokenAfter) {
        restartSearch();
        return -1;
    }
    // The last pass left a branch to explore (or may have), so devices answered a moment ago:
    // a reset without presence now breaks the search; it is not the end of the list.
    return listAnswer(search(m_search.lastDiscrepancy > 0 || m_search.discrepancyUnknown));
}

int16_t Session::listAnswer(int16_t answer)
{
    if (answer == 0)
        m_noDeviceRomsReported = false;
    m_searchRanToEnd = answer == 0;
    return answer;
}

void Session::restartSearch()
{
    m_search.lastDiscrepancy = 0;
    m_search.lastDevice = false;
    m_search.brokenAfter = false;
    m_search.discrepancyUnknown = false;
    m_romsNoDeviceHas = 0;
}

// One step of the link's search from where the last one left off; `continuing`: no device
// now breaks the list off.
int16_t Session::search(bool continuing)
{
    if (!m_link)
        return -1;
    Link::SearchState state = m_search;
    const Link::SearchStep step = m_link->searchStep(state);
    qCDebug(searchTrace).noquote() << searchStepText(m_search, step, state);
    switch (step) {
    case Link::SearchStep::Found:
        m_romsNoDeviceHas = noDeviceHas(state.rom) ? m_romsNoDeviceHas + 1 : 0;
        if (m_romsNoDeviceHas > kRomsNoDeviceHasInARowAtMost) {
            qCDebug(searchTrace) << "search broken off:" << m_romsNoDeviceHas
                                 << "ROMs in a row that no device has";
            if (!m_noDeviceRomsReported)
                reportAdapterProblem(QStringLiteral("1-Wire line: %1 ROM codes in a row that no device has (their "
                                                    "CRC fails, or every bit reads 0), as from a device that "
                                                    "holds the line low; the search breaks off there")
                                         .arg(m_romsNoDeviceHas));
            m_noDeviceRomsReported = true;
            break;
        }
        m_search = state;
        m_rom = state.rom;
        m_haveRom = true;
        return 1;
    case Link::SearchStep::NoneLeft:
        restartSearch();
        return 0;
    case Link::SearchStep::NoDevice:
        restartSearch();
        return continuing ? -1 : 0;
    case Link::SearchStep::Failed:
        break;
    }
    restartSearch();
    return -1;
}

int16_t Session::rom(int16_t *rom)
{
    if (!rom)
        return 0;
    if (rom[0] == 0) {
        if (!m_haveRom)
            return 0;
        for (size_t i = 0; i < 8; ++i)
            rom[i] = m_rom[i];
        return 1;
    }
    for (size_t i = 0; i < 8; ++i)
        m_rom[i] = static_cast<uint8_t>(rom[i] & 0xFF);
    m_haveRom = true;
    return 1;
}

int16_t Session::access()
{
    if (!m_link || !m_haveRom)
        return 0;
    const int presence = m_link->reset();
    if (presence <= 0)
        return presence < 0 ? -1 : 0;
    uint8_t select[9] = {kMatchRom};
    std::copy(m_rom.begin(), m_rom.end(), select + 1);
    return m_link->writeBlock(select, 9) ? 1 : -1;
}

int16_t Session::verifyRom(const int16_t *rom)
{
    if (!m_link || !rom)
        return -1;
    std::array<uint8_t, 8> code{};
    for (size_t i = 0; i < 8; ++i)
        code[i] = static_cast<uint8_t>(rom[i] & 0xFF);
    m_level = 0;
    const Link::RomCheck check = m_link->verifyRom(code);
    qCDebug(searchTrace).noquote() << "verify of" << traceHex(code.data(), 8) << "->"
                                   << (check == Link::RomCheck::OnTheLine  ? "on the line"
                                       : check == Link::RomCheck::NotThere ? "not there"
                                                                           : "failed");
    switch (check) {
    case Link::RomCheck::OnTheLine:
        // After a search that ran to its end, the device it did not find was missed.
        if (m_searchRanToEnd)
            m_link->ownSearchMissedDevice();
        return 1;
    case Link::RomCheck::NotThere:
        return 0;
    case Link::RomCheck::Failed:
        break;
    }
    return -1;
}

int16_t Session::touchReset()
{
    if (!m_link)
        return -1;
    m_level = 0;
    const int presence = m_link->reset();
    return presence < 0 ? -1 : static_cast<int16_t>(presence);
}

int16_t Session::touchByte(int16_t byte)
{
    if (!m_link)
        return -1;
    const int answer = m_link->touchByte(static_cast<uint8_t>(byte & 0xFF));
    return answer < 0 ? -1 : static_cast<int16_t>(answer & 0xFF);
}

int16_t Session::touchBlock(uint8_t *bytes, int16_t count)
{
    if (!m_link || !bytes || count < 0)
        return -1;
    if (count == 0)
        return 0;
    return m_link->touchBlock(bytes, count) ? count : int16_t(-1);
}

int16_t Session::writeBlock(const uint8_t *bytes, int16_t count)
{
    if (!m_link || !bytes || count < 0)
        return -1;
    if (count == 0)
        return 0;
    return m_link->writeBlock(bytes, count) ? count : int16_t(-1);
}

// operation 0 sets the level, 1 reads it; levelMode 0 normal, 1 strong pull-up; primed 0 at
// once, 2 after the next byte. Other levels (programming pulse, break) and priming after
// a bit are not offered.
int16_t Session::oneWireLevel(int16_t operation, int16_t levelMode, int16_t primed)
{
    if (!m_link)
        return -1;
    if (operation == 1)
        return static_cast<int16_t>(m_level);
    if (operation != 0)
        return -1;
    if (levelMode == 0) {
        m_level = 0;
        return m_link->setLevel(Link::Level::Normal) ? 0 : -1;
    }
    if (levelMode != 1 || (primed != 0 && primed != 2))
        return -1;
    const Link::Level level = primed == 0 ? Link::Level::StrongPullupNow : Link::Level::StrongPullupAfterByte;
    if (!m_link->setLevel(level))
        return -1;
    m_level = 1;
    return 1;
}

} // namespace onewire
