#pragma once

#include "onewire/emulator/device.h"

namespace testbus {

// A device that answers every reset with a presence pulse and then holds the line low (a
// damaged part, a wet probe): every slot reads 0, so every bit of a search is a branch
// (0,0) and the ROM it ends with is made of the branches taken. It sits on the emulated bus,
// so every link and both emulated bridges meet it. Held low from the first slot after the
// reset, the Search ROM byte comes back as 00 too; held low only after the ROM command (a part
// that takes the command and then keeps pulling), the bridge sees its command go out whole
// and only the search's bits are 0.
class HeldLowDevice : public onewire::emu::Device
{
public:
    enum class From { EverySlot, AfterRomCommand };

    explicit HeldLowDevice(From from = From::EverySlot)
        : m_from(from)
    {
    }

    // What the line reads of it: nothing but 0s.
    onewire::emu::Rom rom() const override { return onewire::emu::Rom{}; }
    bool reset() override
    {
        m_slotsSinceReset = 0;
        return true;
    }
    int driveBit(int masterBit) override
    {
        Q_UNUSED(masterBit);
        const bool commandSlot = m_slotsSinceReset++ < 8;
        return m_from == From::AfterRomCommand && commandSlot ? 1 : 0;
    }
    void slotDone(int line) override { Q_UNUSED(line); }
    QString model() const override { return QStringLiteral("HELD LOW"); }

private:
    From m_from;
    long long m_slotsSinceReset = 0;
};

} // namespace testbus
