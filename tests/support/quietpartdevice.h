#pragma once

#include "onewire/emulator/device.h"

namespace testbus {

// A damaged part that answers every reset with a presence pulse and then never answers the
// ROM search to its end: from bit quietFrom of a Search ROM on it reads 1 in every slot (the
// bit and its complement both 1: nobody answered), before that bit it answers along its own
// ROM as a sound device does. Quiet from bit 0 it reads 1 in every slot there is, so beside
// sound devices it changes nothing the line carries and the search finds them as without
// it; alone on the line, every pass ends with nobody answering, though the reset saw a
// presence pulse. Outside a search it only listens.
class QuietPartDevice : public onewire::emu::Device
{
public:
    explicit QuietPartDevice(const onewire::emu::Rom &rom, int quietFrom = 0)
        : m_rom(rom)
        , m_quietFrom(quietFrom)
    {
    }

    onewire::emu::Rom rom() const override { return m_rom; }
    bool reset() override
    {
        m_slot = 0;
        m_command = 0;
        m_following = true;
        return true;
    }
    int driveBit(int masterBit) override
    {
        Q_UNUSED(masterBit);
        if (m_slot < 8 || m_command != 0xF0 || !m_following)
            return 1;
        const int bit = (m_slot - 8) / 3;
        if (bit >= 64 || bit >= m_quietFrom)
            return 1;
        const int own = (m_rom[size_t(bit / 8)] >> (bit % 8)) & 1;
        switch ((m_slot - 8) % 3) {
        case 0:
            return own;
        case 1:
            return own ^ 1;
        default:
            return 1;
        }
    }
    void slotDone(int line) override
    {
        if (m_slot < 8) {
            m_command |= line << m_slot;
        } else if ((m_slot - 8) % 3 == 2 && m_following) {
            // The branch the master took: off its own ROM the part drops out of the pass.
            const int bit = (m_slot - 8) / 3;
            if (bit < 64 && line != ((m_rom[size_t(bit / 8)] >> (bit % 8)) & 1))
                m_following = false;
        }
        ++m_slot;
    }
    QString model() const override { return QStringLiteral("QUIET PART"); }

private:
    onewire::emu::Rom m_rom;
    int m_quietFrom;
    long long m_slot = 0;
    int m_command = 0;
    bool m_following = true;
};

} // namespace testbus
