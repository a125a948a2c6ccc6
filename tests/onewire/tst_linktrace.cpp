// The trace of the 1-Wire layer through the emulated DS2490 and DS2480B bridges: with its
// categories on, a scan and a read leave lines of the transfers and of the search's answers,
// and a misfit of the DS2490's own search leaves its line and the slot by slot search after
// it; off (no rules at all), nothing is logged; and a mission started with passwords shows no
// password byte in any line.

#include "tests/support/bridgeport.h"
#include "tests/support/driverbus.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/sessionpassword.h"

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/link.h"
#include "onewire/port.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QtTest>

#include <memory>

using namespace testbus;
using onewire::emu::Ds1922Chip;
using testbridge::Bridge;

Q_DECLARE_METATYPE(Bridge)

namespace {

const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);
const Rom kLogger = Ds1922Chip::makeRom(0x00000ABCDEF1ULL);

enum class Action {
    Scan,
    Read,
    StartWithPasswords, // new passwords written, then a status read and a read with them
    ScanAfterMisfit,    // the DS2490's first answer has a stray byte beside its ROMs
    PullupByte          // a data byte with the strong pull-up after it
};

// The lines of the categories under vl.onewire, as "category: message".
struct TraceLines
{
    QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

TraceLines &traced()
{
    static TraceLines t;
    return t;
}

void recordLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QLatin1String category(context.category ? context.category : "");
    if (category.startsWith(QLatin1String("vl.onewire."))) {
        QMutexLocker lock(&traced().mutex);
        traced().lines << category + QStringLiteral(": ") + text;
    } else if (type != QtDebugMsg && traced().previous) {
        traced().previous(type, context, text);
    }
}

QStringList takeLines()
{
    QMutexLocker lock(&traced().mutex);
    QStringList lines;
    lines.swap(traced().lines);
    return lines;
}

constexpr uint8_t kPullupByte = 0xA7;

// After the link's set-up: a reset, Skip ROM, a function command, then a data byte with the
// strong pull-up after it.
bool pullupByte()
{
    std::unique_ptr<onewire::Link> link = onewire::openPort();
    if (!link || !link->setup())
        return false;
    takeLines();
    return link->reset() == 1 && link->touchByte(0xCC) >= 0 && link->touchByte(0x5A) >= 0
           && link->setLevel(onewire::Link::Level::StrongPullupAfterByte) && link->touchByte(kPullupByte) >= 0
           && link->setLevel(onewire::Link::Level::Normal);
}

// The ID chip and a DS1922L behind the bridge, on the program's clock made virtual.
struct Rig
{
    explicit Rig(Bridge bridge)
        : clockScope(&clock)
        , port(bridge, bus.bus)
    {
        bus.bus->addRomDevice(kIdChip);
        chip = std::make_shared<Ds1922Chip>(kLogger, Ds1922Chip::Model::DS1922L);
        chip->setFullPageCopy(true);
        chip->setPasswordsTogether(true);
        bus.bus->attach(chip);
    }
    ~Rig() { session.reset(); }

    bool scan()
    {
        session = std::make_unique<TabletSession>();
        return session->scan() && session->devices.size() == 1;
    }
    TabletDevice *device() const { return session->devices.first(); }

    vl::VirtualClock clock;
    vl::ClockScope clockScope;
    BusScope bus;
    testbridge::BridgePort port;
    std::shared_ptr<Ds1922Chip> chip;
    std::unique_ptr<TabletSession> session;
};

struct Passwords
{
    const char *read;
    const char *full;
};

// Eight letters each, none twice in a password: a run of three of them in hex is a piece of
// a password and nothing else.
const Passwords kFirst{"щукажнбд", "пэфзюлцы"};
const Passwords kSecond{"ьвгхмиот", "рчсяёйшъ"};

bool startWithPasswords(Rig &rig, const Passwords &passwords)
{
    TabletDevice *device = rig.device();
    device->setSamplingMode(TabletDevice::SamplingSeconds);
    device->setInterval(60);
    device->setPasswords(QString::fromUtf8(passwords.read), QString::fromUtf8(passwords.full));
    sessionpassword::setSessionPassword(QString::fromUtf8(passwords.full));
    if (!device->startMission() || !device->readStatus() || !device->isPasswordEnabled())
        return false;
    // A fresh logger object finds the password and reads with it.
    return rig.scan() && readAll(*rig.device(), 500);
}

// The trace of `action` through `bridge`, from the set-up of the adapter on; the port's name
// (with a pseudo terminal's path for the DS2480B) as PORT. *done: whether the action worked.
QStringList traceOf(Bridge bridge, Action action, const Passwords &passwords, bool *done)
{
    Rig rig(bridge);
    if (action == Action::ScanAfterMisfit)
        rig.port.ds2490()->strayByteAfterNextSearch();
    takeLines();
    *done = action == Action::PullupByte ? pullupByte() : rig.scan();
    if (*done && action == Action::Read)
        *done = readAll(*rig.device(), 500);
    if (*done && action == Action::StartWithPasswords)
        *done = startWithPasswords(rig, passwords);
    QStringList lines = takeLines();
    lines.replaceInStrings(QStringLiteral("ONEWIRE_PORT ") + rig.port.description(), QStringLiteral("PORT"));
    return lines;
}

// Every run of three bytes of the passwords in hex, as the trace would spell them.
QStringList passwordPieces(const Passwords &passwords)
{
    QStringList pieces;
    for (const char *text : {passwords.read, passwords.full}) {
        const ByteVector bytes = TabletDevice::passwordBytes(QString::fromUtf8(text));
        for (int i = 0; i + 3 <= bytes.size(); ++i)
            pieces << QStringLiteral("%1 %2 %3")
                          .arg(bytes[i], 2, 16, QLatin1Char('0'))
                          .arg(bytes[i + 1], 2, 16, QLatin1Char('0'))
                          .arg(bytes[i + 2], 2, 16, QLatin1Char('0'))
                          .toUpper();
    }
    return pieces;
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestLinkTrace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trace_data();
    void trace();
};

void TestLinkTrace::initTestCase()
{
    traced().previous = qInstallMessageHandler(recordLine);
}

void TestLinkTrace::cleanupTestCase()
{
    qInstallMessageHandler(traced().previous);
}

void TestLinkTrace::init()
{
    Settings::instance().setPassword(nullptr);
}

void TestLinkTrace::cleanup()
{
    QLoggingCategory::setFilterRules(QString());
    Settings::instance().setPassword(nullptr);
}

void TestLinkTrace::trace_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("on");
    // Each must stand in some line; with the trace off, no line at all.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("forbidden"); // none may stand in any line

    const QString idFound = QStringLiteral(
        "vl.onewire.search: search step from the start: found 81 D4 C3 B2 A1 00 00");
    const QStringList ds2490Transfers{
        QStringLiteral("vl.onewire.ds2490: PORT opened: adapter 1 of 1"),
        QStringLiteral("vl.onewire.ds2490: control request 0 value 0000 index 0000 -> 0"),
        QStringLiteral("vl.onewire.ds2490: status 05 01 00"),
        QStringLiteral("vl.onewire.ds2490: bulk out 8 bytes -> 8"),
        QStringLiteral("vl.onewire.ds2490: set up"),
        QStringLiteral(
            "vl.onewire.search: DS2490: SEARCH ACCESS from 00 00 00 00 00 00 00 00 (0 bits fixed): 16 bytes"),
        QStringLiteral("vl.onewire.search: DS2490: the next ROM found ahead"),
        idFound,
    };
    const QStringList ds2480bTransfers{
        QStringLiteral("vl.onewire.ds2480b: PORT opened"),
        QStringLiteral("vl.onewire.ds2480b: break: ok"),
        QStringLiteral("vl.onewire.ds2480b: serial C1 (calibration): ok"),
        QStringLiteral("vl.onewire.ds2480b: set up at 115200 bit/s"),
        QStringLiteral("vl.onewire.ds2480b: serial C5 -> "),
        QStringLiteral("vl.onewire.ds2480b: reset: presence"),
        QStringLiteral("vl.onewire.ds2480b: serial stream E1 [1 data] E3 B5 E1 [16 data] E3 A5"),
        QStringLiteral("vl.onewire.search: DS2480B: accelerator path 00 00 00 00 00 00 00 00"),
        idFound,
    };
    // The ROM selection shows, the function command after it too, the data after that never.
    const QString selectLogger = QStringLiteral("55 ")
                                 + QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                       .arg(kLogger[0], 2, 16, QLatin1Char('0'))
                                       .arg(kLogger[1], 2, 16, QLatin1Char('0'))
                                       .arg(kLogger[2], 2, 16, QLatin1Char('0'))
                                       .arg(kLogger[3], 2, 16, QLatin1Char('0'))
                                       .arg(kLogger[4], 2, 16, QLatin1Char('0'))
                                       .arg(kLogger[5], 2, 16, QLatin1Char('0'))
                                       .arg(kLogger[6], 2, 16, QLatin1Char('0'))
                                       .arg(kLogger[7], 2, 16, QLatin1Char('0'))
                                       .toUpper();
    // A page read with the read password: the password and the page hidden.
    const QStringList ds2490Read{
        QStringLiteral("vl.onewire.ds2490: reset: presence"),
        QStringLiteral("vl.onewire.ds2490: block without the read-back ") + selectLogger,
        QStringLiteral("vl.onewire.ds2490: block without the read-back 69 [2 hidden]"),
        QStringLiteral("vl.onewire.ds2490: block without the read-back [8 hidden]"),
        QStringLiteral("vl.onewire.ds2490: block [34 hidden]"),
        QStringLiteral("vl.onewire.ds2490: control request 1 value 0075 index 0022 -> 0"),
        QStringLiteral("vl.onewire.ds2490: bulk in 34 bytes -> 34"),
        QStringLiteral("vl.onewire.ds2490: block read back [34 hidden]"),
    };
    const QStringList ds2480bRead{
        QStringLiteral("vl.onewire.ds2480b: reset: presence"),
        QStringLiteral("vl.onewire.ds2480b: block ") + selectLogger,
        QStringLiteral("vl.onewire.ds2480b: serial stream E1 [9 data]"),
        QStringLiteral("vl.onewire.ds2480b: block 69 [2 hidden]"),
        QStringLiteral("vl.onewire.ds2480b: block [8 hidden]"),
        QStringLiteral("vl.onewire.ds2480b: serial stream [34 data]"),
        QStringLiteral("vl.onewire.ds2480b: block read back [34 hidden]"),
    };

    struct Row
    {
        const char *name;
        Action action;
        QStringList ds2490;
        QStringList ds2480b;
        QStringList ds2490Forbidden;
        QStringList ds2480bForbidden;
    };
    // The byte the pull-up follows hidden, and so are the DS2480B's bit slots that carry it
    // (bit commands 85/95, 87/97 with the pull-up).
    const QString pullupHex = QStringLiteral("%1").arg(kPullupByte, 2, 16, QLatin1Char('0')).toUpper();
    const QStringList ds2490Pullup{
        QStringLiteral("vl.onewire.ds2490: byte CC"),
        QStringLiteral("vl.onewire.ds2490: byte 5A"),
        QStringLiteral("vl.onewire.ds2490: byte [1 hidden], the strong pull-up after it"),
        QStringLiteral("vl.onewire.ds2490: control request 1 value 1053 index ** -> 0"),
        QStringLiteral("vl.onewire.ds2490: byte read back [1 hidden]"),
    };
    const QStringList ds2480bPullup{
        QStringLiteral("vl.onewire.ds2480b: byte CC"),
        QStringLiteral("vl.onewire.ds2480b: byte 5A"),
        QStringLiteral("vl.onewire.ds2480b: byte [1 hidden], the strong pull-up after it"),
        QStringLiteral("vl.onewire.ds2480b: serial [1 hidden] -> [1 hidden]"),
        QStringLiteral("vl.onewire.ds2480b: byte read back [1 hidden]"),
    };
    const QStringList ds2490PullupForbidden{pullupHex, QStringLiteral("index 00") + pullupHex.toLower()};
    const QStringList ds2480bPullupForbidden{pullupHex, QStringLiteral("serial 85"), QStringLiteral("serial 95"),
                                             QStringLiteral("serial 87"), QStringLiteral("serial 97")};
    const Row rows[] = {
        {"scan", Action::Scan, ds2490Transfers, ds2480bTransfers, {}, {}},
        {"read", Action::Read, ds2490Read, ds2480bRead, {}, {}},
        {"start with passwords", Action::StartWithPasswords, ds2490Read, ds2480bRead, {}, {}},
        {"a data byte with the pull-up after it", Action::PullupByte, ds2490Pullup, ds2480bPullup,
         ds2490PullupForbidden, ds2480bPullupForbidden},
    };
    for (const Row &row : rows) {
        for (Bridge bridge : {Bridge::Ds2490, Bridge::Ds2480b}) {
            const QStringList expected = bridge == Bridge::Ds2490 ? row.ds2490 : row.ds2480b;
            const QStringList forbidden = bridge == Bridge::Ds2490 ? row.ds2490Forbidden : row.ds2480bForbidden;
            QTest::newRow(qPrintable(testbridge::rowName(bridge, row.name)))
                << bridge << row.action << true << expected << forbidden;
            QTest::newRow(qPrintable(testbridge::rowName(bridge, row.name) + QStringLiteral(", off")))
                << bridge << row.action << false << QStringList() << QStringList();
        }
    }
    // The misfit, and each step after it taken slot by slot with the bits showing.
    QTest::newRow("DS2490: a misfit of the own search")
        << Bridge::Ds2490 << Action::ScanAfterMisfit << true
        << QStringList{QStringLiteral("-> a misfit"),
                       QStringLiteral(
                           "vl.onewire.search: PORT own search misfit 1 of 3 - the step is taken slot by slot"),
                       QStringLiteral("vl.onewire.ds2490: byte F0"),
                       QStringLiteral("vl.onewire.ds2490: bit 1 -> 1"),
                       QStringLiteral("vl.onewire.ds2490: bit 0 -> 0"),
                       idFound}
        << QStringList();
}

void TestLinkTrace::trace()
{
    QFETCH(Bridge, bridge);
    QFETCH(Action, action);
    QFETCH(bool, on);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, forbidden);
    if (on)
        QLoggingCategory::setFilterRules(QStringLiteral("vl.onewire.*.debug=true"));

    bool done = false;
    const QStringList lines = traceOf(bridge, action, kFirst, &done);
    QVERIFY(done);
    if (!on) {
        QCOMPARE(lines, QStringList());
        return;
    }
    for (const QString &fragment : expected) {
        if (lines.filter(fragment).isEmpty())
            QFAIL(
                qPrintable(QStringLiteral("no line has \"%1\"; the trace:\n%2").arg(fragment, lines.join('\n'))));
    }
    if (action == Action::StartWithPasswords)
        forbidden << passwordPieces(kFirst);
    for (const QString &fragment : forbidden) {
        const QStringList shown = lines.filter(fragment);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
    }
    if (action != Action::StartWithPasswords)
        return;
    // Every password byte hidden: other passwords, the same trace.
    QCOMPARE(traceOf(bridge, action, kSecond, &done), lines);
    QVERIFY(done);
}

int main(int argc, char *argv[])
{
    // The test sets the rules itself, and those of the environment would override them.
    qunsetenv("QT_LOGGING_RULES");
    QCoreApplication app(argc, argv);
    TestLinkTrace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linktrace.moc"
