#pragma once

#include "onewire/link.h"
#include "onewire/trace.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace onewire {

class UsbTransport;

namespace ds2490 {

// The start path of one SEARCH ACCESS (its 8 bytes): at every discrepancy the bridge takes
// the path's bit, so the first ROM it brings agrees with the path in its fixed bits: that of
// Link::continuingPath(), or all 64 along a ROM (Link::pathAlong(): that pass finds the ROM
// again, the passes after it the ROMs after it).
using SearchPath = Link::SearchPath;

// What one SEARCH ACCESS brought, worked out from the bytes of the in FIFO.
struct SearchAnswer
{
    enum class Outcome {
        Roms,     // one ROM or more
        NoDevice, // none, and the bridge said that nobody answered
        Misfit    // bytes the bridge, as we take it to work, cannot bring
    };
    enum class After {
        LastDevice, // the last ROM is the last device
        Branch,     // devices remain: the last ROM's last discrepancy comes from the map
        Unknown,    // as many ROMs as wanted and no map: whether devices remain is not known
        NoAnswer,   // the pass after the last ROM found nobody
        // The ROM after the last one breaks the search's order (the bus changed while the
        // command ran, or the bridge misread it): the last one's discrepancy is not known.
        OrderBroken
    };
    Outcome outcome = Outcome::Misfit;
    After after = After::LastDevice;
    // In order, each with the discrepancy at which the next one branched off; the last one
    // as `after` says (with Unknown and NoAnswer, no discrepancy and not the last device;
    // with OrderBroken, discrepancyUnknown).
    std::vector<Link::SearchState> roms;
    // With OrderBroken: the ROM that broke the order.
    std::array<uint8_t, 8> outOfOrder{};
};
// Works out the answer to a SEARCH ACCESS from `path` that asked for `wanted` ROMs and the
// discrepancies after them: `bytes` the in FIFO's bytes, `noAnswer` whether its result
// codes said that nobody answered (NRS).
SearchAnswer readSearchAnswer(const std::vector<uint8_t> &bytes, const SearchPath &path, int wanted,
                              bool noAnswer);

} // namespace ds2490

// A DS2490 USB bridge (DS9490R/B) as a link. The transport is opened and claimed already
// and may outlive the session (the port keeps a working adapter); setup() brings the
// bridge into a known state. A primitive whose transfer failed answers -1 and is not
// repeated (the line may have seen it); the bridge is set up again before the next one.
// Once the adapter is gone (unplugged) every primitive answers -1 at once.
class Ds2490Link : public Link
{
public:
    struct Limits
    {
        unsigned transferTimeoutMs = 1000;
        int statusPolls = 100;        // status packets read while waiting for the bridge
        int pullupEndPolls = 300;     // and while waiting for a strong pull-up to end
        qint64 waitLimitMs = 2000;    // real time one wait may take at most
    };

    // onFailed runs once when the adapter is found gone or fails its set-up: the owner
    // then drops the transport, so the next session opens the adapter afresh. name is the
    // port's name in diagnostics.
    Ds2490Link(std::shared_ptr<UsbTransport> usb, QString name, std::function<void()> onFailed = {});
    Ds2490Link(std::shared_ptr<UsbTransport> usb, QString name, std::function<void()> onFailed, Limits limits);
    ~Ds2490Link() override;

    bool setup() override;
    int reset() override;
    int touchBit(int bit) override;
    int touchByte(uint8_t byte) override;
    // Runs of bytes go out as block transfers of at most the bridge's FIFO size each.
    bool touchBlock(uint8_t *bytes, int count) override;
    // Without the read-back: no bytes to wait for and fetch.
    bool writeBlock(const uint8_t *bytes, int count) override;
    // One SEARCH ACCESS finds every ROM a scan needs (as many as fit the bridge's FIFO); the
    // steps that continue from the ROM handed out last hand out the next of them without a
    // word to the bridge. A search from the start, or from any other ROM, asks it again. An
    // answer that does not fit our model of the bridge, or whose first new ROM fails its CRC
    // or breaks the search's order, is taken again slot by slot; a ROM that does so further
    // on ends the ROMs handed out before it, the last of them with its last discrepancy not
    // known, and the step from that one asks the bridge again along it.
    SearchStep searchStep(SearchState &state) override;
    // One SEARCH ACCESS along the ROM that wants one ROM back: the ROM asked for, found whole
    // with its map, is on the line; every other answer, "not there" included, is taken again
    // slot by slot.
    RomCheck verifyRom(const std::array<uint8_t, 8> &rom) override;
    bool setLevel(Level level) override;
    void close() override;

    bool unplugged() const { return m_unplugged; }

private:
    struct Status
    {
        uint8_t flags = 0;
        int inFifo = 0;
        uint8_t registers[16] = {};
    };

    bool usable();
    bool initialise();
    bool request(uint8_t request, uint16_t value, uint16_t index);
    bool readStatus(Status *status, std::vector<uint8_t> *results);
    // Waits until the bridge is idle; *inFifo the bytes it then holds for us.
    bool waitIdle(int polls, qint64 ms, int *inFifo, std::vector<uint8_t> *results);
    OwnAnswer searchAccess(SearchState &state);
    // One SEARCH ACCESS from `path` that wants `wanted` ROMs: its bytes and whether nobody
    // answered; false when the link failed or the line is shorted.
    bool searchCommand(const ds2490::SearchPath &path, int wanted, std::vector<uint8_t> *bytes, bool *noAnswer);
    // Waits until the bridge holds `expected` bytes for us (and is idle when asked to).
    bool waitFor(int expected, bool idle, std::vector<uint8_t> *results);
    int readByte();
    bool readBytes(uint8_t *bytes, int count);
    bool bulkDone(int rc, int count, uint8_t endpoint);
    bool blocks(uint8_t *bytes, const uint8_t *out, int count);
    bool blockChunk(uint8_t *in, const uint8_t *out, int count);
    bool writeByte(uint8_t byte);
    bool shortReported(const std::vector<uint8_t> &results);
    void lineCommandEndsPullup();
    int exchange(uint16_t command, uint16_t index);
    bool startPullup(uint16_t command, uint16_t index, int *answer);
    bool endPullup();
    int failed(int error);
    void dropAdapter();

    std::shared_ptr<UsbTransport> m_usb;
    QString m_name;
    std::function<void()> m_onFailed;
    Limits m_limits;
    bool m_unplugged = false;
    bool m_resync = false;
    bool m_armed = false;
    bool m_pullupActive = false;

    // The ROMs the last SEARCH ACCESS found beyond the one handed out, in order, for the
    // steps that continue from m_searchFrom (only the last of them may have a last
    // discrepancy not known, and no step continues from that one without the bridge).
    std::vector<SearchState> m_searchAhead;
    SearchState m_searchFrom;
    TracedLine m_line;         // what of the line's bytes the trace may show
    QByteArray m_tracedStatus; // the status packet the trace showed last
};

} // namespace onewire
