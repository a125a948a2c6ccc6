#include "onewire/emulator/chipregistry.h"
#include "onewire/emulator/device.h"

namespace onewire {
namespace emu {

// Every chip the bus description file can name. Listed here, not registered by static
// initialisers, so that the linker keeps them all.
void registerBuiltinChips(ChipRegistry &registry)
{
    registry.add(QStringLiteral("ROM"), &RomDevice::create);
    registry.add(QStringLiteral("ID"), &RomDevice::createIdChip);
}

} // namespace emu
} // namespace onewire
