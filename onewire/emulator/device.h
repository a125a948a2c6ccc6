#pragma once

#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>

namespace onewire {
namespace emu {

using Rom = std::array<uint8_t, 8>;

// Anything on the emulated bus. Each time slot is wired-AND: a device drives 0 to pull the
// line low and 1 to leave it released; the line is low if the master or any device pulls it.
class Device
{
public:
    virtual ~Device() = default;

    virtual Rom rom() const = 0;
    // A reset pulse; answers whether the device sends a presence pulse.
    virtual bool reset() = 0;
    // The level this device drives in the coming slot (masterBit is what the master writes:
    // 1 for a read slot or a written 1, 0 for a written 0).
    virtual int driveBit(int masterBit) = 0;
    // The level the line had in that slot.
    virtual void slotDone(int line) = 0;
    // The master held the strong pull-up for this long right after the last byte.
    virtual void strongPullup(qint64 micros) { Q_UNUSED(micros); }

    // Model name and state for the bus description file.
    virtual QString model() const = 0;
    virtual QJsonObject saveState() const { return {}; }
};

// A device with the standard ROM layer (Read ROM 0x33, Match ROM 0x55, Skip ROM 0xCC,
// Search ROM 0xF0; Resume 0xA5 where supportsResume()). Once a ROM command selects it, the
// bytes that follow go to its function layer, byte by byte; a plain RomDevice has none and
// reads 1s until the next reset, like the adapter's ID chip.
class RomDevice : public Device
{
public:
    explicit RomDevice(const Rom &rom, const QString &model = QStringLiteral("ROM"));

    Rom rom() const override { return m_rom; }
    bool reset() override;
    int driveBit(int masterBit) override;
    void slotDone(int line) override;
    void strongPullup(qint64 micros) override;
    QString model() const override { return m_model; }

    // Function layer, public so that chip tests can drive it without a bus.
    // A ROM command selected this device; a new function-level exchange begins.
    virtual void functionBegin() {}
    // The byte this device sends during the next 8 slots (0xFF: it only listens).
    virtual uint8_t functionTx() { return 0xFF; }
    // The byte the line carried during those 8 slots (what the master wrote, ANDed with
    // what the device sent).
    virtual void functionRx(uint8_t line) { Q_UNUSED(line); }
    // The master held the strong pull-up after the last function byte.
    virtual void functionStrongPullup(qint64 micros) { Q_UNUSED(micros); }
    // A reset ended the exchange (called before presence is answered).
    virtual void functionReset() {}
    virtual bool supportsResume() const { return false; }

protected:
    void setRom(const Rom &rom) { m_rom = rom; }

private:
    enum class Phase { Idle, RomCommand, MatchRom, SearchRom, ReadRom, Function, Silent };
    Rom m_rom;
    QString m_model;
    Phase m_phase = Phase::Idle;
    int m_bitIndex = 0;
    uint8_t m_shift = 0;
    uint8_t m_txByte = 0xFF;
    int m_searchStep = 0;
    bool m_resumeFlag = false;
};

} // namespace emu
} // namespace onewire
