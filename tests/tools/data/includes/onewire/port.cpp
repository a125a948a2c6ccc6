#include "onewire/port.h"
#include "onewire/emulator/bus.h"
#include "foundation/core/crc.cpp"
#include "devices/tabletdevice.h"
