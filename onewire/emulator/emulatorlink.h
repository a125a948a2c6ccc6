#pragma once

#include "onewire/link.h"

#include <functional>
#include <memory>

namespace onewire {

namespace emu {
class Bus;
}

// A link to an emulated bus: the search and the verify of a ROM run slot by slot, as the
// emulated line carries them.
class EmulatorLink : public Link
{
public:
    // onClose runs once when the session ends (the port saves the chips' state there).
    explicit EmulatorLink(std::shared_ptr<emu::Bus> bus, std::function<void()> onClose = {});
    ~EmulatorLink() override;

    bool setup() override;
    int reset() override;
    int touchBit(int bit) override;
    int touchByte(uint8_t byte) override;
    bool setLevel(Level level) override;
    void close() override;

    const std::shared_ptr<emu::Bus> &bus() const { return m_bus; }

private:
    std::shared_ptr<emu::Bus> m_bus;
    std::function<void()> m_onClose;
};

} // namespace onewire
