#include "onewire/emulator/chipregistry.h"
#include "onewire/emulator/device.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"

namespace onewire {
namespace emu {

// Every chip the bus description file can name. Listed here, not registered by static
// initialisers, so that the linker keeps them all.
void registerBuiltinChips(ChipRegistry &registry)
{
    registry.add(QStringLiteral("ROM"), &RomDevice::create);
    registry.add(QStringLiteral("ID"), &RomDevice::createIdChip);
    registry.add(QStringLiteral("DS1921G"), &Ds1921Chip::create);
    registry.add(QStringLiteral("DS1921H"), &Ds1921Chip::create);
    registry.add(QStringLiteral("DS1921Z"), &Ds1921Chip::create);
    registry.add(QStringLiteral("DS1922L"), &Ds1922Chip::create);
    registry.add(QStringLiteral("DS1922T"), &Ds1922Chip::create);
    registry.add(QStringLiteral("DS1922E"), &Ds1922Chip::create);
    registry.add(QStringLiteral("DS1922F"), &Ds1922Chip::create);
    registry.add(QStringLiteral("DS1923"), &Ds1922Chip::create);
    registry.add(QStringLiteral("DS1925L"), &Ds1925Chip::create);
}

} // namespace emu
} // namespace onewire
