/*
 * Checks the registry that turns a ROM into a device object: the first ROM entry is the family
 * code, and the creator registered under it builds the device, live through create or from a
 * memory image through createFromData. The registry is one shared instance, so tests that add
 * creators first open a RegistryScope, which empties it and puts the former entries back when it
 * ends. Counting creators show which one was reached, and a null answer means no device was made.
 */
#include "tests/support/fakelogger.h"

#include "devices/registertabletdevicefactory.h"
#include "devices/tabletdevicefactory.h"

#include <QtTest>

#include <memory>

namespace {

// A driver class as the registration template sees it: two static creators.
struct CountingDriver
{
    // The length is tested before the first entry is read, as at(0) on an empty vector asserts.
    // The counter goes up before either test, so a refused call still counts as forwarded.
    static TabletDevice *create(const QVector<short> &rom, TabletSession *session)
    {
        ++creates;
        if (rom.size() != 8 || rom.at(0) != 0x21)
            return nullptr;
        return new FakeLogger(rom, session);
    }
    // The swap hands over the caller's bytes without copying them. An image under 4 bytes is
    // refused before the swap, so the caller keeps it.
    static TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image)
    {
        ++fromData;
        if (image.size() < 4)
            return nullptr;
        auto *device = new FakeLogger(rom, nullptr);
        device->image.swap(image);
        return device;
    }
    inline static int creates = 0;
    inline static int fromData = 0;
};

} // namespace

// Slots run in the order declared. builtInFamilies opens no RegistryScope because it needs the
// program's real entries; coming last, it would also notice entries an earlier test left behind.
class TestTabletDeviceFactory : public QObject
{
    Q_OBJECT

private slots:
    void unknownFamiliesAnswerNull();
    void wrongRomLength();
    void dispatchByFamily();
    void duplicateKeepsTheFirst();
    void registrationTemplateForwards();
    void registryIsRestored();
    void builtInFamilies();
};

void TestTabletDeviceFactory::unknownFamiliesAnswerNull()
{
    RegistryScope scope;
    TabletDeviceFactory &f = TabletDeviceFactory::instance();
    QVERIFY(f.families().isEmpty());
    QVector<uchar> image(8192, 0);
    for (int family : {0x21, 0x41, 0x53, 0x81, 0x01, 0x00, 0xFF}) {
        QVector<short> rom = romFromHex("00 12 34 56 78 9A 00 43");
        rom[0] = static_cast<short>(family);
        QVERIFY(f.create(rom, nullptr) == nullptr);
        QVERIFY(f.createFromData(rom, image) == nullptr);
    }
    // One image serves all the refused calls, so a refusal that took it over would show here.
    QCOMPARE(image.size(), 8192);
}

void TestTabletDeviceFactory::wrongRomLength()
{
    RegistryScope scope;
    FakeCreator creator;
    TabletDeviceFactory &f = TabletDeviceFactory::instance();
    // With a creator present for 0x21, a null below can come only from the length, not from an
    // unknown family.
    f.addFactory(0x21, &creator);
    QVector<uchar> image(16, 0);
    const QVector<short> seven = romFromHex("21 12 34 56 78 9A 00");
    // Each ignoreMessage covers one message and fails the test if it never comes, so it is
    // repeated before every call. createFromData is expected to log the same text as create.
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDeviceFactory::create: rom.size() != 8;");
    QVERIFY(f.create(seven, nullptr) == nullptr);
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDeviceFactory::create: rom.size() != 8;");
    QVERIFY(f.createFromData(seven, image) == nullptr);
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDeviceFactory::create: rom.size() != 8;");
    QVERIFY(f.create(QVector<short>(), nullptr) == nullptr);
    QCOMPARE(creator.creates, 0);
    QCOMPARE(creator.fromData, 0);
}

// The 0x121 case relies on 0x21 being registered here: cut to a byte, 0x121 would become 0x21 and
// reach ds21 instead of answering null.
void TestTabletDeviceFactory::dispatchByFamily()
{
    RegistryScope scope;
    FakeCreator ds21, ds41;
    TabletDeviceFactory &f = TabletDeviceFactory::instance();
    f.addFactory(0x21, &ds21);
    f.addFactory(0x41, &ds41);
    QCOMPARE(f.families(), (QList<int>{0x21, 0x41}));
    QVERIFY(f.factory(0x21) == &ds21);
    QVERIFY(f.factory(0x53) == nullptr);

    std::unique_ptr<TabletDevice> a(f.create(romFromHex("41 01 02 03 04 05 06 07"), nullptr));
    QVERIFY(a);
    QCOMPARE(ds41.creates, 1);
    QCOMPARE(ds21.creates, 0);

    QVector<uchar> image{1, 2, 3, 4, 5};
    std::unique_ptr<TabletDevice> b(f.createFromData(romFromHex("21 12 34 56 78 9A 00 43"), image));
    QVERIFY(b);
    QCOMPARE(ds21.fromData, 1);
    QCOMPARE(b->rawData(), (QVector<uchar>{1, 2, 3, 4, 5}));
    QVERIFY(image.isEmpty()); // taken over

    // The adapter's ID chip has no creator: silent null.
    QVERIFY(f.create(romFromHex("81 00 00 00 00 00 00 00"), nullptr) == nullptr);
    // An entry with bits above the byte keys as itself (no creator under 0x121).
    QVERIFY(f.create(QVector<short>{0x121, 0, 0, 0, 0, 0, 0, 0}, nullptr) == nullptr);
}

void TestTabletDeviceFactory::duplicateKeepsTheFirst()
{
    RegistryScope scope;
    FakeCreator first, second;
    TabletDeviceFactory &f = TabletDeviceFactory::instance();
    f.addFactory(0x21, &first);
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: TabletDeviceFactory::addFactory: familyID already exists;");
    f.addFactory(0x21, &second);
    QVERIFY(f.factory(0x21) == &first);
    // Creating a device shows that dispatch, and not just the lookup, still uses the first
    // creator.
    std::unique_ptr<TabletDevice> d(f.create(romFromHex("21 12 34 56 78 9A 00 43"), nullptr));
    QCOMPARE(first.creates, 1);
    QCOMPARE(second.creates, 0);
}

void TestTabletDeviceFactory::registrationTemplateForwards()
{
    RegistryScope scope;
    TabletDeviceFactory &f = TabletDeviceFactory::instance();
    // Constructing the object is what registers it; no addFactory call is needed.
    RegisterTabletDeviceFactory<CountingDriver> creator(0x21, f);
    QVERIFY(f.factory(0x21) == &creator);

    // The counters are static and outlive a test, so they are reset before counting.
    CountingDriver::creates = CountingDriver::fromData = 0;
    std::unique_ptr<TabletDevice> d(f.create(romFromHex("21 12 34 56 78 9A 00 43"), nullptr));
    QVERIFY(d);
    QCOMPARE(CountingDriver::creates, 1);
    // Two bytes are below the driver's minimum of 4: the null comes from the driver itself, and
    // the counter at 1 proves the call got there.
    QVector<uchar> shortImage{1, 2};
    QVERIFY(f.createFromData(romFromHex("21 12 34 56 78 9A 00 43"), shortImage) == nullptr);
    QCOMPARE(CountingDriver::fromData, 1);

    // The one-argument form registers with the program's registry.
    RegisterTabletDeviceFactory<CountingDriver> other(0x42);
    QVERIFY(f.factory(0x42) == &other);
}

void TestTabletDeviceFactory::registryIsRestored()
{
    TabletDeviceFactory &f = TabletDeviceFactory::instance();
    // Taken before the scope opens, as the list to compare with afterwards.
    const QList<int> builtIn = f.families();
    FakeCreator creator;
    {
        RegistryScope scope;
        f.addFactory(0x21, &creator);
        f.addFactory(0x99, &creator);
        QCOMPARE(f.families(), (QList<int>{0x21, 0x99}));
    }
    QCOMPARE(f.families(), builtIn);
    QVERIFY(f.factory(0x99) == nullptr);
}

void TestTabletDeviceFactory::builtInFamilies()
{
    // Every driver built into the program is registered, although this test refers to no
    // driver: a registration the linker could drop from the static library fails here.
    QList<int> expected;
#if __has_include("devices/ds1921/tabletdevice_ds1921.h")
    expected << 0x21;
#endif
#if __has_include("devices/ds1922/tabletdevice_ds1922.h")
    expected << 0x41;
#endif
#if __has_include("devices/ds1925/tabletdevice_ds1925.h")
    expected << 0x53;
#endif
    // If no driver header were found, an empty expectation would match an empty registry and the
    // test would pass without checking anything.
    QVERIFY(!expected.isEmpty());
    // The list comparison includes order, so the expected codes are added in ascending order.
    QCOMPARE(TabletDeviceFactory::instance().families(), expected);

    // Only the three logger families have built-in drivers; the adapter's ID chip none.
    const QList<int> families = TabletDeviceFactory::instance().families();
    for (int family : families)
        QVERIFY2(family == 0x21 || family == 0x41 || family == 0x53, qPrintable(QString::number(family, 16)));
    QVERIFY(!families.contains(0x81));
    QVERIFY(!families.contains(0x01));
}

QTEST_GUILESS_MAIN(TestTabletDeviceFactory)
#include "tst_tabletdevicefactory.moc"
