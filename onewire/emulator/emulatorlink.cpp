/*
 * Passes the link operations on to a shared emulated bus, answering -1 or false when there is
 * none. Ending the session, by close() or by destruction, puts the line back to its normal level
 * and then runs the close callback.
 */
#include "onewire/emulator/emulatorlink.h"

#include "onewire/emulator/bus.h"

namespace onewire {

EmulatorLink::EmulatorLink(std::shared_ptr<emu::Bus> bus, std::function<void()> onClose)
    : m_bus(std::move(bus))
    , m_onClose(std::move(onClose))
{
}

EmulatorLink::~EmulatorLink()
{
    close();
}

bool EmulatorLink::setup()
{
    return m_bus && m_bus->adapterFault() != emu::Bus::AdapterFault::NotReady;
}

int EmulatorLink::reset()
{
    return m_bus ? m_bus->reset() : -1;
}

int EmulatorLink::touchBit(int bit)
{
    return m_bus ? m_bus->touchBit(bit) : -1;
}

int EmulatorLink::touchByte(uint8_t byte)
{
    return m_bus ? m_bus->touchByte(byte) : -1;
}

bool EmulatorLink::setLevel(Level level)
{
    if (!m_bus)
        return false;
    switch (level) {
    case Level::Normal:
        m_bus->normalLevel();
        break;
    case Level::StrongPullupNow:
        m_bus->startStrongPullup();
        break;
    case Level::StrongPullupAfterByte:
        m_bus->armStrongPullup();
        break;
    }
    return true;
}

void EmulatorLink::close()
{
    if (m_bus)
        m_bus->normalLevel();
    if (m_onClose) {
        // Taken out and cleared before the call, so a second close(), such as the destructor's
        // after an explicit one, finds no callback to run.
        auto onClose = std::move(m_onClose);
        m_onClose = nullptr;
        onClose();
    }
}

} // namespace onewire
