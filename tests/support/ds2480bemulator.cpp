#include "tests/support/ds2480bemulator.h"

#include "foundation/core/clock.h"
#include "onewire/ds2480b.h"
#include "onewire/emulator/bus.h"
#include "onewire/serialport.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <map>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

using namespace onewire;
using namespace onewire::ds2480b;

namespace testbridge {

namespace {

QString hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Power-on values of the configuration parameters (index = parameter code). The real
// chip's are not known to us; these are the datasheet's first entries, with a 524 ms
// strong pull-up and the 9600 bit/s rate.
constexpr uint8_t kPowerOnParameters[8] = {0, 0, 0, 4, 0, 0, 0, 0};

constexpr int kRates[4] = {9600, 19200, 57600, 115200};

// How long the bytes the link wrote may take to come through the pseudo terminal on a
// loaded machine before they count as lost on the way.
constexpr std::chrono::seconds kLineWait{10};

// One byte on the serial line: start bit, 8 data bits, stop bit.
qint64 byteMicros(int bitsPerSecond)
{
    return 10000000LL / std::max(1, bitsPerSecond);
}

int rateOf(speed_t speed)
{
    switch (speed) {
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

// The time a real bridge and its serial line would take, kept beside what the emulator does:
// the host's writes and reads (seen through the serial seam) and the virtual clock on one
// side, the bytes the bridge takes, works on the line and answers on the other.
struct LineTime
{
    qint64 hostUs = 0; // where the host stands
    qint64 startUs = 0;
    qint64 lastClockMs = -1;
    qint64 rxFreeUs = 0;    // the last byte to the bridge has arrived
    qint64 workFreeUs = 0;  // the bridge is done with what it took
    qint64 txFreeUs = 0;    // the last answer has arrived at the host
    qint64 lastStartUs = 0; // the bridge began the last byte it took
    struct Outgoing
    {
        qint64 sentUs;
        int rate;
    };
    std::deque<Outgoing> outgoing; // written by the host, not yet taken by the bridge
    std::deque<qint64> answers;    // answered by the bridge, not yet read by the host

    void syncClock()
    {
        const qint64 now = vl::Clock::instance().currentMSecsSinceEpoch();
        if (lastClockMs >= 0 && now > lastClockMs)
            hostUs += (now - lastClockMs) * 1000;
        lastClockMs = now;
    }
};

} // namespace

struct Ds2480bEmulator::Core
{
    std::shared_ptr<emu::Bus> bus;
    std::mutex handover;       // held by the test's thread except inside guarded link calls
    bool testHolds = false;    // the test's thread holds `handover`
    std::atomic<bool> stop{false};
    std::atomic<int> master{-1};
    int slave = -1;
    QTemporaryDir dir;
    QString path;

    // Bridge state
    bool calibrated = false;
    bool dataMode = false;
    bool escape = false;
    bool pulseActive = false;
    bool searchAccelerator = false;
    uint8_t pulseAnswer = 0;
    uint8_t parameters[8] = {};

    int rate = 9600; // the bridge's own rate

    std::mutex lineTimeMutex; // the time is kept from both threads
    LineTime time;
    // The bridge is working on one byte: when it began and its answers so far.
    qint64 workStartUs = 0;
    std::vector<uint8_t> pendingAnswers;

    // A slow converter holds the link's bytes until the link waits for them: `released` of
    // them (counted as linkWrote) may go to the bridge.
    std::atomic<bool> slowLine{false};
    std::atomic<qint64> released{0};
    std::mutex releaseMutex;
    std::condition_variable releasedChanged;

    // Faults
    bool refuseRate = false;
    bool silent = false;
    int garbleAt = 0;
    int unplugAt = 0;
    bool shorted = false;
    bool alarming = false;
    Ds2480bEmulator::SearchQuirk searchQuirk = Ds2480bEmulator::SearchQuirk::None;
    int searchPasses = 0;             // accelerator passes begun
    bool repeatingPass = false;       // this pass answers as the one before
    std::vector<uint8_t> passReplies; // the answers of the last pass answered on its own
    size_t passByte = 0;              // the search bytes of this pass so far
    // An answer damaged on its way back: in the pass `in` passes from now (1 = the next), or
    // in every pass from now.
    struct AnswerDamage
    {
        int in = 0;
        bool every = false;
        bool thisPass = false;
        void set(int pass)
        {
            every = pass == 0;
            in = pass;
        }
        void beginPass() { thisPass = every || (in > 0 && --in == 0); }
    };
    AnswerDamage flip;
    int flipFrom = 0;     // the first ROM bit that may be flipped
    bool flipped = false; // this pass's answer has its flipped bit
    AnswerDamage lose;
    AnswerDamage loseFlag;
    int loseFlagBit = 0; // the ROM bit whose discrepancy flag is lost

    QStringList trace;
    std::atomic<qint64> linkWrote{0}; // bytes the link wrote, over every line plugged in
    std::atomic<qint64> taken{0};     // and those the bridge has taken of them
    qint64 received = 0;
    qint64 sent = 0;
    int breaks = 0;

    void note(const QString &line) { trace << line; }

    void powerOn()
    {
        calibrated = false;
        rate = 9600;
        dataMode = false;
        escape = false;
        searchAccelerator = false;
        if (pulseActive)
            endPulse("master reset");
        std::copy(std::begin(kPowerOnParameters), std::end(kPowerOnParameters), std::begin(parameters));
    }

    bool openLine()
    {
        int m = -1;
        int s = -1;
        if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0)
            return false;
        termios tio{};
        tcgetattr(s, &tio);
        cfmakeraw(&tio);
        tcsetattr(s, TCSANOW, &tio);
        fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
        fcntl(m, F_SETFD, FD_CLOEXEC);
        fcntl(s, F_SETFD, FD_CLOEXEC);
        char name[256] = {};
        if (ptsname_r(m, name, sizeof name) != 0) {
            ::close(m);
            ::close(s);
            return false;
        }
        QFile::remove(path);
        if (!QFile::link(QString::fromLocal8Bit(name), path)) {
            ::close(m);
            ::close(s);
            return false;
        }
        slave = s;
        master = m;
        taken = linkWrote.load(); // what went to an earlier line is not waited for
        forgetInFlight();
        powerOn();
        return true;
    }

    void closeLine()
    {
        taken = linkWrote.load(); // what was in flight is lost
        forgetInFlight();
        const int m = master.exchange(-1);
        if (m >= 0)
            ::close(m);
        if (slave >= 0)
            ::close(slave);
        slave = -1;
        QFile::remove(path);
        if (pulseActive)
            endPulse("unplugged");
    }

    void answer(uint8_t byte)
    {
        if (silent)
            return;
        if (garbleAt > 0 && --garbleAt == 0) {
            note(QStringLiteral("garbled %1").arg(hex2(byte)));
            byte = static_cast<uint8_t>(~byte);
        }
        pendingAnswers.push_back(byte);
    }

    // The answers of the byte just worked on leave once its line time is over.
    void sendAnswers(qint64 lineMicros)
    {
        std::vector<uint8_t> out;
        out.swap(pendingAnswers);
        {
            std::lock_guard<std::mutex> lock(lineTimeMutex);
            time.workFreeUs = workStartUs + lineMicros;
            for (size_t i = 0; i < out.size(); ++i) {
                time.txFreeUs = std::max(time.workFreeUs, time.txFreeUs) + byteMicros(rate);
                time.answers.push_back(time.txFreeUs);
            }
        }
        for (uint8_t byte : out) {
            const int m = master;
            if (m < 0)
                return;
            ++sent;
            if (::write(m, &byte, 1) != 1)
                note(QStringLiteral("answer lost"));
        }
    }

    void forgetInFlight()
    {
        std::lock_guard<std::mutex> lock(lineTimeMutex);
        time.outgoing.clear();
        time.answers.clear();
    }

    // Bridge and link in step again: whatever the link wrote is taken or lost, and no byte
    // still to come is given the rate of one that was lost.
    void realign()
    {
        taken = linkWrote.load();
        std::lock_guard<std::mutex> lock(lineTimeMutex);
        time.outgoing.clear();
    }

    // The rate a byte went at, in the order the link wrote them.
    LineTime::Outgoing nextOutgoing()
    {
        LineTime::Outgoing out{time.hostUs, rate};
        if (!time.outgoing.empty()) {
            out = time.outgoing.front();
            time.outgoing.pop_front();
        }
        return out;
    }

    // The link waits for what it wrote: a slow converter lets it go.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(releaseMutex);
            released = linkWrote.load();
        }
        releasedChanged.notify_all();
    }

    // How many of the link's bytes may go to the bridge now.
    qint64 mayTake() const
    {
        return slowLine ? std::max<qint64>(0, released - taken) : std::numeric_limits<qint64>::max();
    }

    int lineRate() const
    {
        termios tio{};
        const int m = master;
        return m >= 0 && tcgetattr(m, &tio) == 0 ? rateOf(cfgetospeed(&tio)) : 0;
    }

    // On the test's thread, before the host's bytes go out.
    void hostWriting(int bytes)
    {
        const int lineBitsPerSecond = lineRate();
        std::lock_guard<std::mutex> lock(lineTimeMutex);
        time.syncClock();
        for (int i = 0; i < bytes; ++i)
            time.outgoing.push_back({time.hostUs, lineBitsPerSecond});
    }

    void hostRead(int bytes)
    {
        std::lock_guard<std::mutex> lock(lineTimeMutex);
        time.syncClock();
        for (int i = 0; i < bytes && !time.answers.empty(); ++i) {
            time.hostUs = std::max(time.hostUs, time.answers.front());
            time.answers.pop_front();
        }
    }

    void hostDiscarded()
    {
        std::lock_guard<std::mutex> lock(lineTimeMutex);
        time.syncClock();
        time.answers.clear();
    }

    // Whether the bridge takes the byte that has just arrived: it must come at the bridge's
    // rate and find room in the receive buffer (the byte before it being worked on).
    bool takes(uint8_t byte)
    {
        std::lock_guard<std::mutex> lock(lineTimeMutex);
        const LineTime::Outgoing out = nextOutgoing();
        const qint64 arrival = std::max(out.sentUs, time.rxFreeUs) + byteMicros(out.rate);
        time.rxFreeUs = arrival;
        if (out.rate != rate) {
            note(QStringLiteral("at %1 bit/s: lost %2").arg(out.rate).arg(hex2(byte)));
            return false;
        }
        if (time.lastStartUs > arrival) {
            note(QStringLiteral("overrun: lost %1").arg(hex2(byte)));
            return false;
        }
        workStartUs = std::max(arrival, time.workFreeUs);
        time.lastStartUs = workStartUs;
        return true;
    }

    void startPulse(uint8_t response)
    {
        bus->startStrongPullup();
        note(QStringLiteral("strong pull-up on"));
        if (parameters[kParamStrongPullupDuration] == kPullupInfinite) {
            pulseActive = true;
            pulseAnswer = response;
        } else {
            // A finite pull-up is not timed here: the bus holds it until the next slot.
            answer(response);
        }
    }

    void endPulse(const char *why)
    {
        pulseActive = false;
        bus->normalLevel();
        note(QStringLiteral("strong pull-up off (%1)").arg(QLatin1String(why)));
    }

    void byteIn(uint8_t byte)
    {
        ++received;
        ++taken;
        if (unplugAt > 0 && --unplugAt == 0) {
            note(QStringLiteral("unplugged at %1").arg(hex2(byte)));
            closeLine();
            return;
        }
        if (!takes(byte))
            return;
        const qint64 before = bus->time().trafficMicros();
        work(byte);
        sendAnswers(bus->time().trafficMicros() - before);
    }

    void work(uint8_t byte)
    {
        if (!calibrated) {
            calibrated = true;
            note(QStringLiteral("calibration %1").arg(hex2(byte)));
            return;
        }
        if (dataMode) {
            if (escape) {
                escape = false;
                if (byte == kCommandMode) {
                    dataByte(byte);
                    return;
                }
                dataMode = false;
                note(QStringLiteral("mode command"));
                command(byte);
                return;
            }
            if (byte == kCommandMode) {
                escape = true;
                return;
            }
            dataByte(byte);
            return;
        }
        command(byte);
    }

    void dataByte(uint8_t byte)
    {
        if (pulseActive)
            endPulse("data byte");
        if (searchAccelerator) {
            searchByte(byte);
            return;
        }
        const int line = shorted ? 0 : bus->touchByte(byte);
        note(QStringLiteral("data %1 -> %2").arg(hex2(byte), line < 0 ? QStringLiteral("none") : hex2(line)));
        if (line >= 0)
            answer(static_cast<uint8_t>(line));
    }

    // With the search accelerator on, a data byte is four ROM bits of a search: for bit j,
    // the bit and its complement read, then the branch written: at a discrepancy (0,0) the
    // one in bit 2j + 1 of the byte. The answer holds in bit 2j whether the bit was a
    // discrepancy or unanswered (1,1), in bit 2j + 1 the branch written.
    void searchByte(uint8_t byte)
    {
        uint8_t reply = 0;
        for (int j = 0; j < 4; ++j) {
            const int bit = shorted ? 0 : bus->touchBit(1);
            const int complement = bit < 0 || shorted ? bit : bus->touchBit(1);
            if (bit < 0 || complement < 0) {
                note(QStringLiteral("search %1 -> none").arg(hex2(byte)));
                return;
            }
            int taken = bit;
            bool flagged = false;
            if (bit == complement) {
                flagged = true;
                const int branch = searchQuirk == Ds2480bEmulator::SearchQuirk::PathIgnored
                                       ? 0
                                       : (byte >> (2 * j + 1)) & 1;
                taken = bit == 0 ? branch : 1;
            }
            if (!shorted && bus->touchBit(taken) < 0) {
                note(QStringLiteral("search %1 -> none").arg(hex2(byte)));
                return;
            }
            reply = static_cast<uint8_t>(reply | (flagged ? 1 << (2 * j) : 0) | (taken << (2 * j + 1)));
        }
        const size_t index = passByte++;
        const bool repeated = repeatingPass && index < passReplies.size();
        if (repeated)
            reply = passReplies[index];
        else if (!repeatingPass)
            passReplies.push_back(reply);
        QString damage;
        for (int j = 0; j < 4 && flip.thisPass && !flipped; ++j) {
            if (int(index) * 4 + j >= flipFrom && !(reply & (1 << (2 * j)))) {
                reply = static_cast<uint8_t>(reply ^ (1 << (2 * j + 1)));
                flipped = true;
                damage = QStringLiteral(" (bit %1 flipped)").arg(int(index) * 4 + j);
            }
        }
        if (loseFlag.thisPass && int(index) == loseFlagBit / 4 && (reply & (1 << (2 * (loseFlagBit % 4))))) {
            reply = static_cast<uint8_t>(reply & ~(1 << (2 * (loseFlagBit % 4))));
            damage += QStringLiteral(" (flag of bit %1 lost)").arg(loseFlagBit);
        }
        if (lose.thisPass && index == 15) {
            note(QStringLiteral("search %1 -> lost").arg(hex2(byte)));
            return;
        }
        note(QStringLiteral("search %1 -> %2%3%4")
                 .arg(hex2(byte), hex2(reply), repeated ? QStringLiteral(" (as the pass before)") : QString(),
                      damage));
        answer(reply);
    }

    void beginSearchPass()
    {
        ++searchPasses;
        repeatingPass = searchQuirk == Ds2480bEmulator::SearchQuirk::RomsRepeated && searchPasses % 2 == 0;
        passByte = 0;
        if (!repeatingPass)
            passReplies.clear();
        flip.beginPass();
        flipped = false;
        lose.beginPass();
        loseFlag.beginPass();
    }

    void command(uint8_t byte)
    {
        if (!(byte & 0x80)) {
            configuration(byte);
            return;
        }
        if (!(byte & 0x01)) {
            note(QStringLiteral("ignored %1").arg(hex2(byte)));
            return;
        }
        if (byte == kPulseStop) {
            if (pulseActive) {
                endPulse("F1");
                answer(pulseAnswer);
            } else {
                note(QStringLiteral("F1 without a pulse"));
            }
            return;
        }
        if (pulseActive)
            endPulse("command");
        const int function = (byte >> 5) & 0x03;
        const int speed = (byte >> 2) & 0x03;
        switch (function) {
        case 0: { // single bit
            const int bit = (byte & kValueBit) ? 1 : 0;
            const int line = shorted ? 0 : bus->touchBit(bit);
            if (line < 0) {
                note(QStringLiteral("bit %1 -> none").arg(hex2(byte)));
                return;
            }
            const uint8_t reply = static_cast<uint8_t>((byte & 0xFC) | (line ? 0x03 : 0x00));
            note(QStringLiteral("bit %1 -> %2").arg(hex2(byte), hex2(reply)));
            answer(reply);
            if (byte & kPullupFlag)
                startPulse(0xEC);
            return;
        }
        case 1:
            searchAccelerator = byte & kValueBit;
            note(QStringLiteral("search accelerator %1").arg(searchAccelerator ? "on" : "off"));
            if (searchAccelerator)
                beginSearchPass();
            return;
        case 2: { // reset
            uint8_t code = kResetShort;
            if (!shorted) {
                const int presence = bus->reset();
                code = presence > 0 ? (alarming ? kResetAlarmingPresence : kResetPresence) : kResetNoPresence;
            }
            const uint8_t reply = static_cast<uint8_t>(0xCC | code); // chip revision 3
            note(QStringLiteral("reset %1 -> %2").arg(hex2(byte), hex2(reply)));
            answer(reply);
            return;
        }
        default:
            break;
        }
        if (speed == 0) {
            if (byte == kDataMode) {
                dataMode = true;
                note(QStringLiteral("mode data"));
            } else if (byte != kCommandMode) {
                note(QStringLiteral("ignored %1").arg(hex2(byte)));
            }
            return;
        }
        if (speed == 3 && !(byte & kValueBit)) { // 5 V pulse (0xED, 0xEF)
            note(QStringLiteral("pulse %1").arg(hex2(byte)));
            startPulse(static_cast<uint8_t>(byte & 0xFC));
            return;
        }
        note(QStringLiteral("pulse %1 not emulated").arg(hex2(byte)));
        answer(static_cast<uint8_t>(byte & 0xFC));
    }

    void configuration(uint8_t byte)
    {
        if (!(byte & 0x01)) {
            note(QStringLiteral("ignored %1").arg(hex2(byte)));
            return;
        }
        const int parameter = (byte >> 4) & 0x07;
        const int value = (byte >> 1) & 0x07;
        if (parameter == 0) {
            const uint8_t reply = static_cast<uint8_t>(parameters[value] << 1);
            note(QStringLiteral("read %1 -> %2").arg(hex2(byte), hex2(reply)));
            answer(reply);
            return;
        }
        if (parameter == kParamBaudRate) {
            if (refuseRate) {
                note(QStringLiteral("config %1 refused").arg(hex2(byte)));
                answer(static_cast<uint8_t>(byte & 0xFE));
                return;
            }
            // The answer would come at the new rate, which the host cannot read yet.
            parameters[parameter] = static_cast<uint8_t>(value);
            rate = kRates[value & 0x03];
            note(QStringLiteral("config %1: rate %2").arg(hex2(byte)).arg(rate));
            return;
        }
        parameters[parameter] = static_cast<uint8_t>(value);
        const uint8_t reply = static_cast<uint8_t>(byte & 0xFE);
        note(QStringLiteral("config %1 -> %2").arg(hex2(byte), hex2(reply)));
        answer(reply);
    }

    // Up to `size` bytes that have arrived, waiting up to waitMs for the first.
    int readLine(uint8_t *buffer, int size, int waitMs)
    {
        const int m = master;
        if (m < 0 || size <= 0)
            return 0;
        pollfd p{m, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN))
            return 0;
        const ssize_t n = ::read(m, buffer, static_cast<size_t>(size));
        return n > 0 ? static_cast<int>(n) : 0;
    }

    // Reads and handles what has arrived and may go to the bridge; the caller holds the
    // hand-over lock.
    void drain(int waitMs)
    {
        for (;;) {
            uint8_t buffer[64];
            const int n = readLine(buffer, static_cast<int>(std::min<qint64>(sizeof buffer, mayTake())), waitMs);
            if (n <= 0)
                return;
            for (int i = 0; i < n && master >= 0; ++i)
                byteIn(buffer[i]);
        }
    }

    // Handles the link's bytes as they come until `count` of them are taken; what has not
    // come within a generous while was lost on the way. The caller holds the hand-over lock.
    void takeUpTo(qint64 count)
    {
        const auto end = std::chrono::steady_clock::now() + kLineWait;
        while (master >= 0 && taken < count && std::chrono::steady_clock::now() < end)
            drain(10);
        if (master >= 0 && taken < count) {
            note(QStringLiteral("lost on the line: %1").arg(count - taken));
            realign();
        }
    }

    // The lock is lent while the test's thread is inside the link; when the link is not
    // guarded, the test's thread holds it.
    template <typename F>
    void withLine(F f)
    {
        std::unique_lock<std::mutex> lock(handover, std::defer_lock);
        if (!testHolds)
            lock.lock();
        f();
    }

    // On the test's thread: what was sent before the break is handled first (the line sends
    // it before the break), then the bridge starts afresh in step with the link.
    void breakSent()
    {
        release();
        withLine([this] {
            takeUpTo(linkWrote);
            realign();
            ++breaks;
            note(QStringLiteral("break"));
            powerOn();
        });
    }

    // On the test's thread, when the link has waited for its bytes to leave: they have reached
    // the bridge, which has handled them before the link goes on (and waits on the clock, say).
    void drained()
    {
        release();
        withLine([this] { takeUpTo(linkWrote); });
    }

    // On the test's thread, before the line's settings change: what a slow converter still
    // holds was on its way when the line changed, and is lost.
    void reconfiguring()
    {
        if (!slowLine)
            return;
        withLine([this] {
            takeUpTo(released);
            const auto end = std::chrono::steady_clock::now() + kLineWait;
            while (master >= 0 && taken < linkWrote && std::chrono::steady_clock::now() < end) {
                uint8_t buffer[64];
                const int n = readLine(buffer,
                                       static_cast<int>(std::min<qint64>(sizeof buffer, linkWrote - taken)), 10);
                for (int i = 0; i < n; ++i) {
                    ++taken;
                    note(QStringLiteral("held when the line changed: lost %1").arg(hex2(buffer[i])));
                    std::lock_guard<std::mutex> lock(lineTimeMutex);
                    nextOutgoing();
                }
            }
            if (taken < linkWrote)
                realign();
            release();
        });
    }

    void run()
    {
        while (!stop) {
            const int m = master;
            if (m < 0) {
                usleep(2000);
                continue;
            }
            if (mayTake() == 0) {
                std::unique_lock<std::mutex> lock(releaseMutex);
                releasedChanged.wait_for(lock, std::chrono::milliseconds(20),
                                         [this] { return stop || mayTake() > 0; });
                continue;
            }
            pollfd p{m, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            std::lock_guard<std::mutex> lock(handover);
            if (stop)
                break;
            if (master == m)
                drain(0);
        }
    }
};

namespace {

// The emulators alive, by device path, for the break look-up of the serial seam.
std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}
std::map<QString, std::weak_ptr<Ds2480bEmulator::Core>> &registry()
{
    static std::map<QString, std::weak_ptr<Ds2480bEmulator::Core>> r;
    return r;
}

std::shared_ptr<Ds2480bEmulator::Core> emulatorAt(const QString &path)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    const auto it = registry().find(path);
    return it == registry().end() ? nullptr : it->second.lock();
}

void breakSent(const QString &path)
{
    if (auto core = emulatorAt(path))
        core->breakSent();
}

void writing(const QString &path, int bytes)
{
    if (auto core = emulatorAt(path))
        core->hostWriting(bytes);
}

void written(const QString &path, int bytes)
{
    if (auto core = emulatorAt(path))
        core->linkWrote += bytes;
}

void release(const QString &path)
{
    if (auto core = emulatorAt(path))
        core->release();
}

void drained(const QString &path)
{
    if (auto core = emulatorAt(path))
        core->drained();
}

void reconfiguring(const QString &path)
{
    if (auto core = emulatorAt(path))
        core->reconfiguring();
}

void readDone(const QString &path, int bytes)
{
    if (auto core = emulatorAt(path))
        core->hostRead(bytes);
}

void discarded(const QString &path)
{
    if (auto core = emulatorAt(path))
        core->hostDiscarded();
}

// Lends the hand-over lock to the emulator's thread while the link works.
class GuardedLink : public Link
{
public:
    GuardedLink(std::unique_ptr<Link> inner, std::shared_ptr<Ds2480bEmulator::Core> core)
        : m_inner(std::move(inner))
        , m_core(std::move(core))
    {
    }
    ~GuardedLink() override
    {
        lend([this] {
            m_inner.reset();
            return 0;
        });
    }

    bool setup() override { return lend([this] { return m_inner->setup(); }); }
    int reset() override { return lend([this] { return m_inner->reset(); }); }
    int touchBit(int bit) override { return lend([this, bit] { return m_inner->touchBit(bit); }); }
    int touchByte(uint8_t byte) override { return lend([this, byte] { return m_inner->touchByte(byte); }); }
    bool writeBlock(const uint8_t *bytes, int count) override
    {
        return lend([this, bytes, count] { return m_inner->writeBlock(bytes, count); });
    }
    bool touchBlock(uint8_t *bytes, int count) override
    {
        return lend([this, bytes, count] { return m_inner->touchBlock(bytes, count); });
    }
    SearchStep searchStep(SearchState &state) override
    {
        return lend([this, &state] { return m_inner->searchStep(state); });
    }
    RomCheck verifyRom(const std::array<uint8_t, 8> &rom) override
    {
        return lend([this, &rom] { return m_inner->verifyRom(rom); });
    }
    void ownSearchMissedDevice() override { m_inner->ownSearchMissedDevice(); }
    bool setLevel(Level level) override { return lend([this, level] { return m_inner->setLevel(level); }); }
    void close() override
    {
        lend([this] {
            m_inner->close();
            return 0;
        });
    }

private:
    template<typename F>
    decltype(std::declval<F>()()) lend(F f)
    {
        const bool held = m_core->testHolds;
        if (held) {
            m_core->testHolds = false;
            m_core->handover.unlock();
        }
        auto result = f();
        if (held) {
            // A byte that has no answer (a mode switch, a pulse) is taken before the test's
            // thread moves on (and moves the clock, say).
            m_core->release();
            const auto end = std::chrono::steady_clock::now() + kLineWait;
            while (m_core->taken < m_core->linkWrote && m_core->master >= 0
                   && std::chrono::steady_clock::now() < end)
                usleep(250);
            m_core->handover.lock();
            m_core->testHolds = true;
            if (m_core->taken != m_core->linkWrote)
                m_core->realign(); // anything still missing is lost
        }
        return result;
    }

    std::unique_ptr<Link> m_inner;
    std::shared_ptr<Ds2480bEmulator::Core> m_core;
};

} // namespace

Ds2480bEmulator::Ds2480bEmulator(std::shared_ptr<emu::Bus> bus)
    : m_core(std::make_shared<Core>())
{
    m_core->bus = std::move(bus);
    m_core->path = m_core->dir.path() + QStringLiteral("/ttyDS2480B");
    m_core->handover.lock();
    m_core->testHolds = true;
    m_core->openLine();
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry()[m_core->path] = m_core;
    }
    SerialHooks hooks;
    hooks.breakSent = &breakSent;
    hooks.writing = &writing;
    hooks.written = &written;
    hooks.drained = &drained;
    hooks.reading = &release;
    hooks.readDone = &readDone;
    hooks.reconfiguring = &reconfiguring;
    hooks.discarded = &discarded;
    setSerialHooks(hooks);
    m_thread = std::thread([core = m_core] { core->run(); });
}

Ds2480bEmulator::~Ds2480bEmulator()
{
    m_core->stop = true;
    if (m_core->testHolds) {
        m_core->testHolds = false;
        m_core->handover.unlock();
    }
    m_thread.join();
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().erase(m_core->path);
    }
    m_core->closeLine();
}

QString Ds2480bEmulator::devicePath() const
{
    return m_core->path;
}

std::unique_ptr<Link> Ds2480bEmulator::guard(std::unique_ptr<Link> link)
{
    return std::make_unique<GuardedLink>(std::move(link), m_core);
}

bool Ds2480bEmulator::plugged() const
{
    return m_core->master >= 0;
}

void Ds2480bEmulator::unplug()
{
    m_core->note(QStringLiteral("unplugged"));
    m_core->closeLine();
}

void Ds2480bEmulator::plug()
{
    if (plugged())
        return;
    m_core->unplugAt = 0;
    m_core->openLine();
    m_core->note(QStringLiteral("plugged in"));
}

void Ds2480bEmulator::setSilent(bool silent)
{
    m_core->silent = silent;
}

void Ds2480bEmulator::garbleAnswer(int k)
{
    m_core->garbleAt = k;
}

void Ds2480bEmulator::unplugAfterBytes(int k)
{
    m_core->unplugAt = k;
}

void Ds2480bEmulator::setSlowLine(bool slow)
{
    m_core->slowLine = slow;
    m_core->release();
}

void Ds2480bEmulator::setShorted(bool shorted)
{
    m_core->shorted = shorted;
}

void Ds2480bEmulator::setAlarmingPresence(bool alarming)
{
    m_core->alarming = alarming;
}

QStringList Ds2480bEmulator::trace() const
{
    return m_core->trace;
}

void Ds2480bEmulator::clearTrace()
{
    m_core->trace.clear();
}

qint64 Ds2480bEmulator::bytesReceived() const
{
    return m_core->received;
}

qint64 Ds2480bEmulator::bytesSent() const
{
    return m_core->sent;
}

void Ds2480bEmulator::clearCounts()
{
    m_core->received = 0;
    m_core->sent = 0;
    std::lock_guard<std::mutex> lock(m_core->lineTimeMutex);
    m_core->time.syncClock();
    m_core->time.startUs = m_core->time.hostUs;
}

qint64 Ds2480bEmulator::elapsedMicros() const
{
    std::lock_guard<std::mutex> lock(m_core->lineTimeMutex);
    return m_core->time.hostUs - m_core->time.startUs;
}

int Ds2480bEmulator::bitsPerSecond() const
{
    return m_core->rate;
}

int Ds2480bEmulator::lineBitsPerSecond() const
{
    return m_core->lineRate();
}

void Ds2480bEmulator::setRefuseRate(bool refuse)
{
    m_core->refuseRate = refuse;
}

void Ds2480bEmulator::setSearchQuirk(SearchQuirk quirk)
{
    m_core->searchQuirk = quirk;
}

void Ds2480bEmulator::flipSearchAnswer(int romBit, int pass)
{
    m_core->flip.set(pass);
    m_core->flipFrom = romBit;
}

void Ds2480bEmulator::loseSearchAnswer(int pass)
{
    m_core->lose.set(pass);
}

void Ds2480bEmulator::loseDiscrepancyFlag(int romBit, int pass)
{
    m_core->loseFlag.set(pass);
    m_core->loseFlagBit = std::clamp(romBit, 0, 63);
}

void Ds2480bEmulator::resetAdapter()
{
    m_core->note(QStringLiteral("master reset"));
    m_core->powerOn();
}

int Ds2480bEmulator::breaks() const
{
    return m_core->breaks;
}

} // namespace testbridge
