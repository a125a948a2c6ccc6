/*
 * Dispatches on the first ROM entry to a registered creator, which builds the object. Null
 * therefore means a ROM of the wrong length, an unknown family or a creator that returned null
 * itself. The first instance() call fills the map, and lookups leave it unchanged.
 */
#include "devices/tabletdevicefactory.h"

#include "devices/tabletdevice.h"

#include <QDebug>

TabletDeviceFactory::Factory::~Factory() = default;

TabletDeviceFactory::TabletDeviceFactory()
{
    // The creators register with *this directly: calling instance() from here would
    // re-enter the initialisation of the registry itself.
    registerBuiltinDrivers(*this);
}

TabletDeviceFactory &TabletDeviceFactory::instance()
{
    // Built on the first call; C++11 makes concurrent first calls wait for the constructor, but
    // later map changes have no lock.
    static TabletDeviceFactory registry;
    return registry;
}

void TabletDeviceFactory::addFactory(int familyId, Factory *factory)
{
    if (m_factories.contains(familyId)) {
        qWarning("Warning: TabletDeviceFactory::addFactory: familyID already exists;");
        return;
    }
    // Only the pointer is stored, so the creator must outlive its entry.
    m_factories.insert(familyId, factory);
}

TabletDevice *TabletDeviceFactory::create(const QVector<short> &rom, TabletSession *session) const
{
    // Checked before at(0), which needs a non-empty vector.
    if (rom.size() != 8) {
        qWarning("Warning: TabletDeviceFactory::create: rom.size() != 8;");
        return nullptr;
    }
    Factory *f = factory(rom.at(0));
    return f ? f->create(rom, session) : nullptr;
}

TabletDevice *TabletDeviceFactory::createFromData(const QVector<short> &rom,
                                                  QVector<uchar> &image) const
{
    if (rom.size() != 8) {
        qWarning("Warning: TabletDeviceFactory::create: rom.size() != 8;");
        return nullptr;
    }
    Factory *f = factory(rom.at(0));
    return f ? f->createFromData(rom, image) : nullptr;
}

TabletDeviceFactory::Factory *TabletDeviceFactory::factory(int familyId) const
{
    // Unlike operator[], value() inserts no entry for an unknown family.
    return m_factories.value(familyId, nullptr);
}

QList<int> TabletDeviceFactory::families() const
{
    // QMap keeps its keys sorted, so families come in ascending order.
    return m_factories.keys();
}

QMap<int, TabletDeviceFactory::Factory *> TabletDeviceFactory::takeRegistryForTesting()
{
    QMap<int, Factory *> taken;
    taken.swap(m_factories);
    return taken;
}

void TabletDeviceFactory::restoreRegistryForTesting(const QMap<int, Factory *> &registry)
{
    // Replaces rather than merges: families added since the take are dropped, their creators not
    // deleted.
    m_factories = registry;
}
