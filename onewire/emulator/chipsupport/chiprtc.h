#pragma once

#include <QJsonObject>
#include <QtGlobal>

namespace onewire {
namespace emu {

// The oscillator-driven clock of an emulated logger, in milliseconds of the chip's own count.
// While the oscillator runs the reading advances with host time from its anchor; while it is
// stopped the reading stays where it froze.
class ChipRtc
{
public:
    explicit ChipRtc(bool running = true) : m_running(running) {}

    bool running() const { return m_running; }
    qint64 at(qint64 host) const { return m_running ? m_base + (host - m_hostRef) : m_base; }
    // The host time at which a running clock reads rtc.
    qint64 hostOf(qint64 rtc) const { return m_hostRef + (rtc - m_base); }
    qint64 hostRef() const { return m_hostRef; }

    // The clock reads rtc at host (and stays there while stopped).
    void set(qint64 rtc, qint64 host);
    // Stopping freezes the reading at host; starting goes on from the frozen reading. False
    // when the oscillator already was in that state.
    bool setRunning(bool on, qint64 host);

    // "running", with "offsetMs" (reading minus host time) while running or "frozenMs" (the
    // reading) while stopped.
    void save(QJsonObject &clock) const;
    // Takes "running" (missing: running) and anchors at host; the reading comes from the key
    // that matches. False when that key is missing: the previous reading's base is kept and
    // the caller sets the clock some other way.
    bool load(const QJsonObject &clock, qint64 host);

private:
    bool m_running = true;
    qint64 m_base = 0;    // the reading at m_hostRef, or the frozen reading
    qint64 m_hostRef = 0;
};

} // namespace emu
} // namespace onewire
