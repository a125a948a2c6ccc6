/*
 * Makes the text of the trace lines and limits what they reveal. After a reset, take() counts each
 * run of bytes against a limit set by the ROM command, and its answer goes as `shown` to the text
 * functions, which print that many bytes and give the rest as a number. The categories start at
 * info level, so debug lines stay off until a rule enables them.
 */
#include "onewire/trace.h"

#include "onewire/romcommands.h"

#include <algorithm>

namespace onewire {

Q_LOGGING_CATEGORY(ds2490Trace, "vl.onewire.ds2490", QtInfoMsg)
Q_LOGGING_CATEGORY(ds2480bTrace, "vl.onewire.ds2480b", QtInfoMsg)
Q_LOGGING_CATEGORY(searchTrace, "vl.onewire.search", QtInfoMsg)

namespace {

// The bytes that show after a reset, by the ROM command that opens the exchange.
int showsAfter(uint8_t romCommand)
{
    switch (romCommand) {
    case kMatchRom:
    case kOverdriveMatchRom:
    case kReadRom:
        // ROM command, eight ROM bytes and function command; the commands below carry no ROM and
        // show two bytes.
        return 1 + 8 + 1;
    case kSkipRom:
    case kOverdriveSkipRom:
    case kResume:
        return 1 + 1;
    default: // the searches, and what we do not know
        return 1;
    }
}

bool isSearch(uint8_t romCommand)
{
    return romCommand == kSearchRom || romCommand == kAlarmSearch;
}

} // namespace

int TracedLine::take(const uint8_t *bytes, int count)
{
    if (m_at == kLost || count <= 0)
        return 0;
    if (m_at == 0) {
        m_shows = showsAfter(bytes[0]);
        m_search = isSearch(bytes[0]);
    }
    // Twelve bytes in one run after Match ROM: 10 show, m_at stops at 10, and the next run gets 0.
    const int shown = std::min(count, m_shows - m_at);
    m_at = std::min(m_shows, m_at + count);
    return shown;
}

int tracedAnswer(TraceCategory category, int answer, int shown)
{
    // Meaningless for a negative answer, which is why the line below tests the answer before it
    // uses the byte.
    const uint8_t byte = static_cast<uint8_t>(answer);
    qCDebug(category).noquote() << "byte read back"
                                << (answer < 0 ? QStringLiteral("failed") : traceBytes(&byte, 1, shown));
    return answer;
}

QString traceHex(const uint8_t *bytes, int count)
{
    return traceBytes(bytes, count, count);
}

QString traceBytes(const uint8_t *bytes, int count, int shown)
{
    QString text;
    for (int i = 0; i < shown; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    if (shown < count) {
        if (shown > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("[%1 hidden]").arg(count - shown);
    }
    return text;
}

QString traceByte(uint8_t byte, int shown, bool pullup)
{
    return traceBytes(&byte, 1, shown) + (pullup ? QStringLiteral(", the strong pull-up after it") : QString());
}

QString traceBit(int bit, int answer, bool shown)
{
    const QString read = answer < 0 ? QStringLiteral("failed")
                         : shown    ? QString::number(answer)
                                    : QStringLiteral("*");
    return (shown ? QString::number(bit ? 1 : 0) : QStringLiteral("*")) + QStringLiteral(" -> ") + read;
}

} // namespace onewire
