#include "devices/ds1921/tabletdevice_ds1921.h"
#include "devices/ds1922/tabletdevice_ds1922.h"
#include "devices/ds1925/tabletdevice_ds1925.h"
#include "devices/registertabletdevicefactory.h"
#include "devices/tabletdevicefactory.h"

// One function-local static creator per driver family, for example:
//     static RegisterTabletDeviceFactory<TabletDevice_DS1921> ds1921(0x21, registry);
void registerBuiltinDrivers(TabletDeviceFactory &registry)
{
    static RegisterTabletDeviceFactory<TabletDevice_DS1921> ds1921(0x21, registry);
    static RegisterTabletDeviceFactory<TabletDevice_DS1922> ds1922(0x41, registry);
    static RegisterTabletDeviceFactory<TabletDevice_DS1925> ds1925(0x53, registry);
}
