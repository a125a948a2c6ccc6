#pragma once

// The trace of the 1-Wire layer, for a report from a real adapter: at debug level, off unless
// the rules ask for it (QT_LOGGING_RULES="vl.onewire.*.debug=true"). Off, a line costs the
// category's check only: its text is made inside qCDebug's arguments, which then never run.

#include <QLoggingCategory>
#include <QString>

#include <cstdint>

namespace onewire {

// "vl.onewire.ds2490": the DS2490 link's USB transfers and the line exchanges they carry.
Q_DECLARE_LOGGING_CATEGORY(ds2490Trace)
// "vl.onewire.ds2480b": the DS2480B link's serial bytes and the line exchanges they carry.
Q_DECLARE_LOGGING_CATEGORY(ds2480bTrace)
// "vl.onewire.search": the ROM search's steps, the adapters' own answers, misfits, fallbacks.
Q_DECLARE_LOGGING_CATEGORY(searchTrace)

// Which bytes on the line a trace may show. The drivers send the loggers' passwords among
// their data, and a logger sends data back (its scratchpad holds the passwords written to
// it), so only what opens an exchange shows: after a reset the ROM command, the ROM a Match
// ROM or Read ROM carries, and the function command after them. Every byte after that, and
// every byte from where the link lost count to the next reset, shows as a count. A link
// counts whether its trace is on or not (a few comparisons an exchange), so a trace turned on
// midway shows no more than one that ran from the start.
class TracedLine
{
public:
    // A reset pulse went out: the next byte is a ROM command.
    void reset()
    {
        m_at = 0;
        m_search = false;
    }
    // The line carried what the count does not follow (an adapter's own search, a reset
    // that failed): nothing shows until the next reset.
    void lost()
    {
        m_at = kLost;
        m_search = false;
    }
    // Takes the next `count` bytes written (`bytes` the first of them): how many of them, from
    // the first, a trace may show; the bytes read back in their slots likewise.
    int take(const uint8_t *bytes, int count);
    // Whether a trace may show single bit slots: only in a search, whose bits are the ROMs'.
    bool bitsShown() const { return m_search; }

private:
    static constexpr int kLost = -1;
    int m_at = kLost; // the bytes since the reset, counted up to m_shows
    int m_shows = 0;  // how many bytes after the reset show
    bool m_search = false;
};

// A category as qCDebug takes it.
using TraceCategory = const QLoggingCategory &(*)();
// Logs the answer of a byte exchange under `category`, the byte read or "[1 hidden]"
// (`shown`: what TracedLine::take() answered for it), and hands it on.
int tracedAnswer(TraceCategory category, int answer, int shown);

// The bytes in hex, "55 A1 0F".
QString traceHex(const uint8_t *bytes, int count);
// The first `shown` of `count` bytes in hex and the rest as their count: "69 [11 hidden]".
QString traceBytes(const uint8_t *bytes, int count, int shown);
// A byte sent (`shown`: what TracedLine::take() answered for it), and the strong pull-up
// after it when `pullup`.
QString traceByte(uint8_t byte, int shown, bool pullup);
// A bit slot of the line: the bit sent and the line read (< 0: failed), or "*" for both.
QString traceBit(int bit, int answer, bool shown);

} // namespace onewire
