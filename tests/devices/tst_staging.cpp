// The staging rules the drivers share, one table across the families on the emulated bus:
// threshold pairs brought into the range, and the staged interval always the one the start
// writes and the plan counts with, also after a switch of the sampling mode.

#include "tests/support/emulatedbus.h"

#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"

#include <QtTest>

#include <memory>

using namespace testbus;

namespace {

// The setters' answers are compared with these texts in full. They also tell which rule was
// applied when a pair breaks several.
const QString kLowOutside = QStringLiteral("Нижний температурный порог за пределами измерения");
const QString kHighOutside = QStringLiteral("Верхний температурный порог за пределами измерения");
const QString kNotBelow = QStringLiteral("Нижний температурный порог должен быть меньше верхнего порога");
const QString kHumidityLowOutside = QStringLiteral("Нижний порог влажности за пределами измерения");
const QString kHumidityHighOutside = QStringLiteral("Верхний порог влажности за пределами измерения");
const QString kHumidityNotBelow = QStringLiteral("Нижний порог влажности должен быть меньше верхнего порога");

// Any name not listed ends up as a DS1925 chip. A misspelt family is therefore noticed only in
// attach(), where the model name has to contain the family asked for.
std::shared_ptr<onewire::emu::RomDevice> chipOf(const QString &family)
{
    using namespace onewire::emu;
    if (family == QLatin1String("DS1921G"))
        return std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G));
    if (family == QLatin1String("DS1922L"))
        return std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(), Ds1922Chip::Model::DS1922L);
    // The same chip class as the DS1922L; the model argument makes the difference, and this is the
    // one used for the humidity rows.
    if (family == QLatin1String("DS1923"))
        return std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(), Ds1922Chip::Model::DS1923);
    return std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom());
}

// No switch, or a switch to minutes or seconds sampling after the request.
constexpr int kNoSwitch = -1;
// Plain ints, so they fit the int column switchTo together with kNoSwitch; intervals() casts them
// back to the enum.
constexpr int kToMinutes = TabletDevice::SamplingMinutes;
constexpr int kToSeconds = TabletDevice::SamplingSeconds;

} // namespace

class TestStaging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void thresholds_data();
    void thresholds();
    void intervals_data();
    void intervals();

private:
    void attach(const QString &family);

    // The order of these members matters: destruction runs from the bottom up, so the session goes
    // before its bus and the clock scope before the clock it points to.
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_clockScope;
    std::unique_ptr<BusScope> m_bus;
    std::unique_ptr<TabletSession> m_session;
    // Taken from m_session->devices and not deleted here; it is cleared before the session is
    // dropped.
    TabletDevice *m_device = nullptr;
};

// QtTest calls this before each data row, so each one gets a new bus and a clock at the same fixed
// instant. The clock is put in place first, so that whatever is built after it already runs on
// virtual time.
void TestStaging::init()
{
    m_clock = std::make_unique<vl::VirtualClock>(
        QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
    m_clockScope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_bus = std::make_unique<BusScope>();
    // Settings are shared by the whole process, so the password is set anew for each row.
    Settings::instance().setPassword(nullptr);
}

// Takes things down in the reverse order of init(). It also runs after a failed check, so a row
// that stops halfway leaves nothing to the next.
void TestStaging::cleanup()
{
    m_device = nullptr;
    m_session.reset();
    m_bus.reset();
    m_clockScope.reset();
    m_clock.reset();
}

void TestStaging::attach(const QString &family)
{
    // A second device on the bus that is not a logger. The scan has to pass over it, which the
    // device count of 1 below confirms.
    m_bus->bus->addRomDevice(makeRom(0x81, 0x0000A1B2C3D4ULL));
    m_bus->bus->attach(chipOf(family));
    m_session = std::make_unique<TabletSession>();
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 1);
    m_device = m_session->devices.first();
    // The status is read before anything is staged, so the tests change settings of a device whose
    // state is known.
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->modelName().contains(family));
}

void TestStaging::thresholds_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("stagedLow");
    QTest::addColumn<int>("stagedHigh");
    QTest::addColumn<QString>("answer");
    // DS1921G codes 0..250, DS1922L and DS1925L 2..252, DS1923 humidity 50..205.
    QTest::newRow("DS1921G inside") << "DS1921G" << false << 10 << 200 << 10 << 200 << QString();
    // A value outside is moved to the nearest limit, and the other one is left alone: -1 becomes 0
    // while 200 stays.
    QTest::newRow("DS1921G low below") << "DS1921G" << false << -1 << 200 << 0 << 200 << kLowOutside;
    QTest::newRow("DS1921G high above") << "DS1921G" << false << 10 << 251 << 10 << 250 << kHighOutside;
    // Equal thresholds cannot be put in order by swapping, so the whole range is staged, 0 to 250.
    // The next row can be swapped: 200 and 10 become 10 and 200.
    QTest::newRow("DS1921G equal: full range") << "DS1921G" << false << 100 << 100 << 0 << 250 << kNotBelow;
    QTest::newRow("DS1921G reversed: swapped") << "DS1921G" << false << 200 << 10 << 10 << 200 << kNotBelow;
    // Both ends are outside and reversed, yet there is one text: the one for the low threshold
    // comes first.
    QTest::newRow("DS1921G both outside, reversed") << "DS1921G" << false << 300 << -5 << 0 << 250 << kLowOutside;
    QTest::newRow("DS1922L inside") << "DS1922L" << false << 60 << 150 << 60 << 150 << QString();
    QTest::newRow("DS1922L low below") << "DS1922L" << false << 1 << 100 << 2 << 100 << kLowOutside;
    QTest::newRow("DS1922L high above") << "DS1922L" << false << 10 << 253 << 10 << 252 << kHighOutside;
    QTest::newRow("DS1922L equal: full range") << "DS1922L" << false << 100 << 100 << 2 << 252 << kNotBelow;
    // 100 is below 300, so the pair keeps its order and only the upper value comes down to 252.
    QTest::newRow("DS1922L high outside, reversed")
        << "DS1922L" << false << 100 << 300 << 100 << 252 << kHighOutside;
    QTest::newRow("DS1923 humidity inside") << "DS1923" << true << 60 << 150 << 60 << 150 << QString();
    QTest::newRow("DS1923 humidity low below")
        << "DS1923" << true << 49 << 100 << 50 << 100 << kHumidityLowOutside;
    QTest::newRow("DS1923 humidity high above")
        << "DS1923" << true << 100 << 206 << 100 << 205 << kHumidityHighOutside;
    QTest::newRow("DS1923 humidity reversed") << "DS1923" << true << 150 << 60 << 60 << 150 << kHumidityNotBelow;
    // 205 is the last code allowed, so nothing is outside and the answer is about the order. The
    // equal pair opens to the full 50 to 205.
    QTest::newRow("DS1923 humidity equal at the top")
        << "DS1923" << true << 205 << 205 << 50 << 205 << kHumidityNotBelow;
    QTest::newRow("DS1925L inside") << "DS1925L" << false << 60 << 150 << 60 << 150 << QString();
    QTest::newRow("DS1925L low below") << "DS1925L" << false << 1 << 100 << 2 << 100 << kLowOutside;
    QTest::newRow("DS1925L high above") << "DS1925L" << false << 10 << 253 << 10 << 252 << kHighOutside;
    QTest::newRow("DS1925L equal: full range") << "DS1925L" << false << 10 << 10 << 2 << 252 << kNotBelow;
    // A difference of one code is enough for a valid pair once swapped.
    QTest::newRow("DS1925L reversed inside") << "DS1925L" << false << 151 << 150 << 150 << 151 << kNotBelow;
}

// What the setter answers and stages is what the start writes into the logger.
void TestStaging::thresholds()
{
    QFETCH(QString, family);
    QFETCH(bool, humidity);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, stagedLow);
    QFETCH(int, stagedHigh);
    QFETCH(QString, answer);
    attach(family);
    if (humidity) {
        // Humidity has to be part of the mission before its thresholds are staged and written.
        m_device->setLoggingMode(TabletDevice::LoggingBoth);
        QCOMPARE(m_device->setHumidityAlarms(Alarms{low, high}), answer);
        QCOMPARE(m_device->humidityAlarmsSetting(), (Alarms{stagedLow, stagedHigh}));
    } else {
        // A text in the answer does not mean that the pair was dropped: the corrected one is
        // staged all the same, as the next line checks.
        QCOMPARE(m_device->setTemperatureAlarms(Alarms{low, high}), answer);
        QCOMPARE(m_device->temperatureAlarmsSetting(), (Alarms{stagedLow, stagedHigh}));
    }
    // The password step comes before the start here and in intervals(), also when no password is
    // in use.
    QVERIFY(m_device->useSessionPassword());
    QVERIFY(m_device->startMission());
    // No readStatus() comes between, so after startMission() the device itself must already answer
    // with the thresholds of the new mission.
    if (humidity)
        QCOMPARE(m_device->humidityAlarms(), (Alarms{stagedLow, stagedHigh}));
    else
        QCOMPARE(m_device->temperatureAlarms(), (Alarms{stagedLow, stagedHigh}));
}

void TestStaging::intervals_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("switchTo");
    QTest::addColumn<int>("staged");
    QTest::newRow("DS1921G whole minutes") << "DS1921G" << false << 600 << kNoSwitch << 600;
    // Minutes sampling drops the odd seconds instead of rounding: 630 s is 10.5 minutes and
    // becomes 600.
    QTest::newRow("DS1921G seconds cut") << "DS1921G" << false << 630 << kNoSwitch << 600;
    // Cutting 59 s to whole minutes would leave 0, so one minute is the floor.
    QTest::newRow("DS1921G below a minute") << "DS1921G" << false << 59 << kNoSwitch << 60;
    // The top is 255 minutes, 255 * 60 = 15300 s.
    QTest::newRow("DS1921G above the top") << "DS1921G" << false << 20000 << kNoSwitch << 15300;
    QTest::newRow("DS1922L minutes, seconds cut") << "DS1922L" << false << 630 << kNoSwitch << 600;
    QTest::newRow("DS1922L seconds") << "DS1922L" << true << 185 << kNoSwitch << 185;
    QTest::newRow("DS1922L 185 s, then minutes") << "DS1922L" << true << 185 << kToMinutes << 180;
    QTest::newRow("DS1922L 30 s, then minutes") << "DS1922L" << true << 30 << kToMinutes << 60;
    // 982980 s is 16383 minutes. Seconds sampling has the same count as its top, so the switch
    // brings the interval down to 16383 s.
    QTest::newRow("DS1922L top minutes, then seconds") << "DS1922L" << false << 982980 << kToSeconds << 16383;
    QTest::newRow("DS1925L minutes, seconds cut") << "DS1925L" << false << 630 << kNoSwitch << 600;
    QTest::newRow("DS1925L seconds") << "DS1925L" << true << 185 << kNoSwitch << 185;
    QTest::newRow("DS1925L 185 s, then minutes") << "DS1925L" << true << 185 << kToMinutes << 180;
    // 16383 s is 273 minutes and 3 seconds, and the switch to minutes keeps 273 * 60 = 16380.
    QTest::newRow("DS1925L 16383 s, then minutes") << "DS1925L" << true << 16383 << kToMinutes << 16380;
    QTest::newRow("DS1925L top minutes, then seconds") << "DS1925L" << false << 982980 << kToSeconds << 16383;
}

// The staged interval is the one the logger gets and the one the plan counts with.
void TestStaging::intervals()
{
    QFETCH(QString, family);
    QFETCH(bool, seconds);
    QFETCH(int, request);
    QFETCH(int, switchTo);
    QFETCH(int, staged);
    attach(family);
    // The mode comes before the interval because it decides the step and the limits that the
    // request is fitted to.
    m_device->setSamplingMode(seconds ? TabletDevice::SamplingSeconds : TabletDevice::SamplingMinutes);
    m_device->setInterval(request);
    // setInterval() is not called again after the switch, so setSamplingMode() itself has to fit
    // the staged interval to the new mode.
    if (switchTo != kNoSwitch)
        m_device->setSamplingMode(static_cast<TabletDevice::SamplingMode>(switchTo));
    QCOMPARE(m_device->intervalSetting(), staged);
    // The time from start to full buffer is one interval for each sample that fits. The product is
    // made in qint64, the type secsTo() gives; in int, 16383 s would overflow above 131080
    // samples.
    QCOMPARE(m_device->plannedStart().secsTo(m_device->plannedBufferFull()),
             qint64(m_device->capacityForSettings()) * staged);
    QVERIFY(m_device->useSessionPassword());
    QVERIFY(m_device->startMission());
    QCOMPARE(m_device->interval(), staged);
}

QTEST_GUILESS_MAIN(TestStaging)
#include "tst_staging.moc"
