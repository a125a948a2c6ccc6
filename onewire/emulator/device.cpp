/*
 * Lets devices add notes to the bus trace and converts ROM codes between text and eight bytes,
 * computing the CRC byte where the text leaves it out.
 */
#include "onewire/emulator/device.h"

#include "foundation/core/crc.h"
#include "onewire/emulator/bus.h"

namespace onewire {
namespace emu {

void Device::traceNote(const QString &text) const
{
    if (m_bus)
        m_bus->addTrace({TraceEvent::Kind::Note, 0, 0, 0, text});
}

void Device::traceAssumed(const QString &text) const
{
    if (m_bus)
        m_bus->addTrace({TraceEvent::Kind::Assumed, 0, 0, 0, text});
}

Rom withCrc(Rom rom)
{
    rom[7] = crc::crc8Maxim(rom.data(), 7);
    return rom;
}

bool parseRom(const QString &text, Rom *rom)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.size() != 14 && digits.size() != 16)
        return false;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        // Checked digit by digit because toUInt() would also take a sign, as in +5.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    Rom parsed{};
    for (int i = 0; i < digits.size() / 2; ++i) {
        bool ok = false;
        const uint value = digits.mid(i * 2, 2).toUInt(&ok, 16);
        if (!ok || value > 0xFF)
            return false;
        parsed[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    }
    // Sixteen digits keep the CRC byte they give, matching or not.
    if (digits.size() == 14)
        parsed = withCrc(parsed);
    // The target is written only after the whole text has passed; a null pointer makes this a mere
    // syntax check.
    if (rom)
        *rom = parsed;
    return true;
}

QString romText(const Rom &rom)
{
    QString text;
    for (uint8_t byte : rom)
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace emu
} // namespace onewire
