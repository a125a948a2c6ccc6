#pragma once

// Helpers the emulated logger chip tests and the chip benchmark share: byte strings, the
// function layer driven without a bus, CRC and register reads, the virtual clock of each test
// function, and the chips the bus description file's makers build from saved and hand-written
// descriptions.

#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "onewire/emulator/chipregistry.h"
#include "onewire/emulator/device.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace chiptest {

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(static_cast<char>(b));
    return out;
}

inline QByteArray ones(int n)
{
    return QByteArray(n, '\xFF');
}

inline uint8_t at(const QByteArray &a, int i)
{
    return static_cast<uint8_t>(a.at(i));
}

// The complemented CRC-16 a page ends with, computed here over the bytes it covers.
inline QByteArray expectedCrc(const QByteArray &covered)
{
    const uint16_t c = crc::crc16Arc(reinterpret_cast<const uint8_t *>(covered.constData()),
                                     static_cast<size_t>(covered.size()));
    return bytes({~c & 0xFF, (~c >> 8) & 0xFF});
}

// One exchange with the function layer: the master's bytes (0xFF where it reads) in, the
// line's bytes out.
template <typename Chip>
QByteArray exchange(Chip &chip, const QByteArray &master)
{
    chip.functionBegin();
    QByteArray line;
    for (char c : master) {
        const uint8_t l = static_cast<uint8_t>(c) & chip.functionTx();
        chip.functionRx(l);
        line.append(static_cast<char>(l));
    }
    chip.functionReset();
    return line;
}

template <typename Chip>
uint32_t u24(Chip &chip, int address)
{
    return chip.peek(address) | (chip.peek(address + 1) << 8) | (uint32_t(chip.peek(address + 2)) << 16);
}

template <typename Chip>
bool traceHas(const Chip &chip, const QString &text)
{
    for (const QString &line : chip.trace())
        if (line.contains(text))
            return true;
    return false;
}

// The BCD chips' clock reading of its fields: milliseconds from 2000-01-01 00:00:00.
inline qint64 bcdReading(const QDateTime &fields)
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(fields);
}

// The virtual clock of a chip test: install() in init() sets it to its start and makes it the
// program's clock, uninstall() in cleanup() gives the program its clock back.
class TestClock : public vl::VirtualClock
{
public:
    explicit TestClock(qint64 start)
        : vl::VirtualClock(start)
        , m_start(start)
    {
    }
    void install()
    {
        setMSecsSinceEpoch(m_start);
        m_scope = std::make_unique<vl::ClockScope>(this);
    }
    void uninstall() { m_scope.reset(); }

private:
    qint64 m_start;
    std::unique_ptr<vl::ClockScope> m_scope;
};

// The chip's saved state with its ROM: a description the bus file would hold.
template <typename Chip>
QJsonObject saved(const Chip &chip)
{
    QJsonObject description = chip.saveState();
    description.insert(QStringLiteral("rom"), onewire::emu::romText(chip.rom()));
    return description;
}

// The chip the bus description file's maker builds from description; null, with *error set,
// when the maker refuses it or builds another kind of chip.
template <typename Chip>
std::shared_ptr<Chip> made(const QJsonObject &description, QString *error)
{
    const std::shared_ptr<onewire::emu::Device> device = onewire::emu::ChipRegistry::instance().create(description,
                                                                                                       error);
    std::shared_ptr<Chip> chip = std::dynamic_pointer_cast<Chip>(device);
    if (device && !chip)
        *error = QStringLiteral("the maker built another kind of chip");
    return chip;
}

// A hand-written description: the model and the chip clock's fields as an ISO date-time.
inline QJsonObject handWritten(const QString &model, const QString &time)
{
    return QJsonObject{{QStringLiteral("model"), model},
                       {QStringLiteral("clock"), QJsonObject{{QStringLiteral("time"), time}}}};
}

// The description with keys of its "mission" object set.
inline QJsonObject withMission(QJsonObject description, const QJsonObject &keys)
{
    QJsonObject mission = description.value(QStringLiteral("mission")).toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it)
        mission.insert(it.key(), it.value());
    description.insert(QStringLiteral("mission"), mission);
    return description;
}

// The chip saved and made again has the same memory and samples: nothing is replayed.
template <typename Chip>
bool sameWhenRemade(Chip &chip, int memorySize)
{
    QString error;
    const std::shared_ptr<Chip> again = made<Chip>(saved(chip), &error);
    return again && again->missionSamples() == chip.missionSamples()
           && again->memory(0, memorySize) == chip.memory(0, memorySize);
}

} // namespace chiptest
