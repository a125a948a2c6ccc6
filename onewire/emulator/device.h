#pragma once

#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>

namespace onewire {
namespace emu {

class Bus;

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

    // Model name and state for the bus description file. saveState() answers the keys a
    // chip's maker reads back (see ChipRegistry); "model" and "rom" are written by the bus.
    virtual QString model() const = 0;
    virtual QJsonObject saveState() const { return {}; }

    // Set by the bus the device is attached to (null when it is detached).
    void setBus(Bus *bus) { m_bus = bus; }
    Bus *bus() const { return m_bus; }

protected:
    // A line in the bus trace (nothing without a bus).
    void traceNote(const QString &text) const;
    // A trace line marking behaviour the emulator assumes where the real chip's is not known.
    void traceAssumed(const QString &text) const;

private:
    Bus *m_bus = nullptr;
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
    // A reset ended the exchange. Called on every reset, before presence is answered, also
    // when the device was not selected or had stopped answering.
    virtual void functionReset() {}
    virtual bool supportsResume() const { return false; }

    // Whether the function layer has this device's attention now (selected, not silenced).
    bool isSelected() const { return m_phase == Phase::Function; }

    // Fault: the next `times` Search ROM passes that find this device and Read ROMs (-1:
    // all) get its ROM with byte `byteIndex` XORed with `xorMask`, as from a damaged ROM.
    // Match ROM still compares against the true ROM.
    void damageRom(int byteIndex, uint8_t xorMask, int times = 1);

    // The ROM-only devices of the bus description file ("ROM"; "ID" for the adapter's ID
    // chip, family 0x81 or 0x01). Answer null and set *error on a bad description.
    static RomDevice *create(const QJsonObject &description, QString *error);
    static RomDevice *createIdChip(const QJsonObject &description, QString *error);

protected:
    void setRom(const Rom &rom) { m_rom = rom; }
    // The device stops answering until the next reset: it reads 1s (e.g. after a wrong
    // password, or an unsupported command).
    void stopAnswering();

private:
    enum class Phase { Idle, RomCommand, MatchRom, SearchRom, ReadRom, Function, Silent };
    void romCommand(uint8_t command);
    void enterFunction();
    int wireRomBit(int index) const;
    int trueRomBit(int index) const;
    void useWireRom();
    void romSent();

    Rom m_rom;
    Rom m_wireRom;
    QString m_model;
    Phase m_phase = Phase::Idle;
    int m_bitIndex = 0;
    uint8_t m_shift = 0;
    uint8_t m_txByte = 0xFF;
    int m_searchStep = 0;
    bool m_resumeFlag = false;
    int m_damageByte = -1;
    uint8_t m_damageMask = 0;
    int m_damageTimes = 0;
};

// The ROM's CRC-8 (over bytes 0-6) put into byte 7.
Rom withCrc(Rom rom);
// 16 hexadecimal digits (spaces allowed), family code first; 14 digits get their CRC byte
// appended. Answers false on anything else.
bool parseRom(const QString &text, Rom *rom);
// 16 upper-case hexadecimal digits, family code first.
QString romText(const Rom &rom);

} // namespace emu
} // namespace onewire
