#include "onewire/link.h"

#include "foundation/core/crc.h"
#include "onewire/adapterproblems.h"
#include "onewire/romcommands.h"
#include "onewire/trace.h"

#include <cstddef>

namespace onewire {

bool Link::SearchPath::leadsTo(const std::array<uint8_t, 8> &rom) const
{
    for (int bit = 0; bit < fixedBits; ++bit) {
        if (bitAt(rom.data(), bit) != branchAt(bit))
            return false;
    }
    return true;
}

Link::SearchPath Link::continuingPath(const SearchState &state)
{
    SearchPath path;
    if (state.lastDiscrepancy <= 0)
        return path;
    const int d = state.lastDiscrepancy - 1;
    for (int bit = 0; bit < d; ++bit)
        path.bits[size_t(bit / 8)] = static_cast<uint8_t>(path.bits[size_t(bit / 8)]
                                                          | (state.rom[size_t(bit / 8)] & (1u << (bit % 8))));
    path.bits[size_t(d / 8)] = static_cast<uint8_t>(path.bits[size_t(d / 8)] | (1u << (d % 8)));
    path.fixedBits = state.lastDiscrepancy;
    return path;
}

Link::SearchPath Link::pathAlong(const std::array<uint8_t, 8> &rom)
{
    SearchPath path;
    path.bits = rom;
    path.fixedBits = 64;
    return path;
}

bool Link::searchBegins(const SearchState &state, SearchStep *ended)
{
    if (state.lastDevice) {
        *ended = SearchStep::NoneLeft;
        return false;
    }
    const int presence = reset();
    if (presence > 0)
        return true;
    *ended = presence < 0 ? SearchStep::Failed : SearchStep::NoDevice;
    return false;
}

bool Link::romCrcSound(const std::array<uint8_t, 8> &rom)
{
    return crc::crc8Maxim(rom.data(), 7) == rom[7];
}

void Link::ownSearchBegins(const QString &name)
{
    const bool clean = m_ownSearchAsked && !m_misfitCounted;
    m_ownSearchAsked = false;
    m_misfitCounted = false;
    m_missCounted = false;
    if (clean && m_ownSearchMisfits > 0) {
        if (m_fallbackReported)
            qCDebug(searchTrace).noquote() << name << "own search in use again";
        m_ownSearchMisfits = 0;
        m_fallbackReported = false;
        return;
    }
    if (m_ownSearchMisfits < kOwnSearchMisfitsAtMost || ++m_searchesInFallback < kOwnSearchRetrySearches)
        return;
    // One more misfit brings the fallback back; a whole search without one ends it.
    m_searchesInFallback = 0;
    m_ownSearchMisfits = kOwnSearchMisfitsAtMost - 1;
    qCDebug(searchTrace).noquote() << name << "own search asked again after" << kOwnSearchRetrySearches
                                   << "searches slot by slot";
}

Link::SearchStep Link::ownSearchStep(SearchState &state, const QString &name, const OwnSearch &own)
{
    if (state.fresh())
        ownSearchBegins(name);
    if (m_ownSearchMisfits >= kOwnSearchMisfitsAtMost)
        return slotSearchStep(state);
    m_ownSearchAsked = true;
    m_ownSearchName = name;
    SearchState tried = state;
    const OwnAnswer answer = own(tried);
    if (answer.step) {
        state = tried;
        return *answer.step;
    }
    // Only a ROM the slot search finds on the line can tell the adapter wrong.
    const SearchStep step = slotSearchStep(state);
    if (step != SearchStep::Found || (answer.misfitRom && state.rom == *answer.misfitRom)) {
        qCDebug(searchTrace).noquote() << name << "own search misfit, the step taken slot by slot:"
                                       << (step == SearchStep::Found ? "the line bears the adapter out"
                                                                     : "no ROM to judge the adapter by");
        return step;
    }
    countOwnSearchMisfit(name, "- the step is taken slot by slot");
    return step;
}

void Link::countOwnSearchMisfit(const QString &name, const char *what)
{
    m_misfitCounted = true;
    ++m_ownSearchMisfits;
    qCDebug(searchTrace).noquote() << name << "own search misfit" << m_ownSearchMisfits << "of"
                                   << kOwnSearchMisfitsAtMost << what;
    if (m_ownSearchMisfits != kOwnSearchMisfitsAtMost)
        return;
    m_searchesInFallback = 0;
    if (!m_fallbackReported)
        reportAdapterProblem(name
                             + QStringLiteral(": the adapter's own ROM search keeps answering what the link "
                                              "does not expect; searching slot by slot, asking it again at "
                                              "every %1th search from the start")
                                   .arg(kOwnSearchRetrySearches));
    m_fallbackReported = true;
}

void Link::ownSearchMissedDevice()
{
    if (!m_ownSearchAsked || m_missCounted || m_ownSearchMisfits >= kOwnSearchMisfitsAtMost)
        return;
    m_missCounted = true;
    countOwnSearchMisfit(m_ownSearchName, "- it missed a device that is on the line");
}

// A step from a ROM whose last discrepancy is not known takes the pass along that ROM first,
// which finds it again with its last discrepancy; the step then continues from that.
Link::SearchStep Link::slotSearchStep(SearchState &state)
{
    SearchState from = state;
    SearchStep ended;
    if (from.discrepancyUnknown) {
        if (!searchBegins(from, &ended))
            return ended;
        const SearchStep along = slotPass(pathAlong(from.rom), &from);
        if (along != SearchStep::Found)
            return along;
        if (from.rom != state.rom) {
            qCDebug(searchTrace).noquote() << "the pass along" << traceHex(state.rom.data(), 8) << "found"
                                           << traceHex(from.rom.data(), 8) << "- the bus changed";
            return SearchStep::Failed;
        }
    }
    if (!searchBegins(from, &ended))
        return ended;
    return slotPass(continuingPath(from), &state);
}

// A pass that the line held low bears nothing out; a part that holds it only now and then
// lets the next pass through.
Link::RomCheck Link::slotVerify(const std::array<uint8_t, 8> &rom)
{
    bool heldLow = false;
    const RomCheck check = slotVerifyPass(rom, &heldLow);
    if (!heldLow)
        return check;
    qCDebug(searchTrace).noquote() << "verify of" << traceHex(rom.data(), 8) << "asked again";
    const RomCheck again = slotVerifyPass(rom, &heldLow);
    return heldLow ? RomCheck::Failed : again;
}

Link::RomCheck Link::slotVerifyPass(const std::array<uint8_t, 8> &rom, bool *heldLow)
{
    *heldLow = false;
    const int presence = reset();
    if (presence <= 0)
        return presence < 0 ? RomCheck::Failed : RomCheck::NotThere;
    if (touchByte(kSearchRom) < 0)
        return RomCheck::Failed;
    for (int bit = 0; bit < 64; ++bit) {
        const int wanted = bitAt(rom.data(), bit);
        const int idBit = touchBit(1);
        const int cmpBit = idBit < 0 ? -1 : touchBit(1);
        if (idBit < 0 || cmpBit < 0)
            return RomCheck::Failed;
        if (bit >= 56 && idBit == 0 && cmpBit == 0) {
            qCDebug(searchTrace).noquote()
                << "verify of" << traceHex(rom.data(), 8) << "slot by slot: a branch in bit" << bit
                << "of the CRC byte, which no device gives: the line is held low";
            *heldLow = true;
            return RomCheck::Failed;
        }
        // A device with a 0 in this bit pulls the bit read low, one with a 1 its complement.
        if ((wanted ? cmpBit : idBit) != 0) {
            qCDebug(searchTrace).noquote()
                << "verify of" << traceHex(rom.data(), 8) << "slot by slot: nobody has bit" << bit << "of it";
            return RomCheck::NotThere;
        }
        if (touchBit(wanted) < 0)
            return RomCheck::Failed;
    }
    return RomCheck::OnTheLine;
}

// At every bit all remaining devices send the bit and its complement; 0,1 or 1,0 is a bit
// all share, 0,0 a discrepancy, where this pass takes the branch of the path (0 at new
// discrepancies of a path that continues from the previous pass). 1,1 means nobody answered
// although a presence pulse was seen: no device, as an adapter's own search that cannot tell
// where in the pass nobody answered says too.
Link::SearchStep Link::slotPass(const SearchPath &path, SearchState *found)
{
    if (touchByte(kSearchRom) < 0)
        return SearchStep::Failed;
    std::array<uint8_t, 8> rom{};
    int lastZero = 0;
    for (int bit = 1; bit <= 64; ++bit) {
        const size_t byteIndex = static_cast<size_t>((bit - 1) / 8);
        const uint8_t mask = static_cast<uint8_t>(1u << ((bit - 1) % 8));
        const int idBit = touchBit(1);
        const int cmpBit = idBit < 0 ? -1 : touchBit(1);
        if (idBit < 0 || cmpBit < 0)
            return SearchStep::Failed;
        if (idBit == 1 && cmpBit == 1)
            return SearchStep::NoDevice;
        int direction;
        if (idBit != cmpBit) {
            direction = idBit;
        } else {
            direction = path.branchAt(bit - 1);
            if (direction == 0)
                lastZero = bit;
        }
        if (direction)
            rom[byteIndex] = static_cast<uint8_t>(rom[byteIndex] | mask);
        if (touchBit(direction) < 0)
            return SearchStep::Failed;
    }
    *found = SearchState();
    found->rom = rom;
    found->lastDiscrepancy = lastZero;
    found->lastDevice = lastZero == 0;
    return SearchStep::Found;
}

} // namespace onewire
