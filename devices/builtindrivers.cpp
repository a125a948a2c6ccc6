#include "devices/ds1921/tabletdevice_ds1921.h"
#include "devices/registertabletdevicefactory.h"
#include "devices/tabletdevicefactory.h"

// One function-local static creator per driver family, for example:
//     static RegisterTabletDeviceFactory<TabletDevice_DS1921> ds1921(0x21, registry);
void registerBuiltinDrivers(TabletDeviceFactory &registry)
{
    static RegisterTabletDeviceFactory<TabletDevice_DS1921> ds1921(0x21, registry);
}
