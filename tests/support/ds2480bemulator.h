#pragma once

#include "onewire/link.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace onewire {
namespace emu {
class Bus;
}
} // namespace onewire

namespace testbridge {

// An emulated DS2480B serial bridge on the master side of a pseudo terminal, so the link's
// own tty code runs against it. A thread reads the commands as a byte stream (command and
// data mode, the escaped 0xE3, configuration, the rate change, single bits, resets, pulses,
// the search accelerator) and forwards the line traffic to an emulated bus. A byte sent at
// another rate than the bridge's, or one that arrives while its one-byte receive buffer is
// still full, is lost. The rate each byte went at is what the line was set to when the link
// wrote it (seen through the serial seam); a break brings bridge and link in step again, so
// a byte lost on the way costs itself and never the rate of the bytes after it.
//
// The bus, its chips and the virtual clock are never touched by two threads at once: the
// test's thread holds a hand-over lock except while it is inside a call of a link that
// guard() wrapped; the emulator's thread works only while it holds the lock. A drain of the
// line returns once the bridge has handled every byte written, so the link's waits on the
// clock, which follow a drain, find the emulator's thread idle. Everything here (faults,
// trace, counters) is for the test's thread.
//
// The device path is a symbolic link that stays the same when the emulated adapter is
// unplugged (it disappears) and plugged in again (a new pseudo terminal behind it).
class Ds2480bEmulator
{
public:
    explicit Ds2480bEmulator(std::shared_ptr<onewire::emu::Bus> bus);
    ~Ds2480bEmulator();
    Ds2480bEmulator(const Ds2480bEmulator &) = delete;
    Ds2480bEmulator &operator=(const Ds2480bEmulator &) = delete;

    QString devicePath() const;
    QString portDescription() const { return QStringLiteral("serial:") + devicePath(); }
    // Wraps a link on this emulator's line so that the emulator works while it is called.
    std::unique_ptr<onewire::Link> guard(std::unique_ptr<onewire::Link> link);

    bool plugged() const;
    void unplug();
    void plug();

    // Faults.
    void setSilent(bool silent);
    // The k-th answer from now (1 = the next) is sent with every bit inverted.
    void garbleAnswer(int k);
    // The adapter is unplugged when the k-th byte from now has arrived (it is lost).
    void unplugAfterBytes(int k);
    // A slow serial converter: what the link writes reaches the bridge only once the link
    // waits for it (drains the line, waits for an answer, sends a break or returns); what it
    // still holds when the line's settings change is lost.
    void setSlowLine(bool slow);
    void setShorted(bool shorted);
    void setAlarmingPresence(bool alarming);
    // A rate change is answered as if it were done, but the bridge stays at its rate.
    void setRefuseRate(bool refuse);
    // The bridge resets on its own (a power dip): command mode, power-on settings, 9600 bit/s.
    void resetAdapter();
    // How every search accelerator pass from now on differs from the bridge as our link takes
    // it to work.
    enum class SearchQuirk {
        None,
        PathIgnored,  // 0 at every discrepancy, whatever the path
        RomsRepeated, // every second pass answers as the pass before: each ROM found comes twice
    };
    void setSearchQuirk(SearchQuirk quirk);
    // An answer of the search accelerator damaged on its way back, in one pass (the pass-th
    // from now, 1 = the next) or, with pass 0, in every pass from now. The line sees the
    // search as it should be; only the host is told otherwise.
    // The branch of the first ROM bit at or after romBit that is no discrepancy comes back as
    // the other one (so the ROM the answer holds fails its CRC).
    void flipSearchAnswer(int romBit, int pass);
    // The answer to the pass's last path byte never comes.
    void loseSearchAnswer(int pass);
    // The discrepancy flag of ROM bit romBit comes back clear, in one pass (pass-th from now,
    // 1 = the next) or, with pass 0, in every pass from now: a branch of the line (the bit
    // and its complement both read 0) told as a bit every device shares. The branch taken
    // comes back as it was. The line sees the search as it should be.
    void loseDiscrepancyFlag(int romBit, int pass);

    // The bridge's rate, and the one the line (the slave's termios) is set to.
    int bitsPerSecond() const;
    int lineBitsPerSecond() const;

    // The commands as text ("break", "calibration C1", "config 17 -> 16", "reset C5 -> CD",
    // "bit 95 -> 97", "data 55 -> 55", "mode data", "strong pull-up on", ...).
    QStringList trace() const;
    void clearTrace();
    qint64 bytesReceived() const;
    qint64 bytesSent() const;
    // The time a real bridge would have taken since construction or clearCounts(): each byte
    // at the line's rate, the 1-Wire time of what it runs (a byte in its receive buffer
    // waits for the one before), each answer back at its rate, the host's waits for answers
    // and on the program's clock.
    qint64 elapsedMicros() const;
    void clearCounts();
    int breaks() const;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

} // namespace testbridge
