#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/fakelogger.h"
#include "tests/support/heldlowdevice.h"
#include "tests/support/quietpartdevice.h"
#include "tests/support/warningcapture.h"

#include "devices/tabletsession.h"
#include "foundation/core/clock.h"

#include <QtTest>

using namespace testbus;
using onewire::emu::Bus;
using testbridge::Bridge;

Q_DECLARE_METATYPE(Bridge)
Q_DECLARE_METATYPE(QVector<onewire::emu::Rom>)

namespace {

const quint64 kIdSerial = 0x0000A1B2C3D4ULL;
const Rom kIdChip = makeRom(0x81, kIdSerial);
const Rom kIdChip01 = makeRom(0x01, 0x00000012ABCDULL);

std::vector<Rom> romsOf(const TabletSession &s)
{
    std::vector<Rom> roms;
    for (TabletDevice *d : s.devices) {
        Rom r{};
        for (int i = 0; i < 8; ++i)
            r[static_cast<size_t>(i)] = static_cast<uint8_t>(d->rom.at(i));
        roms.push_back(r);
    }
    return roms;
}

QString reversedHex(const Rom &rom)
{
    QString text;
    for (int i = 7; i >= 0; --i)
        text += QStringLiteral("%1").arg(rom[static_cast<size_t>(i)], 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

// The adapter's ID chip, which makes the next reset after a search found it see no
// presence, once armed: a glitch in the middle of an enumeration.
class GlitchingIdChip : public onewire::emu::RomDevice
{
public:
    explicit GlitchingIdChip(const Rom &rom) : RomDevice(rom, QStringLiteral("ID")) {}
    void functionBegin() override
    {
        if (armed && bus()) {
            armed = false;
            bus()->failPresence(1);
        }
    }
    bool armed = false;
};

// Four thermometers (family 0x28, no logger: the search finds them before any ID chip), the
// ID chip and fifteen loggers.
QVector<Rom> thermometersFirst()
{
    QVector<Rom> roms;
    for (quint64 serial = 1; serial <= 4; ++serial)
        roms << makeRom(0x28, serial * 0x0A0B0C);
    return roms + idChipAndLoggers(kIdSerial, 15);
}

QVector<Rom> inSearchOrder(QVector<Rom> roms)
{
    std::sort(roms.begin(), roms.end(), searchesBefore);
    return roms;
}

QStringList bridgeTrace(const testbridge::BridgePort &port)
{
    if (port.ds2480b())
        return port.ds2480b()->trace();
    if (port.ds2490())
        return port.ds2490()->trace();
    return QStringList();
}

void clearBridgeTrace(const testbridge::BridgePort &port)
{
    if (port.ds2480b())
        port.ds2480b()->clearTrace();
    if (port.ds2490())
        port.ds2490()->clearTrace();
}

// What a link's search hands out, step by step: the ROM of each step (from 0) and whether
// it is the last. A test changes it between scans; every step is counted.
struct SearchScript
{
    std::function<Rom(int step)> rom;
    int length = -1; // -1: never the last
    int steps = 0;
    // So that a search that never ends on its own, as on a link gone wrong, still lets a scan
    // without a bound of its own end, and the test fail rather than hang.
    static constexpr int kStepsAtMost = 5000;
};

// A link whose search answers from a script, whatever the line would say.
class ScriptedSearchLink : public onewire::Link
{
public:
    explicit ScriptedSearchLink(std::shared_ptr<SearchScript> script)
        : m_script(std::move(script))
    {
    }
    bool setup() override { return true; }
    int reset() override { return 1; }
    int touchBit(int) override { return 1; }
    int touchByte(uint8_t) override { return 0xFF; }
    bool setLevel(Level) override { return true; }
    SearchStep searchStep(SearchState &state) override
    {
        if (state.lastDevice)
            return SearchStep::NoneLeft;
        m_step = state.fresh() ? 0 : m_step + 1;
        const int done = ++m_script->steps;
        state.rom = m_script->rom(m_step);
        state.lastDiscrepancy = 1;
        state.lastDevice = m_step + 1 == m_script->length || done >= SearchScript::kStepsAtMost;
        if (state.lastDevice)
            state.lastDiscrepancy = 0;
        return SearchStep::Found;
    }

private:
    std::shared_ptr<SearchScript> m_script;
    int m_step = 0;
};

} // namespace

class TestTabletSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void adapterStates_data();
    void adapterStates();
    void adapterUnpluggedDuringSession();
    void silentBusKeepsTheList();
    void idChipOnly();
    void loggersWithoutIdChip();
    void foundOnceInSearchOrder();
    void arrivalsAndDepartures();
    void arrivalAfterMarkAllSeen();
    void damagedRomIsSkipped();
    void brokenSearchKeepsTheList_data();
    void brokenSearchKeepsTheList();
    void presenceLostMidEnumerationKeepsTheList();
    void brokenSearchStatesWhatItMet_data();
    void brokenSearchStatesWhatItMet();
    void searchThatNeverEnds_data();
    void searchThatNeverEnds();
    void misreadBranchKeepsTheList_data();
    void misreadBranchKeepsTheList();
    void loggersLeavingTogether_data();
    void loggersLeavingTogether();
    void verifyThatFailsKeepsTheList_data();
    void verifyThatFailsKeepsTheList();
    void verifyOnlyWhatTheSearchMissed_data();
    void verifyOnlyWhatTheSearchMissed();
    void branchMissedInEveryPass_data();
    void branchMissedInEveryPass();
    void heldLowNowAndThen_data();
    void heldLowNowAndThen();
    void firstPassWhoseDeviceLeft_data();
    void firstPassWhoseDeviceLeft();
    void runOfBrokenScansOutlastsTheState_data();
    void runOfBrokenScansOutlastsTheState();
    void lookups();
    void endSessionTwiceAndStaleHandles();

private:
    std::unique_ptr<BusScope> m_bus;
    std::unique_ptr<RegistryScope> m_registry;
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_clockScope;
    FakeCreator m_creator;

    std::shared_ptr<Bus> bus() const { return m_bus->bus; }
};

void TestTabletSession::init()
{
    m_clock = std::make_unique<vl::VirtualClock>();
    m_clockScope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_bus = std::make_unique<BusScope>();
    m_registry = std::make_unique<RegistryScope>();
    m_creator = FakeCreator();
    TabletDeviceFactory::instance().addFactory(0x21, &m_creator);
    TabletDeviceFactory::instance().addFactory(0x41, &m_creator);
    FakeLogger::alive = 0;
}

void TestTabletSession::cleanup()
{
    QCOMPARE(FakeLogger::alive, 0); // every object the sessions made is gone
    m_registry.reset();
    m_bus.reset();
    m_clockScope.reset();
    m_clock.reset();
}

// Each fault is met by a scan that has to open the session; the list it held is emptied.
void TestTabletSession::adapterStates_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("state");
    QTest::newRow("no adapter port") << 0 << 0;
    QTest::newRow("session cannot open") << 1 << 0;
    QTest::newRow("adapter not ready") << 2 << 0;
    QTest::newRow("adapter ok") << 3 << 3;
}

void TestTabletSession::adapterStates()
{
    QFETCH(int, fault);
    QFETCH(int, state);
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x21, 1));
    bus()->addRomDevice(makeRom(0x41, 2));

    TabletSession s;
    QCOMPARE(s.handle, 0);
    QCOMPARE(s.adapterState, 0);
    QVERIFY(s.scan());
    QCOMPARE(s.adapterState, 3);
    QVERIFY(s.handle > 0);
    QCOMPARE(s.devices.size(), 2);
    QVERIFY(!s.scan()); // nothing changed

    s.endSession();
    QCOMPARE(s.handle, 0);
    switch (fault) {
    case 0: onewire::installLinkFactory(nullptr); break;
    case 1: bus()->setAdapterFault(Bus::AdapterFault::NoSession); break;
    case 2: bus()->setAdapterFault(Bus::AdapterFault::NotReady); break;
    default: break;
    }
    const bool changed = s.scan();
    QCOMPARE(s.adapterState, state);
    QVERIFY(s.lastScanToldAdapterState());
    if (state == 0) {
        QVERIFY(changed);
        QVERIFY(s.devices.isEmpty());
        QCOMPARE(s.currentIndex, -1);
        QVERIFY(s.handle <= 0);
        QVERIFY(s.adapterIdText().isNull());
        QVERIFY(!s.scan()); // empty already: nothing changes
        QCOMPARE(s.adapterState, 0);
    } else {
        QVERIFY(!changed);
        QCOMPARE(s.devices.size(), 2);
        QCOMPARE(s.adapterIdText(), reversedHex(kIdChip));
    }
}

void TestTabletSession::adapterUnpluggedDuringSession()
{
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x21, 1));
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 1);

    // The port goes away under an open session: its handle is stale now.
    onewire::installLinkFactory(nullptr);
    QVERIFY(!s.scan());
    QCOMPARE(s.adapterState, 1);
    QCOMPARE(s.handle, 0);
    QCOMPARE(s.devices.size(), 1);
    QVERIFY(s.scan());
    QCOMPARE(s.adapterState, 0);
    QVERIFY(s.devices.isEmpty());
}

void TestTabletSession::silentBusKeepsTheList()
{
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x21, 1));
    bus()->addRomDevice(makeRom(0x21, 2));
    TabletSession s;
    QVERIFY(s.scan());
    TabletDevice *first = s.nextDevice();
    QVERIFY(first);
    const QVector<TabletDevice *> before = s.devices;

    bus()->setSilent(true);
    QVERIFY(!s.scan());
    QCOMPARE(s.adapterState, 1);
    QCOMPARE(s.handle, 0);
    QCOMPARE(s.devices, before);
    QCOMPARE(s.currentIndex, 0);

    bus()->setSilent(false);
    QVERIFY(!s.scan()); // reopened; the same loggers answer
    QCOMPARE(s.adapterState, 3);
    QVERIFY(s.handle > 0);
    QCOMPARE(s.devices, before);
    QCOMPARE(m_creator.creates, 2);
}

void TestTabletSession::idChipOnly()
{
    bus()->addRomDevice(kIdChip01);
    TabletSession s;
    QVERIFY(!s.scan());
    QCOMPARE(s.adapterState, 3);
    QVERIFY(s.devices.isEmpty());
    QCOMPARE(s.adapterRom, toEntries(kIdChip01));
    QCOMPARE(s.adapterIdText(), reversedHex(kIdChip01));
    QCOMPARE(s.adapterIdText().size(), 16);
    QCOMPARE(s.adapterIdText().right(2), QStringLiteral("01"));
}

void TestTabletSession::loggersWithoutIdChip()
{
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x21, 1));
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 1);
    QCOMPARE(s.adapterIdText().size(), 16);

    QVERIFY(bus()->detach(bus()->find(kIdChip).get()));
    QVERIFY(s.scan());
    QCOMPARE(s.adapterState, 2);
    QVERIFY(s.devices.isEmpty());
    QVERIFY(s.adapterIdText().isNull());
    QCOMPARE(s.adapterRom, toEntries(kIdChip)); // never cleared

    // Answers true even with an empty list.
    QVERIFY(s.scan());
    QCOMPARE(s.adapterState, 2);
    QCOMPARE(m_creator.creates, 1);
}

void TestTabletSession::foundOnceInSearchOrder()
{
    std::vector<Rom> loggers = {makeRom(0x41, 0x00000000000FULL), makeRom(0x21, 0x0000000000F0ULL),
                            makeRom(0x21, 0x000000000001ULL), makeRom(0x41, 0x800000000000ULL),
                            makeRom(0x21, 0x123456789ABCULL), makeRom(0x21, 0x000000000000ULL)};
    for (const Rom &r : loggers)
        bus()->addRomDevice(r);
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x10, 7)); // a foreign device without a creator

    TabletSession s;
    QVERIFY(s.scan());
    std::sort(loggers.begin(), loggers.end(), searchesBefore);
    QCOMPARE(romsOf(s), loggers);
    QCOMPARE(m_creator.creates, int(loggers.size()));
    for (TabletDevice *d : s.devices) {
        QVERIFY(d->session == &s);
        QVERIFY(TabletDevice::romIsValid(d->rom));
    }

    QVERIFY(!s.scan());
    QCOMPARE(romsOf(s), loggers);
    QCOMPARE(m_creator.creates, int(loggers.size()));
}

void TestTabletSession::arrivalsAndDepartures()
{
    const Rom a = makeRom(0x21, 1), b = makeRom(0x21, 2), c = makeRom(0x41, 3);
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(a);
    bus()->addRomDevice(b);
    bus()->addRomDevice(c);
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 3);
    QCOMPARE(s.currentIndex, -1);
    QVector<TabletDevice *> handed;
    while (TabletDevice *d = s.nextDevice())
        handed.append(d);
    QCOMPARE(handed, s.devices);
    QCOMPARE(s.currentIndex, 2);

    // The first object leaves: deleted, and the queue position follows it.
    const Rom leaving = romsOf(s).front();
    TabletDevice *second = s.devices.at(1);
    QVERIFY(bus()->detach(bus()->find(leaving).get()));
    QVERIFY(s.scan());
    QCOMPARE(FakeLogger::alive, 2);
    QCOMPARE(s.devices.size(), 2);
    QCOMPARE(s.devices.first(), second);
    QCOMPARE(s.currentIndex, 1);
    QVERIFY(s.nextDevice() == nullptr);
    QCOMPARE(s.indexOfRom(toEntries(leaving)), -1);

    // It comes back: a new object at the end, handed out once.
    bus()->addRomDevice(leaving);
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 3);
    QCOMPARE(s.indexOfRom(toEntries(leaving)), 2);
    TabletDevice *again = s.nextDevice();
    QVERIFY(again);
    QCOMPARE(again->rom, toEntries(leaving));
    QVERIFY(s.nextDevice() == nullptr);

    // The last handed-out object leaves while an earlier one stays.
    QVERIFY(bus()->detach(bus()->find(leaving).get()));
    QVERIFY(s.scan());
    QCOMPARE(s.currentIndex, 1);
    QVERIFY(s.nextDevice() == nullptr);

    s.clearDevices();
    QCOMPARE(s.currentIndex, -1);
    QCOMPARE(FakeLogger::alive, 0);
}

void TestTabletSession::arrivalAfterMarkAllSeen()
{
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x21, 1));
    bus()->addRomDevice(makeRom(0x21, 2));
    TabletSession s;
    QVERIFY(s.scan());
    s.markAllSeen();
    QCOMPARE(s.currentIndex, 1);
    QVERIFY(s.nextDevice() == nullptr);

    const Rom late = makeRom(0x41, 9);
    bus()->addRomDevice(late);
    QVERIFY(s.scan());
    TabletDevice *d = s.nextDevice();
    QVERIFY(d);
    QCOMPARE(d->rom, toEntries(late));
    QVERIFY(s.nextDevice() == nullptr);
    QVERIFY(!s.scan());
    QVERIFY(s.nextDevice() == nullptr);

    // An empty list marks nothing.
    s.clearDevices();
    s.markAllSeen();
    QCOMPARE(s.currentIndex, -1);
}

void TestTabletSession::damagedRomIsSkipped()
{
    const Rom a = makeRom(0x21, 0x111111), b = makeRom(0x21, 0x222222);
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(a);
    bus()->addRomDevice(b);
    TabletSession s;
    QVERIFY(s.scan());
    TabletDevice *objectB = s.devices.at(s.indexOfRom(toEntries(b)));

    TabletDevice *objectA = s.devices.at(s.indexOfRom(toEntries(a)));

    // One search sends a's serial with a flipped bit: the code fails its CRC and is not
    // listed, but the verify along a's own ROM finds a on the line, so its object stays.
    QVERIFY(bus()->damageRom(a, 3, 0x10, 1));
    QVERIFY(!s.scan());
    QCOMPARE(s.devices.size(), 2);
    QCOMPARE(s.devices.at(s.indexOfRom(toEntries(a))), objectA);
    QCOMPARE(s.devices.at(s.indexOfRom(toEntries(b))), objectB);
    QCOMPARE(s.adapterState, 3);
    QCOMPARE(m_creator.creates, 2);

    QVERIFY(!s.scan());
    QCOMPARE(s.devices.size(), 2);
    QCOMPARE(m_creator.creates, 2);

    // Sent damaged in every pass, the verify's own included, a cannot be told on the line:
    // its object goes, and comes back anew with the next good search.
    QVERIFY(bus()->damageRom(a, 3, 0x10, -1));
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 1);
    QCOMPARE(s.devices.first(), objectB);
    QVERIFY(bus()->damageRom(a, 3, 0x10, 0));
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 2);
    QCOMPARE(s.indexOfRom(toEntries(a)), 1);
    QCOMPARE(m_creator.creates, 3);
}

void TestTabletSession::brokenSearchKeepsTheList_data()
{
    QTest::addColumn<int>("afterSlots");
    QTest::addColumn<int>("how");
    // One search is 64 triplets of 3 slots.
    QTest::newRow("second search, no answer") << 192 + 20 << int(Bus::SearchFailure::NoAnswer);
    QTest::newRow("third search, no answer") << 2 * 192 + 150 << int(Bus::SearchFailure::NoAnswer);
    QTest::newRow("second search, link error") << 192 + 1 << int(Bus::SearchFailure::LinkError);
    QTest::newRow("last search, link error") << 3 * 192 + 100 << int(Bus::SearchFailure::LinkError);
}

void TestTabletSession::brokenSearchKeepsTheList()
{
    QFETCH(int, afterSlots);
    QFETCH(int, how);
    const Rom a = makeRom(0x21, 1), b = makeRom(0x21, 2), c = makeRom(0x41, 3), d = makeRom(0x41, 4);
    bus()->addRomDevice(kIdChip);
    for (const Rom &r : {a, b, c, d})
        bus()->addRomDevice(r);
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 4);
    QVERIFY(s.nextDevice());
    QVERIFY(s.nextDevice());
    const QVector<TabletDevice *> before = s.devices;

    // One logger has left, but the search breaks before the scan can know which.
    QVERIFY(bus()->detach(bus()->find(romsOf(s).back()).get()));
    bus()->failSearch(afterSlots, static_cast<Bus::SearchFailure>(how));
    QVERIFY(!s.scan());
    QCOMPARE(s.devices, before);
    QCOMPARE(s.currentIndex, 1);
    QCOMPARE(s.adapterState, 3);
    QCOMPARE(m_creator.creates, 4);
    QCOMPARE(FakeLogger::alive, 4);

    // The next complete search settles it: only the departed logger goes.
    QVERIFY(s.scan());
    QCOMPARE(s.devices, before.mid(0, 3));
    QCOMPARE(s.currentIndex, 1);
    QCOMPARE(m_creator.creates, 4);
    QVERIFY(s.nextDevice() == before.at(2));
}

void TestTabletSession::presenceLostMidEnumerationKeepsTheList()
{
    auto idChip = std::make_shared<GlitchingIdChip>(kIdChip);
    bus()->attach(idChip); // found first: 81 comes before the logger families
    for (quint64 serial : {1, 2, 3})
        bus()->addRomDevice(makeRom(0x21, serial));
    TabletSession s;
    QVERIFY(s.scan());
    QVERIFY(s.nextDevice());
    const QVector<TabletDevice *> before = s.devices;

    // The loggers are all there, but the reset of the second search sees no presence.
    idChip->armed = true;
    QVERIFY(!s.scan());
    QVERIFY(!idChip->armed);
    QCOMPARE(s.devices, before);
    QCOMPARE(s.currentIndex, 0);
    QCOMPARE(m_creator.creates, 3);

    QVERIFY(!s.scan());
    QCOMPARE(s.devices, before);
    QCOMPARE(m_creator.creates, 3);
}

// A search that breaks off keeps the list, and the adapter state says what it met: an ID chip
// met tells that the adapter is found; a search that broke off before it met one tells
// nothing. It met the adapter and devices that answer, though: the adapter found, or devices
// without an ID chip, told by an earlier scan still stand; no adapter and a silent bus do not,
// nor does the state before any scan. The state is then devices without an ID chip, all such
// a scan met, and it does not stand until a scan tells a state again. A thermometer of
// family 0x28 is found before any ID chip (01 and 81), so a search can break before it
// reaches the ID chip. A first step that fails after the reset saw a presence pulse is a search
// that broke off too, never a silent bus: the session stays open.
void TestTabletSession::brokenSearchStatesWhatItMet_data()
{
    QTest::addColumn<int>("before");    // 0 no scan, 1 adapter found, 2 a silent bus, 3 no adapter
    QTest::addColumn<int>("idChipNow"); // 0 gone, 1 the same, 2 another one (family 01)
    QTest::addColumn<int>("breakInSearch");
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("brokenScans"); // in a row
    QTest::addColumn<bool>("told");       // the broken scans told the adapter state
    QTest::addColumn<bool>("stands");     // the state after them is one a scan told
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("stateAfter"); // of the next, complete scan

    const int noAnswer = int(Bus::SearchFailure::NoAnswer), link = int(Bus::SearchFailure::LinkError);
    QTest::newRow("first scan, broken before the ID chip")
        << 0 << 1 << 2 << noAnswer << 1 << false << false << 2 << 3;
    QTest::newRow("first scan, broken after the ID chip")
        << 0 << 1 << 3 << noAnswer << 1 << true << true << 3 << 3;
    QTest::newRow("ID chip left, broken") << 1 << 0 << 2 << noAnswer << 1 << false << true << 3 << 2;
    QTest::newRow("ID chip left, broken late") << 1 << 0 << 3 << noAnswer << 1 << false << true << 3 << 2;
    QTest::newRow("other ID chip, broken after it") << 1 << 2 << 3 << noAnswer << 1 << true << true << 3 << 3;
    QTest::newRow("other ID chip, broken before it") << 1 << 2 << 2 << noAnswer << 1 << false << true << 3 << 3;
    QTest::newRow("first scan, the first step fails") << 0 << 1 << 1 << link << 1 << false << false << 2 << 3;
    QTest::newRow("the first step fails") << 1 << 1 << 1 << link << 1 << false << true << 3 << 3;
    QTest::newRow("first scan, then two more broken") << 0 << 1 << 2 << noAnswer << 3 << false << false << 2 << 3;
    QTest::newRow("adapter found, two broken") << 1 << 1 << 2 << noAnswer << 2 << false << true << 3 << 3;
    QTest::newRow("silent bus, broken before the ID chip")
        << 2 << 1 << 2 << noAnswer << 1 << false << false << 2 << 3;
    QTest::newRow("silent bus, broken twice") << 2 << 1 << 2 << noAnswer << 2 << false << false << 2 << 3;
    QTest::newRow("silent bus, broken three times") << 2 << 1 << 2 << noAnswer << 3 << false << false << 2 << 3;
    QTest::newRow("silent bus, the first step fails") << 2 << 1 << 1 << link << 1 << false << false << 2 << 3;
    QTest::newRow("silent bus, broken after the ID chip")
        << 2 << 1 << 3 << noAnswer << 1 << true << true << 3 << 3;
    QTest::newRow("silent bus, ID chip gone, broken") << 2 << 0 << 2 << noAnswer << 2 << false << false << 2 << 2;
    QTest::newRow("no adapter, broken before the ID chip")
        << 3 << 1 << 2 << noAnswer << 1 << false << false << 2 << 3;
    QTest::newRow("no adapter, the first step fails") << 3 << 1 << 1 << link << 1 << false << false << 2 << 3;
    QTest::newRow("no adapter, the first step fails three times")
        << 3 << 1 << 1 << link << 3 << false << false << 2 << 3;
}

void TestTabletSession::brokenSearchStatesWhatItMet()
{
    QFETCH(int, before);
    QFETCH(int, idChipNow);
    QFETCH(int, breakInSearch);
    QFETCH(int, how);
    QFETCH(int, brokenScans);
    QFETCH(bool, told);
    QFETCH(bool, stands);
    QFETCH(int, state);
    QFETCH(int, stateAfter);
    const Rom thermometer = makeRom(0x28, 7);
    const Rom a = makeRom(0x21, 1), b = makeRom(0x41, 2);
    QVERIFY(searchesBefore(thermometer, kIdChip01) && searchesBefore(kIdChip01, kIdChip));
    QVERIFY(searchesBefore(kIdChip, b) && searchesBefore(b, a));
    bus()->addRomDevice(thermometer);
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(a);
    bus()->addRomDevice(b);

    TabletSession s;
    QVERIFY(!s.adapterStateStands());
    if (before == 1) {
        QVERIFY(s.scan());
        QCOMPARE(s.adapterState, 3);
        QCOMPARE(s.adapterIdText(), reversedHex(kIdChip));
        QCOMPARE(s.devices.size(), 2);
        QVERIFY(s.nextDevice());
    } else if (before >= 2) {
        if (before == 2)
            bus()->setSilent(true);
        else
            bus()->setAdapterFault(Bus::AdapterFault::NoSession);
        QVERIFY(!s.scan());
        QCOMPARE(s.adapterState, before == 2 ? 1 : 0);
        QVERIFY(s.adapterStateStands());
        QCOMPARE(s.handle, 0);
        bus()->setSilent(false);
        bus()->setAdapterFault(Bus::AdapterFault::None);
    }
    if (idChipNow != 1)
        QVERIFY(bus()->detach(bus()->find(kIdChip).get()));
    if (idChipNow == 2)
        bus()->addRomDevice(kIdChip01);
    const QVector<TabletDevice *> devicesBefore = s.devices;
    const int currentBefore = s.currentIndex;
    const Rom idChip = idChipNow == 2 ? kIdChip01 : kIdChip;

    for (int scan = 1; scan <= brokenScans; ++scan) {
        bus()->failSearch((breakInSearch - 1) * 192 + 30, static_cast<Bus::SearchFailure>(how));
        QVERIFY(!s.scan());
        QCOMPARE(s.adapterState, state);
        QCOMPARE(s.lastScanToldAdapterState(), told);
        QCOMPARE(s.adapterStateStands(), stands);
        // Untold, the ID chip is the one the scan before found.
        QCOMPARE(s.adapterIdText(), state == 3 ? reversedHex(told ? idChip : kIdChip) : QString());
        QCOMPARE(s.devices, devicesBefore);
        QCOMPARE(s.currentIndex, currentBefore);
        QVERIFY(s.handle > 0);
    }

    s.scan();
    QVERIFY(s.lastScanToldAdapterState());
    QVERIFY(s.adapterStateStands());
    QCOMPARE(s.adapterState, stateAfter);
    QCOMPARE(s.adapterIdText(), stateAfter == 3 ? reversedHex(idChip) : QString());
    QCOMPARE(s.devices.size(), stateAfter == 3 ? 2 : 0);
}

// A link whose search goes round in a circle, or never comes to an end, ends the scan as a
// failed search, which keeps the list; the next good search finds the same objects.
void TestTabletSession::searchThatNeverEnds_data()
{
    QTest::addColumn<int>("cycle"); // ROMs handed out before they come again; 0: never
    QTest::addColumn<int>("stepsAtMost");
    QTest::newRow("the same ROM for ever") << 1 << 2;
    QTest::newRow("the same 20 ROMs over and over") << 20 << 21;
    QTest::newRow("new ROMs for ever") << 0 << 301;
}

void TestTabletSession::searchThatNeverEnds()
{
    QFETCH(int, cycle);
    QFETCH(int, stepsAtMost);
    // The ID chip, then loggers; beyond the two of the good search, devices without a driver.
    const auto romAt = [](int step) {
        if (step == 0)
            return kIdChip;
        return step <= 2 ? makeRom(0x21, quint64(step)) : makeRom(0x10, quint64(step));
    };
    auto script = std::make_shared<SearchScript>();
    script->rom = romAt;
    script->length = 3;
    onewire::installLinkFactory([script] { return std::make_unique<ScriptedSearchLink>(script); });

    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 2);
    QVERIFY(s.nextDevice());
    const QVector<TabletDevice *> before = s.devices;

    script->rom = [romAt, cycle](int step) { return romAt(cycle > 0 ? step % cycle : step); };
    script->length = -1;
    script->steps = 0;
    QVERIFY(!s.scan());
    QVERIFY2(script->steps <= stepsAtMost, qPrintable(QString::number(script->steps)));
    QCOMPARE(s.devices, before);
    QCOMPARE(s.currentIndex, 0);
    QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
    QVERIFY(s.handle > 0);

    script->rom = romAt;
    script->length = 3;
    QVERIFY(!s.scan());
    QCOMPARE(s.devices, before);
    QCOMPARE(m_creator.creates, 2);
}

// A search whose pass misreads a branch (the bit and its complement both 0, one of them read
// as 1) hides for that pass every device behind it, and still ends complete with sound ROMs:
// the emulated DS2480B losing the discrepancy flag of the bit where a pass branched last,
// the emulated DS2490 a bit of its map. Each device of the list that the search did not find,
// and the ID chip, is looked for along its own ROM before it is taken as gone: the list stays
// as it was (the same objects, none made anew, the queue where it stood) and so does the
// adapter found. With four thermometers first, the flag of bit 0 lost in the pass that finds
// the fourth ROM hides the ID chip and every logger. The same fault in every pass or answer,
// the verify's own included, changes nothing in a verify, nor does that logger's ROM misread
// in the DS2490's answer to its verify; a logger really taken off leaves at that poll.
void TestTabletSession::misreadBranchKeepsTheList_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QVector<Rom>>("roms");
    QTest::addColumn<QVector<int>>("passes"); // the passes (from 1) whose last discrepancy is misread
    QTest::addColumn<bool>("again");          // the same fault in every pass or answer from then on
    QTest::addColumn<bool>("takenOff");       // the last logger of the search order taken off too
    QTest::addColumn<bool>("verifyMisread");  // DS2490: the first ROM behind the branch misread in its verify
    QVector<int> fifteen, nineteen;
    for (int pass = 1; pass <= 15; ++pass)
        fifteen << pass;
    for (int pass = 1; pass <= 19; ++pass)
        nineteen << pass;
    const Bridge serial = Bridge::Ds2480b, usb = Bridge::Ds2490;
    QTest::newRow("DS2480B: ID chip and 15 loggers, each pass in turn")
        << serial << idChipAndLoggers(kIdSerial, 15) << fifteen << false << false << false;
    QTest::newRow("DS2480B: thermometers first, each pass in turn")
        << serial << thermometersFirst() << nineteen << false << false << false;
    QTest::newRow("DS2480B: the flag lost in every pass, the verify's included")
        << serial << thermometersFirst() << QVector<int>{4, 11} << true << false << false;
    QTest::newRow("DS2480B: a logger taken off too")
        << serial << thermometersFirst() << QVector<int>{6, 11, 15} << false << true << false;
    QTest::newRow("DS2480B: every pass, a logger taken off too")
        << serial << thermometersFirst() << QVector<int>{6, 11} << true << true << false;
    // The map follows the fifteenth ROM of the first answer; on a bus of 26 that ROM has a
    // discrepancy below its last one, from which the next command goes on.
    QTest::newRow("DS2490: the map after the fifteenth ROM")
        << usb << idChipAndLoggers(kIdSerial, 25) << QVector<int>{15} << false << false << false;
    QTest::newRow("DS2490: the bit lost in every answer, the verify's included")
        << usb << idChipAndLoggers(kIdSerial, 25) << QVector<int>{15} << true << false << false;
    QTest::newRow("DS2490: a logger taken off too")
        << usb << idChipAndLoggers(kIdSerial, 25) << QVector<int>{15} << false << true << false;
    QTest::newRow("DS2490: every answer, a logger taken off too")
        << usb << idChipAndLoggers(kIdSerial, 25) << QVector<int>{15} << true << true << false;
    QTest::newRow("DS2490: the hidden logger misread in the verify's answer")
        << usb << idChipAndLoggers(kIdSerial, 25) << QVector<int>{15} << false << false << true;
}

void TestTabletSession::misreadBranchKeepsTheList()
{
    QFETCH(Bridge, bridge);
    QFETCH(QVector<Rom>, roms);
    QFETCH(QVector<int>, passes);
    QFETCH(bool, again);
    QFETCH(bool, takenOff);
    QFETCH(bool, verifyMisread);
    const QVector<Rom> order = inSearchOrder(roms);
    for (const Rom &rom : roms)
        bus()->addRomDevice(rom);
    bus()->setTraceEnabled(false);
    const int loggers = int(std::count_if(roms.begin(), roms.end(), [](const Rom &r) { return r[0] == 0x21; }));
    testbridge::BridgePort port(bridge, bus());
    WarningCapture warnings;
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), loggers);
    QVERIFY(s.nextDevice());
    QVERIFY(s.nextDevice());

    for (int pass : passes) {
        const QByteArray where = QByteArray("pass ") + QByteArray::number(pass);
        const int bit = branchBit(order.at(pass - 1), order.at(pass));
        const Rom behind = order.at(pass); // the first ROM behind the misread branch
        QVector<TabletDevice *> expected = s.devices;
        const int currentBefore = s.currentIndex;
        const int createsBefore = m_creator.creates;
        const Rom last = order.last();
        if (takenOff) {
            QVERIFY(pass + 1 < order.size());
            expected.removeOne(s.devices.at(s.indexOfRom(toEntries(last))));
            QVERIFY(bus()->detach(bus()->find(last).get()));
        }
        clearBridgeTrace(port);
        if (port.ds2480b())
            port.ds2480b()->loseDiscrepancyFlag(bit, again ? 0 : pass);
        else
            port.ds2490()->loseMapBit(bit, again ? 0 : 1);
        if (verifyMisread)
            port.ds2490()->misreadRom(behind, 60, 1);

        QCOMPARE(s.scan(), takenOff);
        const QStringList trace = bridgeTrace(port);
        QVERIFY2(
            !trace
                 .filter(QRegularExpression(QStringLiteral("flag of bit %1 lost|bit %1 of the map lost").arg(bit)))
                 .isEmpty(),
            where.constData());
        if (verifyMisread)
            QVERIFY2(!trace.filter(QStringLiteral("(bit 60 flipped)")).isEmpty(), where.constData());
        QVERIFY2(s.devices == expected, where.constData());
        QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
        QVERIFY(s.lastScanToldAdapterState());
        QCOMPARE(s.adapterIdText(), reversedHex(kIdChip));
        QCOMPARE(m_creator.creates, createsBefore);
        if (!takenOff)
            QCOMPARE(s.currentIndex, currentBefore);

        if (port.ds2480b())
            port.ds2480b()->loseDiscrepancyFlag(bit, -1);
        else
            port.ds2490()->loseMapBit(bit, -1);
        if (takenOff) {
            bus()->addRomDevice(last);
            QVERIFY(s.scan());
            QCOMPARE(m_creator.creates, createsBefore + 1);
        }
        QVERIFY(!s.scan());
        QCOMPARE(s.devices.size(), loggers);
    }
    QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
}

// Two loggers that leave together while the bridge's search runs (right after the Search ROM
// of the pass that would find the first of them, or of the pass after it, when the first was
// found already): the pass then follows what is left of the line, which may take it past a
// branch of a logger that stayed. Every logger that stayed keeps its object; those that left
// go, at that poll or, when it broke off, at the next, and the adapter stays found.
void TestTabletSession::loggersLeavingTogether_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("position"); // of the first of the two, in the search order
    QTest::addColumn<bool>("atItsPass");
    // The bridge's own search ignores the path (the DS2480B takes 0 at every branch, the
    // DS2490 starts every command from the first ROM): two scans before the loggers leave
    // let the DS2480B link fall back to the slot-by-slot search, while the DS2490 link lists
    // these buses whole through it and never falls back. Its verify of every ROM but the
    // first would bring the bus's first ROM.
    QTest::addColumn<bool>("pathIgnored");
    for (Bridge bridge : {Bridge::Ds2490, Bridge::Ds2480b}) {
        for (bool pathIgnored : {false, true}) {
            for (int position = 1; position <= 14; ++position) {
                for (bool atItsPass : {true, false}) {
                    QTest::newRow(
                        qPrintable(testbridge::bridgeName(bridge)
                                   + QStringLiteral(": ROMs %1 and %2, %3%4")
                                         .arg(position)
                                         .arg(position + 1)
                                         .arg(atItsPass ? QStringLiteral("at the pass of the first")
                                                        : QStringLiteral("at the pass after it"))
                                         .arg(pathIgnored ? QStringLiteral(", the path ignored") : QString())))
                        << bridge << position << atItsPass << pathIgnored;
                }
            }
        }
    }
}

void TestTabletSession::loggersLeavingTogether()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, position);
    QFETCH(bool, atItsPass);
    QFETCH(bool, pathIgnored);
    const QVector<Rom> order = inSearchOrder(idChipAndLoggers(kIdSerial, 15));
    for (const Rom &rom : order)
        bus()->addRomDevice(rom);
    bus()->setTraceEnabled(false);
    testbridge::BridgePort port(bridge, bus());
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 15);
    if (pathIgnored) {
        if (port.ds2490())
            port.ds2490()->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk::StartPathIgnored);
        else
            port.ds2480b()->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk::PathIgnored);
        const QVector<TabletDevice *> before = s.devices;
        for (int scan = 0; scan < 2; ++scan) {
            s.scan();
            QCOMPARE(s.devices, before);
        }
    }
    QVector<TabletDevice *> stayed;
    QStringList stayedRoms; // the objects may be gone: their ROMs are kept here
    for (int k = 1; k < order.size(); ++k) {
        if (k != position && k != position + 1) {
            stayed << s.devices.at(s.indexOfRom(toEntries(order.at(k))));
            stayedRoms << reversedHex(order.at(k));
        }
    }
    // One Search ROM byte a pass: the pass that finds the ROM at k is the (k + 1)-th.
    for (int k = position; k <= position + 1; ++k)
        bus()->leaveAfterBytes(bus()->find(order.at(k)).get(), atItsPass ? position + 1 : position + 2);

    s.scan();
    QCOMPARE(bus()->devices().size(), size_t(order.size() - 2));
    for (int k = 0; k < stayed.size(); ++k)
        QVERIFY2(s.indexOf(stayed.at(k)) >= 0, qPrintable(stayedRoms.at(k)));
    QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
    s.scan();
    QCOMPARE(s.devices, stayed);
    QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
    QCOMPARE(m_creator.creates, 15);
}

// A verify that fails on the link tells nothing of the device it looked for: the scan keeps
// the list, as one whose search broke off, and says what it met (the ID chip found; without
// it, the adapter state told before stands). The next scan settles it.
void TestTabletSession::verifyThatFailsKeepsTheList_data()
{
    QTest::addColumn<bool>("idChip"); // the ID chip is the device missing, else a logger
    QTest::newRow("a logger missing") << false;
    QTest::newRow("the ID chip missing") << true;
}

void TestTabletSession::verifyThatFailsKeepsTheList()
{
    QFETCH(bool, idChip);
    const Rom a = makeRom(0x21, 1), b = makeRom(0x21, 2), c = makeRom(0x41, 3);
    for (const Rom &rom : {kIdChip, a, b, c})
        bus()->addRomDevice(rom);
    TabletSession s;
    QVERIFY(s.scan());
    const QVector<TabletDevice *> before = s.devices;
    QVERIFY(bus()->detach(bus()->find(idChip ? kIdChip : b).get()));
    // Three passes find the three devices left, one Search ROM byte each; the verify's is next.
    bus()->failByte(4);
    QVERIFY(!s.scan());
    QVERIFY(bus()->traceLines().contains(QStringLiteral("fault: link failed in a byte")));
    QCOMPARE(s.devices, before);
    QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
    QCOMPARE(s.lastScanToldAdapterState(), !idChip);
    QVERIFY(s.adapterStateStands());
    QVERIFY(s.handle > 0);

    QVERIFY(s.scan());
    QCOMPARE(s.adapterState, idChip ? int(TabletSession::NoIdChip) : int(TabletSession::AdapterFound));
    QCOMPARE(s.devices.size(), idChip ? 0 : 2);
}

// The verify costs nothing on a bus that stays as it was: a scan is one pass a device (the
// DS2490's in one SEARCH ACCESS), one reset each. A logger taken off costs one pass more, a
// reset; through a bridge, one pass of its own search along the ROM, whose "not there" is
// then taken again slot by slot, a second reset; and it leaves at that scan.
void TestTabletSession::verifyOnlyWhatTheSearchMissed_data()
{
    QTest::addColumn<Bridge>("bridge");
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490, Bridge::Ds2480b})
        QTest::newRow(qPrintable(testbridge::bridgeName(bridge))) << bridge;
}

void TestTabletSession::verifyOnlyWhatTheSearchMissed()
{
    QFETCH(Bridge, bridge);
    const QVector<Rom> order = inSearchOrder(idChipAndLoggers(kIdSerial, 12));
    for (const Rom &rom : order)
        bus()->addRomDevice(rom);
    testbridge::BridgePort port(bridge, bus());
    TabletSession s;
    QVERIFY(s.scan());
    const QString ownPass = port.ds2490() ? QStringLiteral("SEARCH_ACCESS")
                                          : QStringLiteral("search accelerator on");
    for (int scan = 0; scan < 2; ++scan) {
        bus()->resetTime();
        clearBridgeTrace(port);
        QVERIFY(!s.scan());
        QCOMPARE(bus()->time().resets, qint64(order.size()));
        QCOMPARE(bridgeTrace(port).filter(QStringLiteral("wanted 1 ")).size(), 0);
    }
    QVERIFY(bus()->detach(bus()->find(order.at(6)).get()));
    bus()->resetTime();
    clearBridgeTrace(port);
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 11);
    QCOMPARE(s.indexOfRom(toEntries(order.at(6))), -1);
    QCOMPARE(bus()->time().resets, qint64(order.size() + (bridge == Bridge::Direct ? 0 : 1)));
    if (port.ds2490()) {
        QCOMPARE(bridgeTrace(port).filter(ownPass).size(), 2);
        QCOMPARE(bridgeTrace(port).filter(QStringLiteral("wanted 1 ")).size(), 1);
    } else if (port.ds2480b()) {
        QCOMPARE(bridgeTrace(port).filter(ownPass).size(), order.size());
    }
}

// A bridge that misreads one branch in every pass (the emulated DS2480B loses its discrepancy
// flag, the emulated DS2490 the bit of its map): the loggers behind it are listed, and the
// verify keeps finding them. Each such find is the bridge's search missing the line, counted
// against it as its misfits are, so the link ends in the slot-by-slot search, which lists a
// logger put on behind that branch at the same time: within five polls, while the loggers
// listed stay at every poll and the adapter stays found. The fallback is logged once.
void TestTabletSession::branchMissedInEveryPass_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("pass"); // the pass (from 1) whose last discrepancy is misread
    // The DS2490's map follows the fifteenth ROM of its first answer (see misreadBranchKeepsTheList).
    for (int loggers : {22, 23})
        QTest::newRow(qPrintable(QStringLiteral("DS2490, %1 loggers").arg(loggers)))
            << Bridge::Ds2490 << loggers << 15;
    for (int pass : {2, 4, 8, 12})
        QTest::newRow(qPrintable(QStringLiteral("DS2480B, pass %1").arg(pass))) << Bridge::Ds2480b << 15 << pass;
}

void TestTabletSession::branchMissedInEveryPass()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, loggers);
    QFETCH(int, pass);
    const QVector<Rom> order = inSearchOrder(idChipAndLoggers(kIdSerial, loggers));
    const int bit = branchBit(order.at(pass - 1), order.at(pass));
    // The ROMs behind the branch: those after it that share the first ROM behind it up to it.
    QVector<Rom> behind;
    for (int k = pass; k < order.size() && branchBit(order.at(pass), order.at(k)) > bit; ++k)
        behind << order.at(k);
    QVERIFY2(behind.size() >= 2, "a branch with two ROMs behind it");
    const Rom newcomer = behind.last();
    for (const Rom &rom : order) {
        if (rom != newcomer)
            bus()->addRomDevice(rom);
    }
    bus()->setTraceEnabled(false);
    testbridge::BridgePort port(bridge, bus());
    WarningCapture warnings;
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), loggers - 1);
    const QVector<TabletDevice *> listed = s.devices;
    s.markAllSeen();

    if (port.ds2480b())
        port.ds2480b()->loseDiscrepancyFlag(bit, 0);
    else
        port.ds2490()->loseMapBit(bit, 0);
    bus()->addRomDevice(newcomer);
    int polls = 0;
    while (s.indexOfRom(toEntries(newcomer)) < 0 && polls < 8) {
        s.scan();
        ++polls;
        for (TabletDevice *device : listed)
            QVERIFY(s.indexOf(device) >= 0);
        QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
    }
    QVERIFY2(polls <= 5, qPrintable(QStringLiteral("listed after %1 polls").arg(polls)));
    QCOMPARE(s.devices.size(), loggers);
    QCOMPARE(s.nextDevice()->rom, toEntries(newcomer)); // handed out as a new arrival
    QCOMPARE(m_creator.creates, loggers);
    const QStringList trace = bridgeTrace(port);
    QVERIFY(
        !trace.filter(QRegularExpression(QStringLiteral("flag of bit %1 lost|bit %1 of the map lost").arg(bit)))
             .isEmpty());
    for (int poll = 0; poll < 3; ++poll) {
        QVERIFY(!s.scan());
        QCOMPARE(s.devices.size(), loggers);
    }
    QCOMPARE(warnings.warnings.size(), 1);
    QVERIFY2(warnings.warnings.first().contains(QStringLiteral("slot by slot")),
             qPrintable(warnings.warnings.first()));
}

// A part with a bad contact beside the loggers holds the line low in one pass of eight (each
// phase in turn; it gives its presence at every reset). A logger taken off leaves at that
// poll, whichever pass the part holds, the verify's own included: that pass "finds" the ROM
// asked for, every bit a branch, and is asked again. The loggers that stayed keep their
// objects at every poll, and the adapter stays found; so too through a bridge whose own
// search differs from our model of it (each of the emulated bridges' quirks), where held
// passes that break the search off keep the logger taken off until a search runs to its end
// (at the fourth poll at the latest).
void TestTabletSession::heldLowNowAndThen_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("quirk"); // the emulated bridge's SearchQuirk, from the first poll on
    using Usb = testbridge::Ds2490Emulator::SearchQuirk;
    using Serial = testbridge::Ds2480bEmulator::SearchQuirk;
    const QVector<QPair<Bridge, QVector<QPair<int, QString>>>> bridges{
        {Bridge::Direct, {{0, QString()}}},
        {Bridge::Ds2490,
         {{int(Usb::None), QString()},
          {int(Usb::StartPathIgnored), QStringLiteral(", the start path ignored")},
          {int(Usb::RomsRepeated), QStringLiteral(", ROMs repeated")},
          {int(Usb::MapMissing), QStringLiteral(", the map missing")}}},
        {Bridge::Ds2480b,
         {{int(Serial::None), QString()},
          {int(Serial::PathIgnored), QStringLiteral(", the path ignored")},
          {int(Serial::RomsRepeated), QStringLiteral(", ROMs repeated")}}}};
    for (const auto &bridge : bridges) {
        for (const auto &quirk : bridge.second) {
            for (int phase = 0; phase < 8; ++phase)
                QTest::newRow(qPrintable(QStringLiteral("%1, phase %2%3")
                                             .arg(testbridge::bridgeName(bridge.first))
                                             .arg(phase)
                                             .arg(quirk.second)))
                    << bridge.first << phase << quirk.first;
        }
    }
}

void TestTabletSession::heldLowNowAndThen()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, phase);
    QFETCH(int, quirk);
    const QVector<Rom> order = inSearchOrder(idChipAndLoggers(kIdSerial, 6));
    for (const Rom &rom : order)
        bus()->addRomDevice(rom);
    auto part = std::make_shared<HeldLowDevice>(HeldLowDevice::From::AfterRomCommand);
    part->holdEvery(1 << 30, 0); // not yet
    bus()->attach(part);
    bus()->setTraceEnabled(false);
    testbridge::BridgePort port(bridge, bus());
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 6);
    if (port.ds2490())
        port.ds2490()->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk(quirk));
    if (port.ds2480b())
        port.ds2480b()->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk(quirk));
    const Rom gone = order.at(3);
    QVector<TabletDevice *> stayed = s.devices;
    stayed.removeOne(s.devices.at(s.indexOfRom(toEntries(gone))));
    QVERIFY(bus()->detach(bus()->find(gone).get()));
    part->holdEvery(8, phase);
    for (int poll = 0; poll < 4; ++poll) {
        const QByteArray where = QByteArray("poll ") + QByteArray::number(poll + 1);
        s.scan();
        // Through a quirk a held pass may break the search itself off (the DS2490's first ROM
        // read as all 0s, or a pass along a ROM held low): such a scan keeps the list, and the
        // logger taken off leaves at the next one that runs to its end.
        QVector<TabletDevice *> listed = s.devices;
        const int goneAt = s.indexOfRom(toEntries(gone));
        if (quirk != 0 && goneAt >= 0)
            listed.remove(goneAt);
        QVERIFY2(listed == stayed, where.constData());
        QVERIFY2(s.adapterState == int(TabletSession::AdapterFound), where.constData());
    }
    QCOMPARE(s.devices, stayed);
    QCOMPARE(m_creator.creates, 6);
}

// The device a first pass follows leaves while the pass runs, after the reset saw every
// device's presence (a slot of the pass, its Search ROM byte included, after which it goes):
// the pass may then meet a bit that nobody answers, and TMFirst answers 0 as on a line
// without devices. The devices that stayed gave their presence: the scan is one that broke
// off, never a silent line (the session stays open, the list and the adapter state as a
// broken scan leaves them). A device that was alone on the line leaves it silent indeed: so
// the scan says, at that poll or at the next at the latest.
void TestTabletSession::firstPassWhoseDeviceLeft_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QVector<Rom>>("roms");
    const QVector<Rom> loggersOnly{makeRom(0x21, 0x0102), makeRom(0x21, 0x0304), makeRom(0x41, 0x0506),
                                   makeRom(0x21, 0x0807)};
    const QVector<Rom> thermometerFirst{makeRom(0x28, 0x0A0B0C), kIdChip, makeRom(0x21, 0x0102),
                                        makeRom(0x21, 0x0304), makeRom(0x41, 0x0506)};
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490, Bridge::Ds2480b}) {
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "loggers without an ID chip")))
            << bridge << loggersOnly;
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "a thermometer first, the ID chip and loggers")))
            << bridge << thermometerFirst;
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "the ID chip first")))
            << bridge << idChipAndLoggers(kIdSerial, 3);
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "a logger alone")))
            << bridge << QVector<Rom>{makeRom(0x21, 0x0102)};
    }
}

void TestTabletSession::firstPassWhoseDeviceLeft()
{
    QFETCH(Bridge, bridge);
    QFETCH(QVector<Rom>, roms);
    const QVector<Rom> order = inSearchOrder(roms);
    for (const Rom &rom : roms)
        bus()->addRomDevice(rom);
    bus()->setTraceEnabled(false);
    testbridge::BridgePort port(bridge, bus());
    TabletSession s;
    s.scan();
    const int stateBefore = s.adapterState;
    QCOMPARE(stateBefore,
             order.contains(kIdChip) ? int(TabletSession::AdapterFound) : int(TabletSession::NoIdChip));
    const QVector<TabletDevice *> before = s.devices;
    const bool alone = order.size() == 1;
    const bool idChipLeaves = order.first() == kIdChip;
    int brokenOff = 0; // the timings after which the scan broke off: most, where TMFirst found nobody
    // A pass is its Search ROM byte and 64 triplets: 200 slots.
    for (int slot = 1; slot <= 200; ++slot) {
        const QByteArray where = QByteArray("after slot ") + QByteArray::number(slot);
        const std::shared_ptr<onewire::emu::Device> leaving = bus()->find(order.first());
        bus()->leaveAfterSlots(leaving.get(), slot);
        s.scan();
        QVERIFY2(!bus()->find(order.first()), where.constData());
        if (alone) {
            if (s.adapterState != TabletSession::BusSilent)
                s.scan();
            QVERIFY2(s.adapterState == TabletSession::BusSilent, where.constData());
        } else {
            QVERIFY2(s.adapterState != TabletSession::BusSilent, where.constData());
            QVERIFY2(s.handle > 0, where.constData());
            if (!s.lastScanToldAdapterState())
                ++brokenOff;
            // The ID chip that leaves takes the adapter state and its loggers' objects with
            // it, once a scan bears out that it is gone.
            if (!idChipLeaves) {
                QVERIFY2(s.devices == before, where.constData());
                QCOMPARE(s.adapterState, stateBefore);
            }
        }
        bus()->attach(leaving);
        s.scan();
        QCOMPARE(s.adapterState, stateBefore);
        QCOMPARE(s.devices.size(), before.size());
        if (!idChipLeaves)
            QVERIFY2(s.devices == before, where.constData());
    }
    // Most timings leave the first step with nobody to follow, though devices answered.
    if (!alone)
        QVERIFY2(brokenOff > 100, qPrintable(QString::number(brokenOff)));
}

// The ID chip and every logger taken off, and a part left on the line that gives its presence
// and never answers the search: every first step finds nobody although the reset sees a
// presence pulse, and every scan breaks off. The adapter found stands over the first two of
// them in a row, not over the third or any after it; a scan that tells a state (a complete
// one, or one broken off after it met the ID chip) starts the run again. The list stays
// through them all, the same objects, so nothing is handed out again. The ID chip and the
// loggers put back, the part beside them, the next scan lists them as they were and the
// adapter found stands, poll after poll.
//
// plan, one letter a scan: q the ID chip and loggers off, g them back, m them back and the
// search broken after the ID chip. stands: S the adapter found stands, N it does not.
void TestTabletSession::runOfBrokenScansOutlastsTheState_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("quietFrom"); // the part's first search bit nobody answers
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("stands");
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490, Bridge::Ds2480b}) {
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "a part that reads 1 in every slot")))
            << bridge << 0 << "qqqqqq"
            << "SSNNNN";
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "a part quiet from bit 40 of the search")))
            << bridge << 40 << "qqqqq"
            << "SSNNN";
    }
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490}) {
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "one good scan in the run")))
            << bridge << 0 << "qqgqqqq"
            << "SSSSSNN";
    }
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2480b}) {
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "a broken scan that met the ID chip")))
            << bridge << 0 << "qqmqqq"
            << "SSSSSN";
    }
    QTest::newRow(
        qPrintable(testbridge::rowName(Bridge::Direct, "given up, then a broken scan that met the ID chip")))
        << Bridge::Direct << 0 << "qqqmqqq"
        << "SSNSSSN";
}

void TestTabletSession::runOfBrokenScansOutlastsTheState()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, quietFrom);
    QFETCH(QString, plan);
    QFETCH(QString, stands);
    QCOMPARE(plan.size(), stands.size());
    const QVector<Rom> sound = idChipAndLoggers(kIdSerial, 15);
    for (const Rom &rom : sound)
        bus()->addRomDevice(rom);
    bus()->setTraceEnabled(false);
    testbridge::BridgePort port(bridge, bus());
    TabletSession s;
    QVERIFY(s.scan());
    QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
    QCOMPARE(s.devices.size(), 15);
    QVERIFY(s.nextDevice());
    QVERIFY(s.nextDevice());
    const QVector<TabletDevice *> listed = s.devices;
    const int current = s.currentIndex;

    std::vector<std::shared_ptr<onewire::emu::Device>> takenOff;
    const auto takeOff = [&] {
        for (const Rom &rom : sound) {
            const std::shared_ptr<onewire::emu::Device> device = bus()->find(rom);
            QVERIFY(device);
            takenOff.push_back(device);
            QVERIFY(bus()->detach(device.get()));
        }
    };
    const auto putBack = [&] {
        for (const auto &device : takenOff)
            bus()->attach(device);
        takenOff.clear();
    };
    const auto part = std::make_shared<QuietPartDevice>(makeRom(0x28, 0x0A0B0C), quietFrom);
    bus()->attach(part);

    for (int scan = 0; scan < plan.size(); ++scan) {
        const QByteArray where = QByteArray("scan ") + QByteArray::number(scan + 1);
        const QChar what = plan.at(scan);
        if (what == QLatin1Char('q') && takenOff.empty())
            takeOff();
        else if (what != QLatin1Char('q'))
            putBack();
        if (what == QLatin1Char('m'))
            bus()->failSearch(192 + 30, Bus::SearchFailure::NoAnswer); // the ID chip comes first
        QVERIFY2(!s.scan(), where.constData());
        QVERIFY2(s.handle > 0, where.constData());
        QCOMPARE(s.lastScanToldAdapterState(), what != QLatin1Char('q'));
        if (stands.at(scan) == QLatin1Char('S')) {
            QVERIFY2(s.adapterStateStands(), where.constData());
            QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
            QCOMPARE(s.adapterIdText(), reversedHex(kIdChip));
        } else {
            QVERIFY2(!s.adapterStateStands(), where.constData());
            QCOMPARE(s.adapterState, int(TabletSession::NoIdChip));
            QVERIFY(s.adapterIdText().isEmpty());
        }
        QVERIFY2(s.devices == listed, where.constData());
        QCOMPARE(s.currentIndex, current);
        QCOMPARE(m_creator.creates, 15);
        QCOMPARE(FakeLogger::alive, 15);
    }

    // Back on the line: the same objects, and the adapter found stands at every poll. A part
    // quiet from bit 0 stays beside them, and the search runs to its end past it; one that
    // follows the search some bits first would take every pass along its own ROM and break
    // it, so it is taken off.
    putBack();
    if (quietFrom > 0)
        QVERIFY(bus()->detach(part.get()));
    for (int poll = 1; poll <= 8; ++poll) {
        const QByteArray where = QByteArray("back, poll ") + QByteArray::number(poll);
        QVERIFY2(!s.scan(), where.constData());
        QVERIFY2(s.lastScanToldAdapterState(), where.constData());
        QVERIFY2(s.adapterStateStands(), where.constData());
        QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
        QCOMPARE(s.adapterIdText(), reversedHex(kIdChip));
        QVERIFY2(s.devices == listed, where.constData());
        QCOMPARE(s.currentIndex, current);
        QCOMPARE(m_creator.creates, 15);
    }
    QCOMPARE(bool(bus()->find(part->rom())), quietFrom == 0);

    // One logger stays off: it leaves at the next scan, the others keep their objects.
    const std::shared_ptr<onewire::emu::Device> last = bus()->find(sound.last());
    QVERIFY(bus()->detach(last.get()));
    QVERIFY(s.scan());
    QCOMPARE(s.adapterState, int(TabletSession::AdapterFound));
    QCOMPARE(s.devices.size(), 14);
    for (TabletDevice *device : s.devices)
        QVERIFY(listed.contains(device));
    QCOMPARE(m_creator.creates, 15);
}

void TestTabletSession::lookups()
{
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x21, 5));
    TabletSession s;
    QCOMPARE(s.indexOf(nullptr), -1);
    QVERIFY(s.scan());
    QCOMPARE(s.indexOf(s.devices.first()), 0);
    FakeLogger stranger(toEntries(makeRom(0x21, 5)), nullptr);
    QCOMPARE(s.indexOf(&stranger), -1);
    QCOMPARE(s.indexOfRom(toEntries(makeRom(0x21, 5))), 0);
    QCOMPARE(s.indexOfRom(toEntries(makeRom(0x21, 6))), -1);
    QVector<short> seven = toEntries(makeRom(0x21, 5));
    seven.removeLast();
    QCOMPARE(s.indexOfRom(seven), -1);
}

void TestTabletSession::endSessionTwiceAndStaleHandles()
{
    bus()->addRomDevice(kIdChip);
    bus()->addRomDevice(makeRom(0x21, 5));
    {
        TabletSession s;
        QVERIFY(s.scan());
        s.endSession();
        s.endSession();
        QCOMPARE(s.handle, 0);
        // A stale handle (the port was replaced) fails the search and closes the session.
        QVERIFY(!s.scan()); // reopened, same logger
        onewire::installBus(bus());
        QVERIFY(!s.scan());
        QCOMPARE(s.adapterState, 1);
        QCOMPARE(s.handle, 0);
        QVERIFY(!s.scan());
        QCOMPARE(s.adapterState, 3);
        QCOMPARE(s.devices.size(), 1);
    }
    QCOMPARE(FakeLogger::alive, 0);
}

QTEST_GUILESS_MAIN(TestTabletSession)
#include "tst_tabletsession.moc"
