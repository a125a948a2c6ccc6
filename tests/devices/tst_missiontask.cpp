// The programming task staged on a logger without a window (logging mode, resolutions,
// thresholds at the staged resolution, sampling mode, interval, rollover, and the texts of
// what the logger refuses), and the start with its outcome and the text of a failed write.

#include "devices/missiontask.h"

#include "devices/tabletdevice.h"
#include "foundation/tabletprogsettings.h"
#include "tests/support/fakelogger.h"

#include <QtTest>

#include <cmath>

namespace {

// Threshold codes of the logger below: half degrees from -40 °C at normal resolution,
// quarter degrees from -40 °C at high resolution; percent for humidity at either.
double normalValue(int raw)
{
    // Dividing by 2.0 rather than 2 keeps the half degree of an odd code: 97 gives 48.5 - 40 = 8.5
    // °C, where an integer division would give 8.0.
    return raw / 2.0 - 40.0;
}
int normalCode(double value)
{
    // Rounds to the nearest code, so a product that lands just under a whole number is not cut
    // down to the code below: 8.5 °C gives 48.5 * 2 = 97.
    return int(std::lround((value + 40.0) * 2.0));
}
double highValue(int raw)
{
    return raw / 4.0 - 40.0;
}
int highCode(double value)
{
    // The same degrees take twice the code of normal resolution: 2.0 °C is 42 * 4 = 168 and 8.5 °C
    // is 48.5 * 4 = 194.
    return int(std::lround((value + 40.0) * 4.0));
}
double percentValue(int raw)
{
    return raw;
}
int percentCode(double value)
{
    return int(std::lround(value));
}

// The code limits follow from the conversions: -40 °C is code 0 and 85 °C is (85 + 40) * 2 = 250.
// At quarter degrees the same 85 °C becomes 500, so a threshold code means nothing without its
// range.
const TabletDevice::Range kNormal(-40, 85, 0.5, 0, 250, 0, true, normalValue, normalCode);
const TabletDevice::Range kHigh(-40, 85, 0.25, 0, 500, 0, true, highValue, highCode);
const TabletDevice::Range kPercent(0, 100, 1, 0, 100, 0, true, percentValue, percentCode);

// A logger that writes down what is staged on it, in order.
class StagingLogger : public FakeLogger
{
public:
    // The null session is enough, because the overrides below answer from plain fields and touch
    // no bus.
    StagingLogger()
        : FakeLogger(QVector<short>{0x41, 1, 0, 0, 0, 0, 0, 0}, nullptr)
    {
    }

    // With humidity: both quantities, chosen by the logging mode; without: temperature only.
    const QStringList &loggingModes() const override { return humidity ? modes : emptyList; }
    // The log keeps the mode that was asked for, while loggingSet keeps the one that takes effect.
    // Without humidity these differ: asked for both, the logger writes "logging 0" but measures
    // temperature only.
    void setLoggingMode(LoggingMode mode) override
    {
        log << QStringLiteral("logging %1").arg(mode);
        loggingSet = humidity ? mode : TabletDevice::LoggingTemperatureOnly;
    }
    // Both answers follow the mode staged last, so they mean something only after
    // setLoggingMode(). Before that loggingSet still has its initial LoggingBoth.
    bool temperatureInSettings() const override { return loggingSet != TabletDevice::LoggingHumidityOnly; }
    bool humidityInSettings() const override
    {
        return humidity && loggingSet != TabletDevice::LoggingTemperatureOnly;
    }
    void setTemperatureResolution(Resolution resolution) override
    {
        log << QStringLiteral("t resolution %1").arg(resolution);
        // From here on temperatureRangeForSettings() gives the range of the new resolution.
        // Thresholds converted before this call would be in the wrong codes: 8.5 °C would go out
        // as 97 instead of 194.
        tHigh = resolution == TabletDevice::Resolution16Bit;
    }
    const Range &temperatureRangeForSettings() const override { return tHigh ? kHigh : kNormal; }
    QString setTemperatureAlarms(const Alarms &raw) override
    {
        // The codes are written down as they come, without a range check, so the log shows the
        // conversion made by the caller. The answer is whatever the test put in; a null one
        // refuses nothing.
        log << QStringLiteral("t alarms %1 %2").arg(raw.low).arg(raw.high);
        return tAlarmsAnswer;
    }
    // Only logged: the humidity range is whole percent at either resolution, so there is no state
    // to switch.
    void setHumidityResolution(Resolution resolution) override
    {
        log << QStringLiteral("h resolution %1").arg(resolution);
    }
    const Range &humidityRangeForSettings() const override { return kPercent; }
    QString setHumidityAlarms(const Alarms &raw) override
    {
        log << QStringLiteral("h alarms %1 %2").arg(raw.low).arg(raw.high);
        return hAlarmsAnswer;
    }
    void setSamplingMode(SamplingMode mode) override
    {
        log << QStringLiteral("sampling %1").arg(mode);
        // Decides which limit maxInterval() gives next, so the sampling mode has to be staged
        // before the interval is measured against that limit.
        seconds = mode == TabletDevice::SamplingSeconds;
    }
    // Seconds sampling reaches 18 * 3600 = 64800 s, the edge between two rows of stageTask_data():
    // 64800 stays in seconds, and 64860 is moved to minutes.
    int maxInterval() const override { return seconds ? 18 * 3600 : 255 * 60; }
    QString setInterval(int s) override
    {
        log << QStringLiteral("interval %1").arg(s);
        return intervalAnswer;
    }
    bool setRollover(bool on) override
    {
        log << QStringLiteral("rollover %1").arg(on);
        // Switching rollover off succeeds even on a logger that cannot do it; only a request to
        // switch it on is refused.
        return !on || rolloverTaken;
    }

    // Leaves a "start" entry, by which the tests tell staging from starting. The answer is about
    // the write alone; whether the mission then runs is the separate field running.
    bool startMission() override
    {
        log << QStringLiteral("start");
        return written;
    }
    bool isMissionRunning() const override { return running; }
    bool hasPassword() const override { return password; }
    bool isPasswordEnabled() const override { return passwordEnabled; }

    QStringList modes{QStringLiteral("both"), QStringLiteral("temperature"), QStringLiteral("humidity")};
    bool humidity = true;
    LoggingMode loggingSet = TabletDevice::LoggingBoth;
    bool tHigh = false;
    bool seconds = false;
    QString tAlarmsAnswer;
    QString hAlarmsAnswer;
    QString intervalAnswer;
    bool rolloverTaken = true;
    bool written = true;
    bool running = true;
    bool password = false;
    bool passwordEnabled = false;
    // The calls in the order they came, with modes as their numbers. Tests compare the whole list,
    // so an extra, lost or moved call fails them.
    QStringList log;
};

// Thresholds are the same in every task, so rows differ only by mode, interval and rollover. Both
// 2.0 and 8.5 °C fall exactly on a code at either resolution, which keeps rounding out of the
// expected lists.
TabletProgSettings task(int tMode, int hMode, int interval, bool rollover)
{
    TabletProgSettings s;
    s.progMode = TabletProgSettings::ProgNewMission;
    s.tMode = tMode;
    s.tLow = 2.0;
    s.tHigh = 8.5;
    s.hMode = hMode;
    s.hLow = 35.0;
    s.hHigh = 60.0;
    s.interval = interval;
    s.rollover = rollover;
    return s;
}

// setRollover() answers only yes or no, so this text comes from the code under test and not from
// the logger. It has to match to the letter.
const QString kNoRollover = QStringLiteral("Регистратор не поддерживает циклическую запись");

} // namespace

// Lets QtTest carry the settings in a data column. It must stand at global scope, outside the
// unnamed namespace, and before the first addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(TabletProgSettings)

class TestMissionTask : public QObject
{
    Q_OBJECT

private slots:
    void stageTask_data();
    void stageTask();
    void refusals_data();
    void refusals();
    void start_data();
    void start();
};

void TestMissionTask::stageTask_data()
{
    // Values in a row are matched to columns by position, and QFETCH finds them by name and type,
    // so a changed column needs both places changed.
    QTest::addColumn<TabletProgSettings>("task");
    QTest::addColumn<bool>("humidity"); // the logger measures humidity
    QTest::addColumn<QStringList>("staged");
    const int off = TabletProgSettings::ResolutionOff;
    const int normal = TabletProgSettings::ResolutionNormal;
    const int high = TabletProgSettings::ResolutionHigh;
    // 2.0 °C and 8.5 °C are codes 84 and 97 in half degrees, 168 and 194 in quarters.
    QTest::newRow("both quantities") << task(normal, normal, 600, false) << true
                                     << QStringList{"logging 0",      "t resolution 0", "t alarms 84 97",
                                                    "h resolution 0", "h alarms 35 60", "sampling 1",
                                                    "interval 600",   "rollover 0"};
    // ResolutionOff for one quantity is what picks the logging mode: humidity off gives "logging
    // 1" and no "h" steps at all.
    QTest::newRow("temperature only, high resolution")
        << task(high, off, 30, true) << true << QStringList{"logging 1",  "t resolution 1", "t alarms 168 194",
                                                            "sampling 1", "interval 30",    "rollover 1"};
    // The task still carries 2.0 and 8.5 °C, but with temperature off they are not staged. The
    // percent codes stay 35 and 60 at high resolution.
    QTest::newRow("humidity only, high resolution")
        << task(off, high, 600, false) << true << QStringList{"logging 2",  "h resolution 1", "h alarms 35 60",
                                                              "sampling 1", "interval 600",   "rollover 0"};
    // A mode beyond high, from a damaged record, stages the high resolution.
    QTest::newRow("damaged resolution mode") << task(high + 1, off, 600, false) << true
                                             << QStringList{"logging 1",  "t resolution 1", "t alarms 168 194",
                                                            "sampling 1", "interval 600",   "rollover 0"};
    // Beyond what seconds sampling reaches, the interval is staged in minutes.
    QTest::newRow("interval beyond seconds sampling")
        << task(normal, off, 18 * 3600 + 60, false) << true
        << QStringList{"logging 1",  "t resolution 0", "t alarms 84 97", "sampling 1",
                       "sampling 0", "interval 64860", "rollover 0"};
    // The limit itself still belongs to seconds sampling: 64800 is not above maxInterval(), so
    // there is no second sampling step.
    QTest::newRow("the longest seconds interval") << task(normal, off, 18 * 3600, false) << true
                                                  << QStringList{"logging 1",  "t resolution 0", "t alarms 84 97",
                                                                 "sampling 1", "interval 64800", "rollover 0"};
    // A logger without humidity takes no humidity settings, whatever the task says.
    QTest::newRow("humidity asked of a temperature logger")
        << task(normal, normal, 600, false) << false
        << QStringList{"logging 0",  "t resolution 0", "t alarms 84 97",
                       "sampling 1", "interval 600",   "rollover 0"};
}

void TestMissionTask::stageTask()
{
    QFETCH(TabletProgSettings, task);
    QFETCH(bool, humidity);
    QFETCH(QStringList, staged);
    StagingLogger logger;
    logger.humidity = humidity;
    // An empty answer means that nothing was refused; what was staged is judged by the log.
    QCOMPARE(missiontask::stageTask(&logger, task), QStringList());
    QCOMPARE(logger.log, staged);
    // Staging must not set off a mission; that is left to missiontask::start().
    QVERIFY(!logger.log.contains(QStringLiteral("start")));
}

void TestMissionTask::refusals_data()
{
    QTest::addColumn<QString>("tAlarms");
    QTest::addColumn<QString>("hAlarms");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("rollover"); // the logger takes rollover
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("nothing refused") << QString() << QString() << QString() << true << QStringList();
    QTest::newRow("temperature thresholds")
        << QStringLiteral("t refused") << QString() << QString() << true << QStringList{"t refused"};
    // The column holds what the logger takes, so false here is the refusal. The task itself asks
    // for rollover in each row.
    QTest::newRow("rollover") << QString() << QString() << QString() << false << QStringList{kNoRollover};
    QTest::newRow("everything, in the order staged")
        << QStringLiteral("t refused") << QStringLiteral("h refused") << QStringLiteral("interval refused")
        << false << QStringList{"t refused", "h refused", "interval refused", kNoRollover};
}

// What the logger refuses is answered, one text each; everything is staged nonetheless.
void TestMissionTask::refusals()
{
    QFETCH(QString, tAlarms);
    QFETCH(QString, hAlarms);
    QFETCH(QString, interval);
    QFETCH(bool, rollover);
    QFETCH(QStringList, refused);
    StagingLogger logger;
    logger.tAlarmsAnswer = tAlarms;
    logger.hAlarmsAnswer = hAlarms;
    logger.intervalAnswer = interval;
    logger.rolloverTaken = rollover;
    // Both quantities and rollover are on, so each setter that can refuse is called. With rollover
    // off the fake would accept it and the expected text would not appear.
    const TabletProgSettings t = task(TabletProgSettings::ResolutionNormal, TabletProgSettings::ResolutionNormal,
                                      600, true);
    QCOMPARE(missiontask::stageTask(&logger, t), refused);
    // Logging mode, two resolutions, two threshold pairs, sampling, interval and rollover make
    // eight steps. A count below that would mean that a refusal had cut the staging short.
    QCOMPARE(logger.log.size(), 8);
}

void TestMissionTask::start_data()
{
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("outcome");
    // The text depends on the password state and not on the outcome, so even a successful start
    // has the plain write text in this column.
    QTest::addColumn<QString>("failure"); // writeFailureText
    const QString write = QStringLiteral("Ошибка записи в регистратор");
    const QString protectedText = QStringLiteral("Ошибка: Возможно, защищено паролем");
    const int running = int(missiontask::Outcome::Running);
    const int notRunning = int(missiontask::Outcome::NotRunning);
    const int failed = int(missiontask::Outcome::WriteFailed);
    QTest::newRow("started") << true << true << false << false << running << write;
    QTest::newRow("written, not running") << true << false << false << false << notRunning << write;
    QTest::newRow("refused, no password") << false << false << false << false << failed << write;
    QTest::newRow("refused, password off") << false << false << true << false << failed << write;
    // Only an existing password that is also switched on gives this text; the rows around it have
    // one of the two conditions missing.
    QTest::newRow("refused, password on") << false << false << true << true << failed << protectedText;
    // A logger without passwords never gives the password text.
    QTest::newRow("refused, no passwords but enabled") << false << false << false << true << failed << write;
}

void TestMissionTask::start()
{
    QFETCH(bool, written);
    QFETCH(bool, running);
    QFETCH(bool, password);
    QFETCH(bool, enabled);
    QFETCH(int, outcome);
    QFETCH(QString, failure);
    StagingLogger logger;
    logger.written = written;
    logger.running = running;
    logger.password = password;
    logger.passwordEnabled = enabled;
    // Compared as int because the outcome column is an int, which spares the enum a metatype
    // declaration.
    QCOMPARE(int(missiontask::start(&logger)), outcome);
    // One entry shows that the start is tried once, with no retry after a failure, and that
    // nothing is staged again on the way.
    QCOMPARE(logger.log, QStringList{QStringLiteral("start")});
    QCOMPARE(missiontask::writeFailureText(logger), failure);
}

// No application object is made, since the fake needs no event loop. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestMissionTask)
#include "tst_missiontask.moc"
