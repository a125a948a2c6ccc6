// The real adapters' ports through the driver calls: the port descriptions, the diagnostic
// of each cause an adapter cannot be opened for (once per cause), a DS2490 kept open from
// one session to the next, the N-th DS2490, a failed bridge check, and an adapter that is
// unplugged and plugged in again.

#include "foundation/core/clock.h"
#include "onewire/adapterports.h"
#include "onewire/emulator/bus.h"
#include "onewire/port.h"
#include "onewire/serialport.h"
#include "onewire/tmex.h"
#include "onewire/usbtransport.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/warningcapture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace onewire;
using namespace onewire::emu;
using testbridge::Bridge;
using testbridge::BridgePort;
using testbridge::Ds2490Emulator;

// Drives the TMEX-style calls against emulated DS2480B and DS2490 bridges and checks return codes,
// the warnings raised and the ROM a search finds. A test sets up its emulators or hooks and
// installs a port description, then goes through reading the default port, starting a session,
// TMSetup, bus calls and ending the session. The installed port and the hooks are global state
// shared by the tests, so cleanup() puts them back after each row. The macro lets Bridge travel
// through test data columns.
Q_DECLARE_METATYPE(Bridge)

namespace {

// The two ROMs differ in their serial bytes, so the ROM a search returns tells which emulated bus,
// and so which adapter, answered.
const Rom kIdChip = withCrc(Rom{0x81, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x00});
const Rom kOtherIdChip = withCrc(Rom{0x81, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00});

// Returns 0 both when the port description is unknown and when the adapter cannot be opened, so
// callers take only a value above 0 as a session handle.
int32_t openSession()
{
    int16_t port = 0, type = 0;
    if (TMReadDefaultPort(&port, &type) <= 0)
        return 0;
    return TMExtendedStartSession(port, type, nullptr);
}

Rom firstRom(int32_t handle)
{
    // Stays all zero when the search finds nothing or fails. That never equals an expected chip,
    // whose first byte is 0x81, so the caller's comparison fails.
    Rom rom{};
    if (TMFirst(handle, nullptr) <= 0)
        return rom;
    // The zeros matter: TMRom reads the found ROM out when the first entry is 0 and would set the
    // ROM otherwise. It uses 16-bit entries, one per ROM byte, hence the narrowing below.
    int16_t entries[8] = {};
    TMRom(handle, nullptr, entries);
    for (size_t i = 0; i < 8; ++i)
        rom[i] = static_cast<uint8_t>(entries[i]);
    return rom;
}

} // namespace

class TestAdapterPorts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void portDescriptions_data();
    void portDescriptions();
    void openFailures_data();
    void openFailures();
    void usbAdapterKeptAcrossSessions();
    void nthUsbAdapter();
    void failedBridgeCheck_data();
    void failedBridgeCheck();
    void unpluggedAndBack_data();
    void unpluggedAndBack();
    void realAdapter();
};

// Qt Test calls this after every test function and every data row, also when a check failed and
// returned early, so no port or hook leaks into the next row.
void TestAdapterPorts::cleanup()
{
    resetPort();
    setAdapterHooks(AdapterHooks());
    setSerialHooks(SerialHooks());
}

void TestAdapterPorts::portDescriptions_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("known");
    QTest::newRow("usb") << "usb" << true;
    QTest::newRow("usb:1") << "usb:1" << true;
    QTest::newRow("usb:12") << "usb:12" << true;
    QTest::newRow("serial") << "serial:/dev/ttyUSB0" << true;
    // Adapter numbers start at 1 and consist of digits only: 0 and -1 are refused, and so is +1,
    // which a plain integer conversion would accept.
    QTest::newRow("usb:0") << "usb:0" << false;
    QTest::newRow("usb:-1") << "usb:-1" << false;
    QTest::newRow("usb:+1") << "usb:+1" << false;
    QTest::newRow("usb:x") << "usb:x" << false;
    QTest::newRow("usb:") << "usb:" << false;
    QTest::newRow("usbx") << "usbx" << false;
    QTest::newRow("serial:") << "serial:" << false;
    QTest::newRow("serial alone") << "serial" << false;
}

void TestAdapterPorts::portDescriptions()
{
    QFETCH(QString, description);
    QFETCH(bool, known);
    installPortDescription(description);
    // Capturing starts after the description is installed, so the one warning counted below comes
    // from TMReadDefaultPort, which is where an unknown description is reported.
    WarningCapture warnings;
    int16_t port = 0, type = 0;
    QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(known ? 1 : 0));
    QCOMPARE(port, int16_t(known ? 1 : 0));
    if (known) {
        QVERIFY(warnings.warnings.isEmpty());
        return;
    }
    QCOMPARE(warnings.warnings.size(), 1);
    // The space after the description pins its end: for the row "usb:" a message about "usb:x"
    // would not match.
    QVERIFY2(warnings.warnings.first().startsWith(QStringLiteral("ONEWIRE_PORT: unknown port ") + description
                                                  + QLatin1Char(' ')),
             qPrintable(warnings.warnings.first()));
    QVERIFY(warnings.warnings.first().contains(QStringLiteral("usb, usb:N, serial:DEVICE")));
}

void TestAdapterPorts::openFailures_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("description"); // DEV stands for the emulated serial line
    QTest::addColumn<QString>("warning");  // ditto
    QTest::newRow("usb: no permission")
        << "access" << "usb"
        << "ONEWIRE_PORT usb: no permission to open the DS2490 USB adapter; install the udev rule "
           "70-vlstation-ds2490.rules (see README)";
    QTest::newRow("usb: busy") << "busy" << "usb"
                               << "ONEWIRE_PORT usb: the DS2490 USB adapter is busy: the kernel module ds2490 or "
                                  "another program holds it (modprobe -r ds2490, or blacklist ds2490)";
    QTest::newRow("usb: none attached") << "unplugged" << "usb" << "ONEWIRE_PORT usb: no DS2490 USB adapter is attached";
    // No fault is injected here. The two emulated adapters are simply fewer than the number asked
    // for, and the message carries both figures, 3 and 2.
    QTest::newRow("usb:3 of 2") << "" << "usb:3"
                                << "ONEWIRE_PORT usb:3: no DS2490 USB adapter number 3 is attached (2 found)";
    // Here the adapter is still listed but opening it fails with "no device", which has to read
    // the same as finding none attached.
    QTest::newRow("usb: gone while opened") << "nodevice" << "usb" << "ONEWIRE_PORT usb: no DS2490 USB adapter is attached";
    QTest::newRow("serial: no such device") << "" << "serial:DEV-missing" << "ONEWIRE_PORT serial:DEV-missing: no such device";
    QTest::newRow("serial: no permission")
        << "access" << "serial:DEV"
        << "ONEWIRE_PORT serial:DEV: no permission to open the serial line; add the user to the group dialout and log in again";
    QTest::newRow("serial: busy") << "busy" << "serial:DEV"
                                  << "ONEWIRE_PORT serial:DEV: the serial line is busy: another program holds it";
    QTest::newRow("serial: a plain file") << "file" << "serial:DEV" << "ONEWIRE_PORT serial:DEV: not a serial line";
}

void TestAdapterPorts::openFailures()
{
    QFETCH(QString, cause);
    QFETCH(QString, description);
    QFETCH(QString, warning);

    auto bus = std::make_shared<Bus>();
    bus->addRomDevice(kIdChip);
    QTemporaryDir dir;
    // -1 means no lock is held; only the busy serial row sets it, and the end of the test closes
    // it again.
    int lockFd = -1;
    std::unique_ptr<testbridge::Ds2480bEmulator> serial;
    if (description.startsWith(QStringLiteral("serial:"))) {
        serial = std::make_unique<testbridge::Ds2480bEmulator>(bus);
        QString device = serial->devicePath();
        if (cause == QLatin1String("file")) {
            device = dir.filePath(QStringLiteral("plain"));
            QFile file(device);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Both texts get the real path, so the full warning can be compared. For "DEV-missing" the
        // suffix stays behind the path and names a device that does not exist.
        description.replace(QStringLiteral("DEV"), device);
        warning.replace(QStringLiteral("DEV"), device);
        if (cause == QLatin1String("access")) {
            SerialHooks hooks;
            // Opening fails through the hook with EACCES, so the row does not depend on the file
            // permissions or on the user running the tests.
            hooks.open = [](const char *, int) {
                errno = EACCES;
                return -1;
            };
            setSerialHooks(hooks);
        } else if (cause == QLatin1String("busy")) {
            // flock() locks belong to the open file description, so this second descriptor
            // conflicts with the driver's own even within one process. It must stay open until
            // both session attempts are over.
            lockFd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(lockFd >= 0);
            QCOMPARE(flock(lockFd, LOCK_EX | LOCK_NB), 0); // another program holds the line
        }
        installPortDescription(description);
    } else {
        auto backend = std::make_shared<testbridge::FakeUsbBackend>();
        auto first = std::make_shared<Ds2490Emulator>(bus);
        auto second = std::make_shared<Ds2490Emulator>(bus);
        backend->add(first);
        backend->add(second);
        // The error is set on the first adapter alone: "usb" means the first one, and the working
        // second adapter must not be taken in its place.
        if (cause == QLatin1String("access"))
            first->setOpenError(kUsbErrorAccess);
        else if (cause == QLatin1String("busy"))
            first->setOpenError(kUsbErrorBusy);
        else if (cause == QLatin1String("nodevice"))
            first->setOpenError(kUsbErrorNoDevice);
        else if (cause == QLatin1String("unplugged")) {
            // Both have to go, because with only the first unplugged the second would count as the
            // first and the session would open.
            first->unplug();
            second->unplug();
        }
        AdapterHooks hooks;
        hooks.usbBackend = backend;
        setAdapterHooks(hooks);
        installPortDescription(description);
    }

    WarningCapture warnings;
    int16_t port = 0, type = 0;
    QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(1)); // the port is configured, adapter or not
    QCOMPARE(TMExtendedStartSession(port, type, nullptr), 0);
    // Comparing the whole list checks the exact text and also that nothing else was reported.
    QCOMPARE(warnings.warnings, QStringList{warning});
    // The same cause at the next scan is not reported again.
    QCOMPARE(openSession(), 0);
    QCOMPARE(warnings.warnings.size(), 1);
    if (lockFd >= 0)
        ::close(lockFd);
}

void TestAdapterPorts::usbAdapterKeptAcrossSessions()
{
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    auto bus = std::make_shared<Bus>();
    bus->addRomDevice(kIdChip);
    BridgePort port(Bridge::Ds2490, bus);
    Ds2490Emulator *bridge = port.ds2490();
    // Each pass is a full session with a search, so the counts below separate what happens once
    // (opening) from what happens per session (the device reset, 3 in all).
    for (int i = 0; i < 3; ++i) {
        const int32_t h = openSession();
        QVERIFY(h > 0);
        QCOMPARE(TMSetup(h), int16_t(1));
        QCOMPARE(firstRom(h), kIdChip);
        QCOMPARE(TMEndSession(h), int16_t(1));
    }
    // Claimed once, and set up again at every session.
    QCOMPARE(bridge->opens(), 1);
    QCOMPARE(bridge->releases(), 0);
    QCOMPARE(bridge->trace().filter(QStringLiteral("RESET_DEVICE")).size(), 3);
    // Installing another port releases it.
    resetPort();
    QCOMPARE(bridge->releases(), 1);
}

void TestAdapterPorts::nthUsbAdapter()
{
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    // Each adapter gets its own bus with a different chip, which makes the choice of adapter
    // visible in the search result.
    auto firstBus = std::make_shared<Bus>();
    firstBus->addRomDevice(kIdChip);
    auto secondBus = std::make_shared<Bus>();
    secondBus->addRomDevice(kOtherIdChip);
    auto backend = std::make_shared<testbridge::FakeUsbBackend>();
    auto first = std::make_shared<Ds2490Emulator>(firstBus);
    auto second = std::make_shared<Ds2490Emulator>(secondBus);
    backend->add(first);
    backend->add(second);
    AdapterHooks hooks;
    hooks.usbBackend = backend;
    setAdapterHooks(hooks);

    for (const QString &description : {QStringLiteral("usb"), QStringLiteral("usb:1"), QStringLiteral("usb:2")}) {
        installPortDescription(description);
        const int32_t h = openSession();
        QVERIFY(h > 0);
        QCOMPARE(TMSetup(h), int16_t(1));
        // "usb" and "usb:1" must both reach the first adapter, and only "usb:2" the other chip.
        QCOMPARE(firstRom(h), description == QLatin1String("usb:2") ? kOtherIdChip : kIdChip);
        TMEndSession(h);
    }
    // With the first unplugged, the second is the first.
    first->unplug();
    installPortDescription(QStringLiteral("usb"));
    const int32_t h = openSession();
    QVERIFY(h > 0);
    QCOMPARE(TMSetup(h), int16_t(1));
    QCOMPARE(firstRom(h), kOtherIdChip);
}

void TestAdapterPorts::failedBridgeCheck_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("warning");
    QTest::newRow("DS2480B, silent") << Bridge::Ds2480b << "no DS2480B adapter answers";
    QTest::newRow("DS2490, never idle") << Bridge::Ds2490 << "the DS2490 adapter fails its set-up";
}

void TestAdapterPorts::failedBridgeCheck()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, warning);
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    auto bus = std::make_shared<Bus>();
    bus->addRomDevice(kIdChip);
    BridgePort port(bridge, bus);
    // ds2480b() is null when the port was built for the other bridge, which is how the test picks
    // the fault to inject.
    if (port.ds2480b())
        port.ds2480b()->setSilent(true);
    else
        port.ds2490()->setStuck(true);
    WarningCapture warnings;
    const int32_t h = openSession();
    // Starting the session still succeeds because the adapter can be opened; the fault only shows
    // when TMSetup checks the bridge and returns 0.
    QVERIFY(h > 0);
    QCOMPARE(TMSetup(h), int16_t(0));
    QCOMPARE(warnings.warnings.size(), 1);
    QVERIFY2(warnings.warnings.first().endsWith(warning), qPrintable(warnings.warnings.first()));
    // The check has to fail before any reset reaches the 1-Wire bus.
    QCOMPARE(bus->time().resets, qint64(0));
    TMEndSession(h);
}

void TestAdapterPorts::unpluggedAndBack_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("gone"); // the diagnostic of the next session start
    QTest::newRow("DS2480B") << Bridge::Ds2480b << "no such device";
    QTest::newRow("DS2490") << Bridge::Ds2490 << "no DS2490 USB adapter is attached";
}

void TestAdapterPorts::unpluggedAndBack()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, gone);
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    auto bus = std::make_shared<Bus>();
    bus->addRomDevice(kIdChip);
    BridgePort port(bridge, bus);
    const auto unplug = [&] {
        if (port.ds2480b())
            port.ds2480b()->unplug();
        else
            port.ds2490()->unplug();
    };
    const auto plug = [&] {
        if (port.ds2480b())
            port.ds2480b()->plug();
        else
            port.ds2490()->plug();
    };

    int32_t h = openSession();
    QVERIFY(h > 0);
    QCOMPARE(TMSetup(h), int16_t(1));
    // 1 means a presence pulse was seen, which proves that the adapter and bus work before the
    // unplugging.
    QCOMPARE(TMTouchReset(h), int16_t(1));

    WarningCapture warnings;
    unplug();
    // A lost adapter gives -1, distinct from the 0 of a reset that no chip answers. Three
    // different calls fail in a row, yet only the first may warn.
    QCOMPARE(TMTouchReset(h), int16_t(-1));
    QCOMPARE(TMTouchByte(h, 0xCC), int16_t(-1));
    QCOMPARE(TMFirst(h, nullptr), int16_t(-1));
    QCOMPARE(warnings.warnings.size(), 1);
    QVERIFY2(warnings.warnings.first().endsWith(QStringLiteral("adapter was unplugged")),
             qPrintable(warnings.warnings.first()));
    TMEndSession(h);

    // Gone: no session, one diagnostic however often it is tried.
    QCOMPARE(openSession(), 0);
    QCOMPARE(openSession(), 0);
    // The total is 2: one warning for the unplugging during the session and one for both failed
    // session starts together.
    QCOMPARE(warnings.warnings.size(), 2);
    QVERIFY2(warnings.warnings.last().endsWith(gone), qPrintable(warnings.warnings.last()));

    // Back: found again.
    plug();
    h = openSession();
    QVERIFY(h > 0);
    QCOMPARE(TMSetup(h), int16_t(1));
    QCOMPARE(firstRom(h), kIdChip);
    // The second open shows that the adapter was claimed afresh after its return, unlike sessions
    // without an unplugging, where the count stays at 1.
    if (port.ds2490())
        QCOMPARE(port.ds2490()->opens(), 2);
    TMEndSession(h);
}

// Only with a real adapter attached and named, e.g. VL_TEST_ADAPTER_PORT=usb: it opens,
// passes its check and answers a search (its own ID chip at least).
void TestAdapterPorts::realAdapter()
{
    const QString description = qEnvironmentVariable("VL_TEST_ADAPTER_PORT");
    if (description.isEmpty())
        QSKIP("no adapter named by VL_TEST_ADAPTER_PORT");
    // No hooks or virtual clock are set, so this goes to the real hardware in real time. The ROM
    // is not known beforehand, hence the check that something is found rather than which chip.
    installPortDescription(description);
    const int32_t h = openSession();
    QVERIFY(h > 0);
    QCOMPARE(TMSetup(h), int16_t(1));
    QVERIFY(TMFirst(h, nullptr) > 0);
    TMEndSession(h);
}

// Runs without a GUI application, so no display is needed. The include after it brings in the moc
// code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestAdapterPorts)
#include "tst_adapterports.moc"
