#pragma once

#include <QMap>
#include <QVector>
#include <QtGlobal>

class TabletDevice;
class TabletSession;

// The registry that turns a ROM code into the logger object of its family (key: entry 0).
// The built-in drivers are registered by registerBuiltinDrivers() when the registry is first
// used, so no driver depends on a static initialiser that the linker may drop.
class TabletDeviceFactory
{
public:
    // A family's creators. Not owned by the registry.
    class Factory
    {
    public:
        virtual ~Factory();
        // Object for a logger on the bus, or null.
        virtual TabletDevice *create(const QVector<short> &rom, TabletSession *session) = 0;
        // Object from a stored memory image (may take the image's contents over), or null.
        virtual TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image) = 0;
    };

    static TabletDeviceFactory &instance();

    TabletDeviceFactory(const TabletDeviceFactory &) = delete;
    TabletDeviceFactory &operator=(const TabletDeviceFactory &) = delete;

    // A family already present keeps its first creator.
    void addFactory(int familyId, Factory *factory);
    // The caller owns the object.
    TabletDevice *create(const QVector<short> &rom, TabletSession *session) const;
    TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image) const;

    // The creator registered for a family, or null.
    Factory *factory(int familyId) const;
    QList<int> families() const;

    // Tests: take the current registry out (leaving it empty) and put it back later.
    QMap<int, Factory *> takeRegistryForTesting();
    void restoreRegistryForTesting(const QMap<int, Factory *> &registry);

private:
    TabletDeviceFactory();

    QMap<int, Factory *> m_factories;
};

// Registers the creators of the drivers built into the program with registry; called once,
// by TabletDeviceFactory::instance(). Each driver adds one line to it (builtindrivers.cpp).
void registerBuiltinDrivers(TabletDeviceFactory &registry);
