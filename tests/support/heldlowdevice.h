#pragma once

#include "onewire/emulator/device.h"

namespace testbus {

// A device that answers every reset with a presence pulse and then holds the line low (a
// damaged part, a wet probe): every slot reads 0, so every bit of a search is a branch
// (0,0) and the ROM it ends with is made of the branches taken. It sits on the emulated bus,
// so every link and both emulated bridges meet it. Held low from the first slot after the
// reset, the Search ROM byte comes back as 00 too; held low only after the ROM command (a part
// that takes the command and then keeps pulling), the bridge sees its command go out whole
// and only the search's bits are 0. A part with a bad contact holds it low only now and then:
// holdEvery() chooses the passes (a pass runs from one reset to the next); in the others it
// gives its presence and leaves the line alone.
class HeldLowDevice : public onewire::emu::Device
{
public:
    enum class From { EverySlot, AfterRomCommand };

    explicit HeldLowDevice(From from = From::EverySlot)
        : m_from(from)
    {
    }

    // From the next reset on, the line is held low in the passes whose reset is the n-th one
    // from now (counting from 1) where n % period == phase % period; period 1 (the default):
    // in every pass.
    void holdEvery(int period, int phase)
    {
        m_period = period < 1 ? 1 : period;
        m_phase = ((phase % m_period) + m_period) % m_period;
        m_resets = 0;
    }

    // What the line reads of it: nothing but 0s.
    onewire::emu::Rom rom() const override { return onewire::emu::Rom{}; }
    bool reset() override
    {
        m_slotsSinceReset = 0;
        ++m_resets;
        m_holding = m_resets % m_period == m_phase;
        return true;
    }
    int driveBit(int masterBit) override
    {
        Q_UNUSED(masterBit);
        const bool commandSlot = m_slotsSinceReset++ < 8;
        if (!m_holding)
            return 1;
        return m_from == From::AfterRomCommand && commandSlot ? 1 : 0;
    }
    void slotDone(int line) override { Q_UNUSED(line); }
    QString model() const override { return QStringLiteral("HELD LOW"); }

private:
    From m_from;
    long long m_slotsSinceReset = 0;
    long long m_resets = 0;
    int m_period = 1;
    int m_phase = 0;
    bool m_holding = true;
};

} // namespace testbus
