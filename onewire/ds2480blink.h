#pragma once

#include "onewire/link.h"
#include "onewire/trace.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace onewire {

class SerialPort;

// A DS2480B serial bridge (DS9097U and its USB-serial variants) as a link. setup() resets
// the bridge with a break, times it with the calibration byte, configures the line and
// checks the answers. A primitive whose answer did not come, or made no sense, answers -1
// and is not repeated (the line may have seen it); the bridge is detected again before
// the next one. Once the line hung up (unplugged) every primitive answers -1 at once.
class Ds2480bLink : public Link
{
public:
    struct Limits
    {
        int answerTimeoutMs = 250; // one answer; a byte takes about 1 ms each way at 9600 bit/s
        // The rate the line is raised to after the set-up at 9600 bit/s (9600: stays there).
        int bitsPerSecond = 115200;
    };

    Ds2480bLink(std::unique_ptr<SerialPort> port, QString name);
    Ds2480bLink(std::unique_ptr<SerialPort> port, QString name, Limits limits);
    ~Ds2480bLink() override;

    bool setup() override;
    int reset() override;
    int touchBit(int bit) override;
    int touchByte(uint8_t byte) override;
    // Data bytes streamed: one write as far as the bridge's receive buffer allows, the
    // answers read as they come.
    bool touchBlock(uint8_t *bytes, int count) override;
    bool writeBlock(const uint8_t *bytes, int count) override;
    // The search accelerator: 16 data bytes out and back per ROM, in place of 192 single bits.
    // An answer that does not continue from the path sent, brings a ROM whose CRC fails or is
    // cut short is taken again slot by slot.
    SearchStep searchStep(SearchState &state) override;
    // One accelerator pass with the ROM as its path: the ROM asked for, found whole, is on the
    // line; every other answer, "not there" included, is taken again slot by slot.
    RomCheck verifyRom(const std::array<uint8_t, 8> &rom) override;
    bool setLevel(Level level) override;
    void close() override;

    bool unplugged() const { return m_unplugged; }
    // The line's rate now (9600 until the set-up raised it).
    int bitsPerSecond() const { return m_bitsPerSecond; }

private:
    enum class Mode { Command, Data };

    bool usable();
    bool detect();
    bool detectAtBaseRate();
    bool raiseRate();
    // Waits until what was written has left, then the bridge's settling time on the clock.
    bool settle(int ms);
    struct WireByte;
    // Sends the bytes in order and reads the answers of those that answer, as they come.
    bool streamSequence(const std::vector<WireByte> &sequence, uint8_t *answers);
    // Sends the bytes (in command mode unless `data`) and reads `answers` bytes back.
    bool transact(const uint8_t *bytes, int size, uint8_t *answers, int count, bool data);
    bool command(uint8_t byte, uint8_t *answer);
    bool commandNoAnswer(uint8_t byte);
    // What one pass of the search accelerator answered: the branch it took at each ROM bit
    // and the bits it flagged (a discrepancy, or nobody answered).
    struct AcceleratorAnswer
    {
        enum class Outcome {
            Answered,
            CutShort, // an answer did not come in time: the bridge is detected again
            Failed    // unplugged, or an answer that makes no sense
        };
        Outcome outcome = Outcome::Failed;
        std::array<uint8_t, 8> rom{};
        std::array<uint8_t, 8> flags{};
        // Both answer bits of the last ROM bit set: nobody answered, or a discrepancy there
        // where the path took 1.
        bool lastBitUnanswered() const { return bitAt(flags.data(), 63) && bitAt(rom.data(), 63); }
    };
    AcceleratorAnswer acceleratorPass(const SearchPath &path);
    OwnAnswer acceleratedStep(SearchState &state);
    int bitSlot(int bit, bool pullup);
    int pullupByte(uint8_t byte);
    bool endPullup();
    int implausible(); // marks the bridge for detection again; -1
    int failed(bool gone);

    std::unique_ptr<SerialPort> m_port;
    QString m_name;
    Limits m_limits;
    Mode m_mode = Mode::Command;
    bool m_unplugged = false;
    bool m_resync = true;
    bool m_armed = false;
    bool m_pullupActive = false;
    int m_bitsPerSecond = 9600;
    bool m_rateRefused = false; // the bridge did not take the faster rate: stay at 9600
    TracedLine m_line;          // what of the line's bytes the trace may show
    bool m_bitsHidden = false;  // the bit slots carry a data byte (pullupByte())
};

} // namespace onewire
