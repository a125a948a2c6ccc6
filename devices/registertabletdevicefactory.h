#pragma once

#include "devices/tabletdevicefactory.h"

// The creator of one driver class: forwards to its static create and createFromData.
// Construct it as a function-local static inside registerBuiltinDrivers(), passing the
// registry handed in there (calling TabletDeviceFactory::instance() from inside that
// function would re-enter the registry's own initialisation).
template <class Driver>
class RegisterTabletDeviceFactory : public TabletDeviceFactory::Factory
{
public:
    RegisterTabletDeviceFactory(int familyId, TabletDeviceFactory &registry)
    {
        registry.addFactory(familyId, this);
    }
    explicit RegisterTabletDeviceFactory(int familyId)
        : RegisterTabletDeviceFactory(familyId, TabletDeviceFactory::instance())
    {
    }
    ~RegisterTabletDeviceFactory() override {}

    TabletDevice *create(const QVector<short> &rom, TabletSession *session) override
    {
        return Driver::create(rom, session);
    }
    TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image) override
    {
        return Driver::createFromData(rom, image);
    }
};
