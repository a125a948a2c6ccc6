#pragma once

#include "onewire/emulator/chipsupport/chipprofile.h"
#include "onewire/emulator/chipsupport/chiprtc.h"
#include "onewire/emulator/chipsupport/chiptrace.h"
#include "onewire/emulator/chipsupport/scratchpad.h"
#include "onewire/emulator/chipsupport/sendqueue.h"
#include "onewire/emulator/device.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <vector>

namespace onewire {
namespace emu {

// What the emulated loggers share: the memory behind their map, the scratchpad with Write
// Scratchpad (0F) and Read Scratchpad (AA), the oscillator clock, the temperature (and
// humidity) profile, the conversion busy window, the trace, the inspection calls of the
// tests and the saved state's common keys.
//
// Time comes from vl::Clock::instance(). A chip computes its clock and mission lazily from
// the elapsed time: advanceTo(host) brings them up to host time and runs before every access.
// While a conversion is in progress (conversionMs after it began) every byte the chip sends
// reads 0xFF. A chip that hung answers 0xFF for good.
//
// A chip provides its memory map (readByte), its function commands (command, transmit,
// receive), its mission engine (advanceTo), its clock's fields (setClockFields) and its own
// saved keys (saveChip, loadChip).
class LoggerChip : public RomDevice
{
public:
    // Temperature profile: a constant, points (saved with the state) or a function (not
    // saved, overrides the points).
    void setTemperature(double celsius);
    void setProfile(const QVector<TemperaturePoint> &points);
    void setProfile(std::function<double(qint64)> fn);
    double temperatureAt(qint64 msecs) const;

    // The chip clock as the fields of a Qt::UTC date-time (12-hour form where the chip has
    // one).
    void setRtc(const QDateTime &fields, bool twelveHour = false);
    QDateTime rtc();
    bool oscillatorRunning() const { return m_clock.running(); }

    // Inspection and set-up for tests.
    uint8_t peek(int address);             // what a read would give now (busy ignored)
    void poke(int address, uint8_t value); // stored byte, no rules (not the clock)
    QByteArray memory(int address, int count);
    QByteArray scratchpad() const { return m_scratchpad.bytes(); }
    uint16_t targetAddress() const { return m_scratchpad.targetAddress(); }
    uint8_t endingOffsetStatus() const { return m_scratchpad.endingOffsetStatus(); }
    bool missionRunning();
    qint64 missionSamples(); // samples of this mission, not wrapped at 2^24
    bool busy();             // a conversion is in progress now
    void setConversionBusy(bool on) { m_busyEnabled = on; } // off: conversions never collide
    bool hung();             // the chip answers 0xFF for good
    const QStringList &trace() const { return m_trace.lines(); }
    void clearTrace() { m_trace.clear(); }
    void catchUp(); // brings the clock and the mission up to now

    // Function layer.
    void functionBegin() override;
    uint8_t functionTx() override;
    void functionRx(uint8_t line) override;
    void functionReset() override;

    QJsonObject saveState() const override;
    bool loadState(const QJsonObject &state);

protected:
    struct Layout
    {
        int memorySize = 0;
        int missionStatus = 0;  // the register with the mission-in-progress bit
        uint8_t missionBit = 0;
        int conversionMs = 0;   // the busy window of a conversion (0: none)
        bool humidity = false;  // the profile and its saved points carry %RH
        bool canHang = false;   // saved state holds "hung"
    };

    LoggerChip(const Rom &rom, const QString &model, const Layout &layout);

    // Humidity, for chips that measure it (public in those).
    void setHumidity(double rh);
    void setTemperatureProfile(std::function<double(qint64)> fn);
    void setHumidityProfile(std::function<double(qint64)> fn);
    double humidityAt(qint64 msecs) const;
    void setClimateProfile(const QVector<ClimatePoint> &points);

    // Family code, 48 bits of serial LSB first, CRC-8.
    static Rom romOf(uint8_t family, quint64 serial);
    // The ROM a description names with "rom" into *rom (kept without one), if it is of the
    // family; false with *error set otherwise. what: the ROMs the family takes, for the error.
    static bool descriptionRom(const QJsonObject &description, uint8_t family, const QString &what, Rom *rom,
                               QString *error);
    // The chip with the description's state loaded; null, the chip deleted and *error set,
    // when the state is malformed.
    template <typename Chip>
    static Chip *withState(Chip *chip, const QJsonObject &description, QString *error)
    {
        if (chip->loadState(description))
            return chip;
        if (error)
            *error = QStringLiteral("malformed %1 state").arg(chip->model());
        delete chip;
        return nullptr;
    }

    static qint64 now();
    // "ASSUMED(name)": the trace's mark of an assumption, named as in the chip's header.
    static QString assumed(const char *name);
    // A trace line; lines naming an assumption go to the bus trace as such.
    void note(const QString &line);

    bool isBusy(qint64 host) const;
    void conversionAt(qint64 host); // a conversion began at host
    uint32_t u24(int address) const;
    void setU24(int address, uint32_t value);
    void addU24(int address, qint64 n); // a 24-bit counter counts n more, wrapping
    // How many of count samples, the first at host time first and then one every step ms,
    // measure the same code (at least 1). The profile is linear between its points, so a code
    // that follows the temperature (and humidity) monotonically stays the same over a run; a
    // profile function gives runs of one.
    qint64 sameCodeRun(qint64 first, qint64 step, qint64 count,
                       const std::function<quint64(qint64 host)> &code) const;
    // Sets the clock to a hand-written "time" (ISO date-time of the clock's fields); false
    // when there is none or it is no date-time.
    bool setHandWrittenTime(const QJsonObject &clock, bool twelveHour, qint64 host);

    // The function layer: the rest of this exchange reads 1s.
    void sendOnes();
    // The byte the chip meant to send in the last slot (0xFF sent while busy).
    uint8_t sentByte() const { return m_sent; }

    // The chip's part.
    virtual void advanceTo(qint64 host) = 0;
    virtual uint8_t readByte(qint64 address, qint64 host) = 0;
    virtual void setClockFields(const QDateTime &fields, bool twelveHour, qint64 host) = 0;
    virtual QDateTime clockFields(qint64 reading) const; // BCD fields from 2000-01-01
    // A function command byte (the clock is caught up). False: not one of the chip's own; the
    // base then takes 0F and AA and reads 1s after any other.
    virtual bool command(uint8_t cmd, qint64 host) = 0;
    virtual uint8_t transmit(qint64 host) { Q_UNUSED(host); return 0xFF; }
    virtual void receive(uint8_t line, qint64 host) { Q_UNUSED(line); Q_UNUSED(host); }
    virtual void exchangeBegins() {}
    virtual void exchangeEnds() {}
    // The chip's own keys; clock and mission are the objects saved under "clock" and "mission".
    virtual void saveChip(QJsonObject &state, QJsonObject &clock, QJsonObject &mission) const = 0;
    virtual bool loadChip(const QJsonObject &state, const QJsonObject &clock, const QJsonObject &mission,
                          qint64 host) = 0;

    std::vector<uint8_t> m_mem;
    Scratchpad m_scratchpad;
    ChipRtc m_clock;
    ChipProfile m_profile;
    qint64 m_samplesDone = 0;
    qint64 m_lastConversionHost = 0;
    bool m_hasConversion = false;
    bool m_hung = false;

private:
    enum class Step { Idle, Command, WriteScratch, WriteScratchCrc, ReadScratch, Chip, Ones };
    void finishWrite();

    Layout m_layout;
    bool m_busyEnabled = true;
    Step m_step = Step::Idle;
    int m_crcSent = 0;
    SendQueue m_readBack;
    uint8_t m_sent = 0xFF;
    ChipTrace m_trace;
};

} // namespace emu
} // namespace onewire
