#pragma once

#include "devices/tabletdevice.h"
#include "devices/tabletdevicefactory.h"

// A logger that implements only what every implementation must, for tests of the base
// class, the factory and the scan.
class FakeLogger : public TabletDevice
{
public:
    FakeLogger(const QVector<short> &rom, TabletSession *session)
        : TabletDevice(rom, session)
    {
        ++alive;
    }
    ~FakeLogger() override { --alive; }

    const QVector<uchar> &rawData() const override { return image; }
    QString familyName() const override { return QStringLiteral("Fake"); }
    QString modelName() const override { return QStringLiteral("FAKE"); }
    QDateTime deviceTime() const override { return QDateTime(); }
    QDateTime clockSetting() const override { return QDateTime(); }
    // Reports success but stores nothing; clockSetting() stays invalid.
    bool setClockSetting(const QDateTime &) override { return true; }
    QString missionStateText() const override { return QString(); }
    bool isMissionRunning() const override { return false; }
    bool startMission() override { return false; }
    bool stopMission() override { return false; }
    QDateTime missionStart() const override { return QDateTime(); }
    QDateTime missionEnd() const override { return QDateTime(); }

    QVector<uchar> image;
    // One count for the whole program, never reset here, so compare it with its value at the start
    // of a test.
    inline static int alive = 0;
};

// Creates FakeLoggers for the families it is registered under; counts its calls.
class FakeCreator : public TabletDeviceFactory::Factory
{
public:
    TabletDevice *create(const QVector<short> &rom, TabletSession *session) override
    {
        ++creates;
        // The caller receives ownership; the creator keeps no pointer.
        return new FakeLogger(rom, session);
    }
    TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image) override
    {
        ++fromData;
        auto *device = new FakeLogger(rom, nullptr);
        // The new logger's image is empty, so the swap moves the data without a copy and leaves
        // the caller's vector empty.
        device->image.swap(image);
        return device;
    }
    int creates = 0;
    int fromData = 0;
};

// Replaces the factory's registry for the scope and puts the original back after.
class RegistryScope
{
public:
    RegistryScope()
        : m_saved(TabletDeviceFactory::instance().takeRegistryForTesting())
    {
    }
    ~RegistryScope() { TabletDeviceFactory::instance().restoreRegistryForTesting(m_saved); }
    RegistryScope(const RegistryScope &) = delete;
    RegistryScope &operator=(const RegistryScope &) = delete;

private:
    // Plain pointers: the scope deletes no creator, neither saved ones nor those registered
    // meanwhile.
    QMap<int, TabletDeviceFactory::Factory *> m_saved;
};

inline QVector<short> romFromHex(const char *hex)
{
    QVector<short> rom;
    // Repeated spaces give empty parts, which are skipped. "21 0F" becomes 33 and 15; a part that
    // is not hex becomes 0, and the length is not checked.
    for (const QByteArray &part : QByteArray(hex).split(' ')) {
        if (!part.isEmpty())
            rom.append(static_cast<short>(part.toInt(nullptr, 16)));
    }
    return rom;
}
