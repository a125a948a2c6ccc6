#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace onewire {

// Bit `bit` of a ROM, a search path or a discrepancy map, least significant bit of the first
// byte first, as the search passes go through them.
inline int bitAt(const uint8_t *bytes, int bit)
{
    return (bytes[bit / 8] >> (bit % 8)) & 1;
}

// The primitives of a 1-Wire adapter that the driver calls are built on. The ROM selection
// runs above it, so a real adapter is one more implementation. The ROM search is one step
// of the link: by default it runs slot by slot on the primitives, and an adapter with a
// search of its own (the DS2490's SEARCH ACCESS, the DS2480B's search accelerator) runs that
// instead, through ownSearchStep(): an answer that does not continue from the path the link
// sent, or brings a ROM whose CRC fails, is taken again slot by slot; where a DS2490 answer
// brings such a ROM after the step's first, the ROMs before it stand and the adapter is
// asked again along the last of them, whose last discrepancy is not known. So an adapter
// that differs from our model of it costs speed, never devices. The verify of one ROM
// (verifyRom()) is a pass of the search along that ROM, by which the session judges a device
// that a search did not find; an adapter's own search answers it only where it finds that
// ROM, and a device it finds so counts against the search that missed it.
class Link
{
public:
    // Misfits of an adapter's own search (answers the line does not bear out) after which a
    // link searches slot by slot, and the searches from the start after which it asks the
    // adapter's own search again (the panel's 15th poll: a minute while scans are quick, more
    // while they are slot by slot, as a poll waits for the scan before it).
    static constexpr int kOwnSearchMisfitsAtMost = 3;
    static constexpr int kOwnSearchRetrySearches = 15;

    // Where a ROM search stands between two steps: the ROM the last step found and the bit
    // (1 to 64) of its last discrepancy where the 0 branch was taken, 0 when there is none.
    struct SearchState
    {
        std::array<uint8_t, 8> rom{};
        int lastDiscrepancy = 0;
        bool lastDevice = false; // the last step found the last ROM on the line
        // The pass after this ROM met nobody though devices answered before (an adapter's own
        // search that ran on by itself saw it): the search broke off after this ROM, and no
        // step continues from it.
        bool brokenAfter = false;
        // The last discrepancy is not known (lastDiscrepancy is 0, lastDevice false): an
        // adapter's own search brought after this ROM one that cannot tell it (a ROM whose CRC
        // fails, or one out of the search's order). No step continues from it before a pass
        // along the ROM (pathAlong()) has found that ROM again and told its last discrepancy.
        bool discrepancyUnknown = false;
        // A search from the start: nothing found yet.
        bool fresh() const { return lastDiscrepancy == 0 && !lastDevice && !brokenAfter && !discrepancyUnknown; }
    };
    // The branches a search pass takes: at a discrepancy in ROM bit i (0 to 63), bit i of
    // `bits`. On a bus that stays as it was, the ROM the pass finds agrees with `bits` in its
    // first `fixedBits` bits.
    struct SearchPath
    {
        std::array<uint8_t, 8> bits{};
        int fixedBits = 0;
        int branchAt(int bit) const { return bitAt(bits.data(), bit); }
        // `rom` agrees with the path in its fixed bits.
        bool leadsTo(const std::array<uint8_t, 8> &rom) const;
    };
    // The path of the step that continues the search from `state`: the ROM's bits below its
    // last discrepancy, 1 at it, 0 after it; 0 throughout from the start.
    static SearchPath continuingPath(const SearchState &state);
    // The path along `rom`, all 64 bits fixed: its pass finds that ROM again (if it is still
    // on the line) and tells its last discrepancy.
    static SearchPath pathAlong(const std::array<uint8_t, 8> &rom);
    // The ROM's CRC byte is the CRC of its first seven.
    static bool romCrcSound(const std::array<uint8_t, 8> &rom);
    enum class SearchStep {
        Found,    // the next ROM is in the state, with its last discrepancy
        NoneLeft, // the state's ROM was the last one
        // No presence pulse, or a presence pulse and then a bit of the search nobody answered
        // (the bit and its complement both read 1), whichever bit it was.
        NoDevice,
        Failed // the link failed, or its answers made no sense
    };

    enum class Level {
        Normal,
        StrongPullupNow,
        StrongPullupAfterByte // the line is driven hard high once the next byte is done
    };

    virtual ~Link() = default;

    // The adapter is there and ready.
    virtual bool setup() = 0;
    // A reset pulse: -1 the link failed, 0 no presence pulse, 1 presence.
    virtual int reset() = 0;
    // One time slot (1: read slot or write 1; 0: write 0): -1 failure, else the line (0/1).
    virtual int touchBit(int bit) = 0;
    // Eight slots, least significant bit first: -1 failure, else the byte on the line.
    virtual int touchByte(uint8_t byte) = 0;
    // Exchanges `count` bytes in one go, each as touchByte() would: bytes[i] goes out and is
    // replaced by the byte on the line. False when the link failed (the bytes are then
    // undefined; how many reached the line is not known). A strong pull-up armed for after
    // the next byte follows the first one.
    virtual bool touchBlock(uint8_t *bytes, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int answer = touchByte(bytes[i]);
            if (answer < 0)
                return false;
            bytes[i] = static_cast<uint8_t>(answer);
        }
        return true;
    }
    // The same for bytes whose answers nobody needs (the line still carries every slot).
    virtual bool writeBlock(const uint8_t *bytes, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (touchByte(bytes[i]) < 0)
                return false;
        }
        return true;
    }
    // The next ROM of the search `state` stands at (a fresh state: the first ROM); on Found
    // the state holds it. The ROMs come in ascending order of their bits, least significant
    // first, as the standard search takes the 0 branch first. The default is the standard
    // search on the primitives (slotSearchStep()).
    virtual SearchStep searchStep(SearchState &state) { return slotSearchStep(state); }
    // What the verify of one ROM found (verifyRom()).
    enum class RomCheck {
        OnTheLine, // a device with that ROM answered every bit
        NotThere,  // no presence, or a bit where no device has the ROM's bit
        Failed     // the link failed, or the line was held low in the passes that asked
    };
    // The 1-Wire verify: a reset, Search ROM, and at every bit the branch of `rom`, so that
    // only a device with that ROM answers every bit; a bit where nobody answers with the
    // ROM's bit tells that it is not on the line. A ROM the search did not find (a branch
    // misread, the bus changed while it ran) is judged by this before it is taken as gone.
    // The default runs it slot by slot (slotVerify()). An adapter with a search of its own
    // runs one pass of it with the ROM as its path and trusts only the ROM asked for, found
    // whole: every other answer (another ROM, nobody, an answer cut short or damaged, or one
    // that the line held low) is taken again slot by slot, as that search is the very one
    // whose miss is being judged, and a bridge whose search ignores the path would answer
    // another ROM for every device but the first. The search's state, the current ROM and
    // the ROMs an adapter found ahead are left as they were.
    virtual RomCheck verifyRom(const std::array<uint8_t, 8> &rom) { return slotVerify(rom); }
    // A ROM that the last search from the start did not find, though it ran to its end, was
    // verified on the line: the search missed the line. Where the adapter's own search ran
    // that search, this counts against it as a misfit does (once a search), so that a bridge
    // that keeps missing a branch ends in the slot-by-slot search, which finds what the
    // branch hides. A search slot by slot that missed a device met a bus that changed. (A
    // link that wraps another passes it on.)
    virtual void ownSearchMissedDevice();
    // A strong pull-up stays on until Normal, or until the next reset, bit or byte, which
    // ends it before its first slot (as the line would see a return to Normal then).
    virtual bool setLevel(Level level) = 0;
    // The session that owned the link ends.
    virtual void close() {}

protected:
    // What one step of an adapter's own search answered.
    struct OwnAnswer
    {
        // The step; none where the adapter answered what the link's model of it cannot give
        // (a misfit: an answer that does not continue from continuingPath(), a ROM whose CRC
        // fails, an answer cut short; the state is then left as it was).
        std::optional<SearchStep> step;
        // A misfit's ROM where the misfit lies in it alone (it does not follow the path sent,
        // or fails its CRC): the ROM the adapter found for the step, the next after the
        // state's.
        std::optional<std::array<uint8_t, 8>> misfitRom;
    };
    using OwnSearch = std::function<OwnAnswer(SearchState &state)>;

    // The standard search on the primitives: a reset, Search ROM, then for each of the 64
    // bits the bit, its complement and the branch taken, one slot each. From a state whose
    // last discrepancy is not known, a pass along its ROM comes first; when that pass finds
    // another ROM the bus changed, and the step fails (the list broke off).
    SearchStep slotSearchStep(SearchState &state);
    // A step of the adapter's own search `own`; a misfit is taken again slot by slot. A
    // misfit whose ROM the slot search finds too is the line's (the bus changed since the
    // step before or while the adapter's command ran, a logger taken off or put on, or a
    // device's ROM fails its CRC on the line too): the adapter answered right. Any other
    // counts against the adapter; after kOwnSearchMisfitsAtMost of them the link searches
    // slot by slot, and the diagnostic log says so under `name`, once until the adapter's
    // own search is in use again. In that
    // fallback the adapter's own search is asked again at every kOwnSearchRetrySearches-th
    // search from the start: one misfit more brings the fallback back, a whole search
    // without one ends it, as it clears the count outside a fallback.
    SearchStep ownSearchStep(SearchState &state, const QString &name, const OwnSearch &own);
    // The verify slot by slot: after the reset and Search ROM, for each bit the bit and its
    // complement read and the ROM's bit written, stopping at the first bit where no device
    // has the ROM's bit (it reads 1 in the bit for 0, in the complement for 1). A branch (both
    // read 0) in the ROM's CRC byte is Failed: devices whose ROMs agree in their first 56 bits
    // and pass their CRC agree in all 64, so no device gives it, and a line held low (a part
    // with a bad contact) reads so at every bit, which would bear out any ROM asked for. Such
    // a pass is asked again once: a part that holds the line low now and then lets it through.
    RomCheck slotVerify(const std::array<uint8_t, 8> &rom);
    // A verify answer of an adapter's own search that found the ROM asked for with a branch
    // in its CRC byte (`branches` the bits flagged): not the line's answer (slotVerify()).
    static bool branchInCrcByte(const std::array<uint8_t, 8> &branches) { return branches[7] != 0; }
    // The opening a search step on the line makes: true when the search goes on (a reset saw
    // a presence pulse); false with *ended set when it ends there (no device left, no
    // presence, or the reset failed).
    bool searchBegins(const SearchState &state, SearchStep *ended);

private:
    // One pass of the standard search along `path` after the reset (Search ROM and the 64
    // bits); on Found, *found holds the ROM, its last discrepancy and whether it is the last.
    SearchStep slotPass(const SearchPath &path, SearchState *found);
    // One pass of slotVerify(); *heldLow when it met a branch in the CRC byte.
    RomCheck slotVerifyPass(const std::array<uint8_t, 8> &rom, bool *heldLow);
    // A search from the start begins: the one before is judged, and a fallback may end.
    void ownSearchBegins(const QString &name);
    // One misfit more against the adapter's own search in this search; the fallback begins
    // at kOwnSearchMisfitsAtMost.
    // `what` ends its line in the trace.
    void countOwnSearchMisfit(const QString &name, const char *what);

    int m_ownSearchMisfits = 0;      // counted since a whole search ran without one
    bool m_ownSearchAsked = false;   // the adapter's own search ran in this search
    bool m_misfitCounted = false;    // and a misfit in it counted against the adapter
    bool m_missCounted = false;      // and a device it missed counted so
    QString m_ownSearchName;         // the adapter's name in the log, as its search gave it
    int m_searchesInFallback = 0;    // searches from the start since the fallback began
    bool m_fallbackReported = false; // the log said so for this fallback
};

} // namespace onewire
