#include "tests/support/emulatedbus.h"
#include "tests/support/fakelogger.h"

#include "devices/tabletsession.h"
#include "foundation/core/clock.h"

#include <QtTest>

using namespace testbus;
using onewire::emu::Bus;

namespace {

const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);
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

    // One search sends a's serial with a flipped bit: the code fails its CRC and counts as
    // absent, so a's object goes and comes back anew with the next good search.
    QVERIFY(bus()->damageRom(a, 3, 0x10, 1));
    QVERIFY(s.scan());
    QCOMPARE(s.devices.size(), 1);
    QCOMPARE(s.devices.first(), objectB);
    QCOMPARE(m_creator.creates, 2);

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
    QTest::newRow("adapter found, three broken") << 1 << 1 << 2 << noAnswer << 3 << false << true << 3 << 3;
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
