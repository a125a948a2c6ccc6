// The mission wizard on a scripted logger: its window, the pages each kind of logger gets,
// the defaults at every opening, the page checks, the threshold texts, the wait before the
// start, daylight-saving changes, the outcomes of a start and the passwords.

#include "workspace/sequenceform.h"

#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "foundation/settings.h"
#include "foundation/temperatureformat.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/startwait.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"
#include "tests/support/timezonescope.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"
#include "tests/support/zoneinstants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Code 0 is -40 °C and each step adds half a degree: code 100 gives 10 °C, 150 gives 35 °C and 250
// gives 85 °C. The expected texts and codes in the threshold tests rest on this scale.
double halfDegrees(int raw) { return raw / 2.0 - 40.0; }
// Inverse of halfDegrees, rounded to the nearest code: 30.2 °C gives 140.4 and so 140, which reads
// back as 30.0 °C.
int toHalfDegrees(double c) { return int(std::lround((c + 40.0) * 2.0)); }
double percent(int raw) { return raw; }
int toPercent(double v) { return int(std::lround(v)); }

// A range like the DS1921G's: -40 to 85 °C in half degrees, codes 0 to 250.
const TabletDevice::Range kTempRange(-40.0, 85.0, 0.5, 0, 250, 0, true, halfDegrees, toHalfDegrees);
// One code per whole percent, so a raw humidity threshold and its percentage are the same number.
const TabletDevice::Range kHumRange(0.0, 100.0, 1.0, 0, 100, 0, true, percent, toPercent);

// A logger whose answers a test sets and whose staged values and calls it records.
class WizardLogger : public TabletDevice
{
public:
    WizardLogger(const QVector<short> &rom, TabletSession *session) : TabletDevice(rom, session) {}

    const QVector<uchar> &rawData() const override { return image; }
    QString familyName() const override { return QStringLiteral("Test"); }
    QString modelName() const override { return QStringLiteral("TEST"); }
    // Together with readTime this is the base of the clock estimate: the tests expect the logger's
    // time to be this value plus the time passed since the read, unless the clock is stopped.
    QDateTime deviceTime() const override { return clock; }
    QDateTime readTime() const override { return readStamp; }
    QDateTime clockSetting() const override { return clockSet; }
    // Besides the time it is given, this notes the moment of the call on the virtual clock.
    // waitBeforeStart subtracts the moment of the click from it to learn how long the form waited.
    bool setClockSetting(const QDateTime &time) override
    {
        calls << QStringLiteral("setClockSetting");
        clockSet = time;
        clockSetAtMs = vl::Clock::instance().currentMSecsSinceEpoch();
        return true;
    }
    const QStringList &samplingModes() const override { return sampling; }
    // Not entered in calls, but it has an effect: the mode stored here decides which limit
    // maxInterval returns.
    void setSamplingMode(SamplingMode mode) override { samplingSet = mode; }
    QString missionStateText() const override { return QString(); }
    bool isMissionRunning() const override { return running; }
    // The return value follows startOk alone, while running also needs runsAfterStart. With
    // startOk true and runsAfterStart false the logger accepts the start and yet reports no
    // running mission, which outcomes tests as a case of its own.
    bool startMission() override
    {
        calls << QStringLiteral("startMission");
        running = startOk && runsAfterStart;
        return startOk;
    }
    bool stopMission() override { return true; }
    QDateTime missionStart() const override { return QDateTime(); }
    QDateTime missionEnd() const override { return QDateTime(); }
    void clearData() override { calls << QStringLiteral("clearData"); }

    bool temperatureInSettings() const override { return temperature; }
    const QStringList &temperatureResolutions() const override { return tResolutions; }
    Resolution temperatureResolution() const override { return tResolution; }
    void setTemperatureResolution(Resolution resolution) override { tResolution = resolution; }
    const Range &temperatureRange() const override { return kTempRange; }
    const Range &temperatureRangeForSettings() const override { return kTempRange; }
    Alarms temperatureAlarms() const override { return tAlarmsRead; }
    // The values are stored before they are judged, so a refused pair is still visible in tAlarms.
    // Equal thresholds pass; 200 over 100 is refused. The call is left out of calls because pages
    // stage thresholds on Next, and tests check that calls stays empty until the start.
    QString setTemperatureAlarms(const Alarms &raw) override
    {
        tAlarms = raw;
        return raw.low > raw.high ? QStringLiteral("low above high") : QString();
    }
    bool humidityInSettings() const override { return humidity; }
    const QStringList &humidityResolutions() const override { return hResolutions; }
    Resolution humidityResolution() const override { return hResolution; }
    void setHumidityResolution(Resolution resolution) override { hResolution = resolution; }
    // A logger without humidity answers with defaultRange, so the reference returned is valid for
    // each kind.
    const Range &humidityRange() const override { return humidity ? kHumRange : defaultRange; }
    const Range &humidityRangeForSettings() const override { return humidity ? kHumRange : defaultRange; }
    QString setHumidityAlarms(const Alarms &raw) override
    {
        hAlarms = raw;
        return QString();
    }

    bool hasLogInfo() const override { return logInfo; }
    const QStringList &loggingModes() const override { return modes; }
    LoggingMode loggingMode() const override { return mode; }
    // A mode numbered at or past the end of the modes list is ignored. With an empty list, as for
    // the DS1921-like logger, the mode therefore keeps its initial LoggingBoth.
    void setLoggingMode(LoggingMode m) override
    {
        if (m < modes.size())
            mode = m;
    }
    int capacityForSettings() const override { return capacity; }
    // The limit depends on the sampling mode staged last: secondsLimit in seconds mode, otherwise
    // 255 minutes, which is 15300 s. The form has to set the mode before this answer applies to
    // it.
    int maxInterval() const override { return samplingSet == SamplingSeconds ? secondsLimit : 255 * 60; }
    int intervalSetting() const override { return intervalSet; }
    // Like the thresholds, the interval is stored even when it is refused. Only values below one
    // second give an error.
    QString setInterval(int seconds) override
    {
        intervalSet = seconds;
        return seconds < 1 ? QStringLiteral("interval too short") : QString();
    }
    // 65535 minutes are 45 days, 12 hours and 15 minutes. The latest permitted starts in
    // pageChecks and latestStartToTheMinute are derived from this.
    int maxStartDelay() const override { return 65535 * 60; }
    // Takes any number, negative ones included, so a test can read exactly what the form computed;
    // startNowDelay expects -19 here.
    QString setStartDelay(int seconds) override
    {
        calls << QStringLiteral("setStartDelay");
        delaySet = seconds;
        return QString();
    }
    bool rolloverSetting() const override { return rollover; }
    // Switching the ring buffer off succeeds on any logger. Switching it on fails when ringAllowed
    // is false, and the former setting then stays.
    bool setRollover(bool on) override
    {
        if (on && !ringAllowed)
            return false;
        rollover = on;
        return true;
    }
    bool hasClockControl() const override { return clockControl; }
    bool isClockStopped() const override { return clockStopped; }

    bool hasComment() const override { return commentable; }
    int commentMaxLength() const override { return commentMax; }
    QString comment() const override { return commentRead; }
    // The text and the call are recorded even when commentError makes the write fail, so a test
    // can see that the attempt was made before the start was given up.
    QString setComment(const QString &text) override
    {
        calls << QStringLiteral("setComment");
        commentWritten = text;
        return commentError;
    }
    bool hasPassword() const override { return passwords; }
    bool isPasswordEnabled() const override { return protectedNow; }
    // An empty string is recorded like any other password. The passwords test fills both fields
    // with a stale text first to see it replaced by empty ones.
    void setPasswords(const QString &readPassword, const QString &fullPassword) override
    {
        calls << QStringLiteral("setPasswords");
        readPw = readPassword;
        fullPw = fullPassword;
    }

    // Answers.
    QDateTime clock;
    // The moment on the virtual clock at which `clock` was read. Both have to be set as a pair, or
    // the estimated logger time is shifted by the difference.
    QDateTime readStamp;
    // These initial answers describe the DS1921-like logger: temperature, a log and a comment, but
    // no humidity and no passwords. configure changes only what differs from them.
    bool temperature = true, humidity = false, logInfo = true, commentable = true;
    bool passwords = false, protectedNow = false, ringAllowed = true;
    bool clockControl = false, clockStopped = false;
    bool startOk = true, runsAfterStart = true;
    QStringList modes, tResolutions, hResolutions, sampling;
    // capacity is the number of samples from which the log's length follows: at 5 minutes, 2048
    // samples last 10240 minutes. secondsLimit is the longest interval, in seconds, that seconds
    // mode accepts.
    int capacity = 2048, commentMax = 32, secondsLimit = 255;
    QString commentRead, commentError;
    // Codes for 10 °C and 35 °C, the thresholds the wizard is expected to show when it opens.
    Alarms tAlarmsRead{100, 150};
    // Staged and written.
    QStringList calls;
    QDateTime clockSet;
    // Milliseconds of the virtual clock, not of the real one, so a wait can be measured exactly
    // however long the test itself runs.
    qint64 clockSetAtMs = 0;
    int delaySet = 0, intervalSet = 0;
    SamplingMode samplingSet = SamplingMinutes;
    // Reported until a setLoggingMode call is accepted; with an empty modes list it remains as it
    // is.
    LoggingMode mode = LoggingBoth;
    Resolution tResolution = Resolution8Bit, hResolution = Resolution8Bit;
    bool rollover = false, running = false;
    Alarms tAlarms, hAlarms;
    QString commentWritten, readPw, fullPw;
    QVector<uchar> image;
};

// The feature sets that decide which wizard pages appear. configure turns a kind into the logger's
// answers, and the data tables pass kinds as a column.
enum class Kind { Ds1921Like, Ds1922Like, Ds1923Like, ClockOnly };

// Expects a freshly built logger: it only sets what differs from the member initialisers and does
// not reset earlier changes.
void configure(WizardLogger *logger, Kind kind)
{
    switch (kind) {
    case Kind::Ds1921Like:
        // Nothing to set, since the initial answers already describe this kind. Its resolution,
        // sampling and mode lists stay empty, and pageApplicability expects no pg_mode page for
        // it.
        break;
    case Kind::Ds1922Like:
        // Having resolutions and sampling modes to choose from goes with the pg_mode page, which
        // the page table expects for this kind and the next.
        logger->tResolutions = QStringList{QStringLiteral("8 bit"), QStringLiteral("11 bit")};
        logger->sampling = QStringList{QStringLiteral("minutes"), QStringLiteral("seconds")};
        logger->passwords = true;
        break;
    case Kind::Ds1923Like:
        // Three logging modes here, so setLoggingMode accepts the numbers 0 to 2 for this kind
        // only.
        logger->modes = QStringList{QStringLiteral("T"), QStringLiteral("H"), QStringLiteral("T+H")};
        logger->tResolutions = QStringList{QStringLiteral("8 bit"), QStringLiteral("11 bit")};
        logger->hResolutions = QStringList{QStringLiteral("8 bit"), QStringLiteral("12 bit")};
        logger->humidity = true;
        logger->sampling = QStringList{QStringLiteral("minutes"), QStringLiteral("seconds")};
        logger->passwords = true;
        break;
    case Kind::ClockOnly:
        // Without temperature, log and comment there is nothing to ask between the clock page and
        // the last one, so the wizard has just two pages.
        logger->temperature = false;
        logger->logInfo = false;
        logger->commentable = false;
        break;
    }
}

} // namespace

// Makes Kind usable as a test data column through addColumn and QFETCH. The macro has to stand at
// global scope, which is why it follows the unnamed namespace instead of sitting beside the enum.
Q_DECLARE_METATYPE(Kind)

class TestSequenceForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, whereas init and cleanup run around each test
    // function and, for data-driven ones, around each row. No row therefore sees the form, clock
    // or logger of the row before it.
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void openWithoutLoggerStaysClosed();
    // Qt Test pairs a function whose name ends in _data with the test of the same name, and calls
    // it to fill the table before the test runs row by row. Renaming one without the other breaks
    // the pair.
    void pageApplicability_data();
    void pageApplicability();
    void defaultsAtEveryOpening();
    void pageChecks_data();
    void pageChecks();
    void latestStartToTheMinute();
    void thresholdTexts_data();
    void thresholdTexts();
    void pendingThresholdEditIsStaged();
    void waitBeforeStart_data();
    void waitBeforeStart();
    void startDelay_data();
    void startDelay();
    void pastStartAskedAgain();
    void pcClockAtOffsetNearChange();
    void fieldFollowsTheComputerAcrossTheChange();
    void estimateKeptAcrossChange();
    void computerClockInEveryZone_data();
    void computerClockInEveryZone();
    void chosenZoneIsWholeHours();
    void fieldTouchedAndSetBack_data();
    void fieldTouchedAndSetBack();
    void duration_data();
    void duration();
    void summary_data();
    void summary();
    void frozenClock();
    void startNowDelay();
    void outcomes_data();
    void outcomes();
    void loggerPulledWhileOpen();
    void passwords_data();
    void passwords();
    void inputsEmptyAfterEveryClose_data();
    void inputsEmptyAfterEveryClose();
    void grabs_data();
    void grabs();

private:
    WizardLogger *addLogger(Kind kind);
    void openOn(WizardLogger *logger);
    QString pageName() const;
    void next();
    void back();
    // The default limit of 12 equals the number of pages, so it is enough to get from the first
    // page to the last, and it ends the loop if the wizard refuses to move on.
    void goToPage(const char *name, int limit = 12);
    void tick();
    template <typename T>
    T *w(const char *name) const
    {
        return m_form->findChild<T *>(QString::fromLatin1(name));
    }

    // Holds the settings written during the run and is deleted with the test object, so nothing is
    // left behind.
    QTemporaryDir m_dir;
    // m_scope is built from a pointer to this clock. The clock is declared first so that it also
    // outlives the scope if the members are destroyed without cleanup.
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_scope;
    std::unique_ptr<TabletSession> m_session;
    std::unique_ptr<SequenceForm> m_form;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Counts up over the whole run and is not reset by init, so no two loggers share a ROM.
    int m_serial = 1;
};

// Has to come before the first use of the settings in init, so that the tests work on a temporary
// directory.
void TestSequenceForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::setStorageDirForTesting(m_dir.path());
}

// Builds the fixture from the bottom up: the virtual clock and its scope come first because the
// logger's read stamp and the form's times are taken from it, then the session, the scripted
// dialogs and the form. Unit 0 and two decimals fix the texts, such as 35.00 °C, that tests
// compare.
void TestSequenceForm::init()
{
    Settings::resetForTesting();
    TemperatureFormat::instance().unit = 0;
    TemperatureFormat::instance().decimals = 2;
    m_clock = std::make_unique<vl::VirtualClock>();
    m_scope = std::make_unique<vl::ClockScope>(m_clock.get());
    // The fields of the utc value are used as wall time here. Noon and 20 seconds differs from the
    // logger's 11:00:00 in both hour and second, so a result shows which of the two clocks was
    // used.
    m_clock->setLocalWallTime(utc(2026, 6, 10, 12, 0, 20));
    m_session = std::make_unique<TabletSession>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_form = std::make_unique<SequenceForm>();
}

// Takes the fixture down in an order that respects the pointers: the form goes before the session
// whose logger it was opened on, and the scope goes before the clock it points to. The settings
// and the unit are global, so they are put back for the next test.
void TestSequenceForm::cleanup()
{
    m_form.reset();
    m_dialogs.reset();
    m_session.reset();
    m_scope.reset();
    m_clock.reset();
    Settings::resetForTesting();
    TemperatureFormat::instance().unit = 0;
}

// Each call makes a further logger with a serial of its own and puts it in the session. Its clock
// reads 11:00:00 at the present virtual moment; tests that need another pair overwrite clock and
// readStamp before they open the form.
WizardLogger *TestSequenceForm::addLogger(Kind kind)
{
    QVector<short> rom{0x21, short(m_serial++), 0, 0, 0, 0, 0, 0};
    auto *logger = new WizardLogger(rom, m_session.get());
    configure(logger, kind);
    logger->readStamp = vl::localNow();
    logger->clock = utc(2026, 6, 10, 11, 0, 0);
    // The session's list holds the logger from here on. A test that wants to remove one has to
    // take it off this list before deleting it, as loggerPulledWhileOpen does.
    m_session->devices.append(logger);
    return logger;
}

// QVERIFY in a helper returns from the helper only. The calling test is marked as failed but
// continues with its next statement.
void TestSequenceForm::openOn(WizardLogger *logger)
{
    m_form->open(logger);
    QVERIFY(m_form->isVisible());
}

// Pages are identified by object name and not by index, so a test reads as the page it means and
// is independent of the page's place in the stack.
QString TestSequenceForm::pageName() const
{
    return w<QStackedWidget>("stackedWidget")->currentWidget()->objectName();
}

// click() does nothing on a disabled button, so on the last page, where Next is disabled, the call
// leaves the wizard where it is.
void TestSequenceForm::next()
{
    w<QPushButton>("bt_com_next")->click();
}

void TestSequenceForm::back()
{
    w<QPushButton>("bt_com_pref")->click();
}

// Only walks forward, and each step passes that page's own checks. If a page refuses its input, or
// the target lies behind the current page, the loop ends at the limit or the last page and the
// comparison reports which page was reached.
void TestSequenceForm::goToPage(const char *name, int limit)
{
    for (int i = 0; i < limit && pageName() != QLatin1String(name); ++i)
        next();
    QCOMPARE(pageName(), QString::fromLatin1(name));
}

// Delivers a timer event to the form directly, so its periodic update runs at once and not after
// real time. The id 0 belongs to no running timer; the tests rely on the form updating whatever
// the id.
void TestSequenceForm::tick()
{
    QTimerEvent event(0);
    QCoreApplication::sendEvent(m_form.get(), &event);
}

// ---------------------------------------------------------------------------------------

void TestSequenceForm::form()
{
    checkSecondaryWindow(m_form.get(), QStringLiteral("SequenceForm"), QStringLiteral("Запуск новой миссии"));
    QStackedWidget *stack = namedChild<QStackedWidget>(m_form.get(), "stackedWidget");
    QVERIFY(stack);
    // Counts all pages in the stack, including those a given logger skips. The walking limits of
    // 12 in this class match it.
    QCOMPARE(stack->count(), 12);
    const QStringList pages{"pg_currDT", "pg_mode", "pg_tAlarm", "pg_hAlarm", "pg_delay", "pg_interval",
                            "pg_roll", "pg_measurement", "pg_comment", "pg_passwordW", "pg_passwordR", "pg_fin"};
    // The order is checked as well as the names, because the pages a logger gets are expected in
    // this same order.
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(stack->widget(i)->objectName(), pages.at(i));
    QCOMPARE(namedChild<QPushButton>(m_form.get(), "bt_com_close")->text(), QStringLiteral("Отмена"));
    QCOMPARE(namedChild<QPushButton>(m_form.get(), "bt_com_pref")->text(), QStringLiteral("<- Назад"));
    QCOMPARE(namedChild<QPushButton>(m_form.get(), "bt_com_next")->text(), QStringLiteral("Вперёд ->"));
    QCOMPARE(namedChild<QPushButton>(m_form.get(), "bt_com_start")->text(), QStringLiteral("Запуск"));
    // Checks both inputs of each password page, since the repeated entry would show the password
    // as well.
    for (const char *name : {"ed_passwordW_input1", "ed_passwordW_input2", "ed_passwordR_input1", "ed_passwordR_input2"})
        QCOMPARE(namedChild<QLineEdit>(m_form.get(), name)->echoMode(), QLineEdit::Password);
    // Every offset a zone has, UTC-12 to UTC+14, and no wrap from one end to the other.
    QCOMPARE(namedChild<QSpinBox>(m_form.get(), "ed_currDT_pcTZ")->minimum(), -12);
    QCOMPARE(namedChild<QSpinBox>(m_form.get(), "ed_currDT_pcTZ")->maximum(), 14);
    QVERIFY(!namedChild<QSpinBox>(m_form.get(), "ed_currDT_pcTZ")->wrapping());
    // Index 1 has to be the ring buffer: pageChecks selects it by that number.
    QCOMPARE(namedChild<QComboBox>(m_form.get(), "cb_roll_type")->itemText(1), QStringLiteral("Кольцевой"));
    // The two spaces inside this caption are part of the text, and the comparison is exact.
    QCOMPARE(namedChild<QLabel>(m_form.get(), "lb_hAlarm_caption")->text(), QStringLiteral("Аварийные пороги  влажности:"));
}

// The window stays shut when there is no logger, and the buttons and timer must then cope without
// one. Reaching the last line shows that none of the three calls needed a logger.
void TestSequenceForm::openWithoutLoggerStaysClosed()
{
    m_form->open(nullptr);
    QVERIFY(!m_form->isVisible());
    next();
    back();
    tick();
    QVERIFY(!m_form->isVisible());
}

void TestSequenceForm::pageApplicability_data()
{
    // The columns are the kind, the password setting, whether a write password is typed on the
    // way, and the pages expected from first to last.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("writePassword");
    QTest::addColumn<QStringList>("pages");
    // The five pages that the rows of logging loggers share, placed between the threshold pages
    // and the password pages.
    const QStringList logged{"pg_delay", "pg_interval", "pg_roll", "pg_measurement", "pg_comment"};
    // The password setting is on here, yet no password page is expected, because the logger itself
    // has no passwords. Both conditions have to hold.
    QTest::newRow("DS1921-like") << Kind::Ds1921Like << true << false
                                 << (QStringList{"pg_currDT", "pg_tAlarm"} + logged + QStringList{"pg_fin"});
    QTest::newRow("DS1922-like, flag off") << Kind::Ds1922Like << false << false
                                           << (QStringList{"pg_currDT", "pg_mode", "pg_tAlarm"} + logged + QStringList{"pg_fin"});
    // pg_passwordR is absent although the logger has passwords and the setting is on: the read
    // password is only asked for once a write password has been given, as the next row does.
    QTest::newRow("DS1922-like, flag on") << Kind::Ds1922Like << true << false
                                          << (QStringList{"pg_currDT", "pg_mode", "pg_tAlarm"} + logged + QStringList{"pg_passwordW", "pg_fin"});
    QTest::newRow("DS1923-like, flag on, write password")
        << Kind::Ds1923Like << true << true
        << (QStringList{"pg_currDT", "pg_mode", "pg_tAlarm", "pg_hAlarm"} + logged
            + QStringList{"pg_passwordW", "pg_passwordR", "pg_fin"});
    QTest::newRow("clock only") << Kind::ClockOnly << true << false << QStringList{"pg_currDT", "pg_fin"};
}

// Walks forward to the last page and back again. The two lists must be equal, so a page skipped on
// the way forward has to be skipped on the way back too.
void TestSequenceForm::pageApplicability()
{
    QFETCH(Kind, kind);
    QFETCH(bool, flag);
    QFETCH(bool, writePassword);
    QFETCH(QStringList, pages);
    Settings::instance().passwordEnabled = flag;
    WizardLogger *logger = addLogger(kind);
    openOn(logger);
    QStringList seen{pageName()};
    QVERIFY(!w<QPushButton>("bt_com_pref")->isEnabled());
    // The bound keeps a wizard that is stuck on a page from looping for ever; the comparison of
    // the lists then fails and shows where it stopped.
    for (int i = 0; i < 12 && pageName() != QLatin1String("pg_fin"); ++i) {
        QVERIFY(!w<QPushButton>("bt_com_start")->isEnabled());
        if (pageName() == QLatin1String("pg_passwordW") && writePassword) {
            // Next leaves this page only with two equal, non-empty entries when the box is ticked,
            // so both fields are filled.
            w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
            w<QLineEdit>("ed_passwordW_input1")->setText(QStringLiteral("secret"));
            w<QLineEdit>("ed_passwordW_input2")->setText(QStringLiteral("secret"));
        }
        next();
        seen << pageName();
    }
    QCOMPARE(seen, pages);
    QVERIFY(w<QPushButton>("bt_com_start")->isEnabled());
    QVERIFY(!w<QPushButton>("bt_com_next")->isEnabled());
    // The default values have to pass each page's check without any box being shown.
    QCOMPARE(m_dialogs->asked.size(), 0);
    QStringList backwards{pageName()};
    for (int i = 0; i < 12 && pageName() != QLatin1String("pg_currDT"); ++i) {
        back();
        // Prepending puts the pages met on the way back into forward order, so both walks are
        // compared with the same list.
        backwards.prepend(pageName());
    }
    QCOMPARE(backwards, pages);
    QVERIFY(logger->calls.isEmpty()); // nothing written
}

// Changes values on several pages, cancels, and opens the form on the same logger again. The
// second opening must start from defaults and from what the logger reports, with nothing left over
// from the first.
void TestSequenceForm::defaultsAtEveryOpening()
{
    Settings::instance().passwordEnabled = true;
    WizardLogger *logger = addLogger(Kind::Ds1922Like);
    logger->commentRead = QStringLiteral("from the logger");
    openOn(logger);
    // UTC+5 differs from the local zone's +2, so the check after reopening can tell a reset field
    // from one that was kept.
    w<QSpinBox>("ed_currDT_pcTZ")->setValue(5);
    w<QCheckBox>("cb_currDT_sinc")->setChecked(false);
    goToPage("pg_delay");
    w<QCheckBox>("cb_delay_without")->setChecked(false);
    goToPage("pg_interval");
    w<QSpinBox>("sb_interval_val_mm")->setValue(17);
    w<QSpinBox>("sb_interval_val_hh")->setValue(3);
    goToPage("pg_passwordW");
    w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
    // Only the first field is filled, which is an unfinished entry. Cancel has to clear it without
    // a password check.
    w<QLineEdit>("ed_passwordW_input1")->setText(QStringLiteral("abc"));
    w<QPushButton>("bt_com_close")->click();
    QVERIFY(!m_form->isVisible());

    // The form object is the same one, so what is checked below is the reset done by closing and
    // opening and not the state of a new window.
    openOn(logger);
    QCOMPARE(pageName(), QStringLiteral("pg_currDT"));
    QCOMPARE(w<QSpinBox>("ed_currDT_pcTZ")->value(), 2); // Berlin in summer
    QVERIFY(w<QCheckBox>("cb_currDT_sinc")->isChecked());
    QVERIFY(w<QCheckBox>("cb_currDT_sinc")->isEnabled());
    QVERIFY(w<QCheckBox>("cb_delay_without")->isChecked());
    QCOMPARE(w<QSpinBox>("sb_interval_val_dd")->value(), 0);
    QCOMPARE(w<QSpinBox>("sb_interval_val_hh")->value(), 0);
    QCOMPARE(w<QSpinBox>("sb_interval_val_mm")->value(), 5);
    QCOMPARE(w<QSpinBox>("sb_interval_val_ss")->value(), 0);
    QVERIFY(!w<QCheckBox>("cb_passwordW_enable")->isChecked());
    QVERIFY(w<QLineEdit>("ed_passwordW_input1")->text().isEmpty());
    // The inputs are disabled again, since they go with the box, which is unticked after opening.
    QVERIFY(!w<QLineEdit>("ed_passwordW_input1")->isEnabled());
    QCOMPARE(w<QLineEdit>("ed_comment_text")->text(), QStringLiteral("from the logger"));
    QCOMPARE(w<QScrollBar>("sb_tAlarm_low")->value(), 100);
    QCOMPARE(w<QScrollBar>("sb_tAlarm_high")->value(), 150);

    // A logger whose clock was not read: the computer's clock is used and cannot be unticked.
    WizardLogger *unread = addLogger(Kind::Ds1921Like);
    // A null QDateTime stands for a clock that was not read.
    unread->clock = QDateTime();
    m_form->open(unread);
    QVERIFY(w<QCheckBox>("cb_currDT_sinc")->isChecked());
    QVERIFY(!w<QCheckBox>("cb_currDT_sinc")->isEnabled());
    // Checks the first logger: cancelling and then opening on another logger wrote nothing to it.
    QVERIFY(logger->calls.isEmpty());
}

// Each row names a page, something to do on it, and either the error box or the question that Next
// must bring up. Exactly one of the last two columns is filled.
void TestSequenceForm::pageChecks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("error"); // the error box, or empty
    QTest::addColumn<QString>("question"); // the question answered "Нет", or empty

    const QString pastStart = QStringLiteral("Дата отложенного запуска не может быть меньше текущей даты.\nНачать измерения сразу?");
    const QString battery = QStringLiteral(
        "Установка интервала меньше одной минуты приводит к повышенному износу батарейки регистратора, что может "
        "привести его к быстрому выходу из строя.\n\nДанный случай не может считаться гарантийным.\n\nПродолжить?");
    QTest::newRow("thresholds refused") << "pg_tAlarm" << "low above high" << "low above high" << "";
    // 65535 minutes after 12:00:20 on 10 June is 00:15:20 on 26 July. The message names that limit
    // to the minute, and the test chooses 00:16, one minute beyond it.
    QTest::newRow("start too late") << "pg_delay" << "too late"
                                    << "Слишком большая задержка. Максимальная отсрочка начала измерений: 2026-07-26 00:15" << "";
    QTest::newRow("start in the past") << "pg_delay" << "past" << "" << pastStart;
    // The editors hold 12:00 while the clock reads 12:00:20, so even the current minute already
    // lies 20 seconds in the past.
    QTest::newRow("start this minute") << "pg_delay" << "this minute" << "" << pastStart;
    QTest::newRow("interval 0 refused") << "pg_interval" << "interval 0" << "interval too short" << "";
    // The longest interval that still brings up the battery question; it is meant for intervals
    // below one minute.
    QTest::newRow("interval 59 s") << "pg_interval" << "interval 59" << "" << battery;
    QTest::newRow("ring refused") << "pg_roll" << "ring refused"
                                  << "Выбранный режим буфера не поддерживается данным регистратором" << "";
    QTest::newRow("comment too long") << "pg_comment" << "comment 33" << "Максимально допустимый размер комментария: 32" << "";
    QTest::newRow("password empty") << "pg_passwordW" << "password empty" << "Пароль не может быть пустым" << "";
    // Nine characters, one more than permitted. Row set-up for the read password page uses eight,
    // the longest that passes.
    QTest::newRow("password 9") << "pg_passwordW" << "password 9" << "Максимально допустимый размер пароля: 8" << "";
    QTest::newRow("passwords differ") << "pg_passwordW" << "passwords differ" << "Введённые пароли не совпадают" << "";
    QTest::newRow("read password empty") << "pg_passwordR" << "read password empty" << "Пароль не может быть пустым" << "";
    QTest::newRow("read passwords differ") << "pg_passwordR" << "read passwords differ" << "Введённые пароли не совпадают" << "";
}

// Goes to the page, makes one bad entry and presses Next once. The wizard must stay on that page,
// show exactly one box with the expected text, and write nothing to the logger.
void TestSequenceForm::pageChecks()
{
    QFETCH(QString, page);
    QFETCH(QString, action);
    QFETCH(QString, error);
    QFETCH(QString, question);
    Settings::instance().passwordEnabled = true;
    WizardLogger *logger = addLogger(Kind::Ds1922Like);
    // Has no influence on the other rows, as the buffer type is only refused when the ring is
    // switched on.
    logger->ringAllowed = false;
    openOn(logger);
    if (page == QLatin1String("pg_passwordR")) {
        // The read password page exists only after a valid write password, so one is entered
        // first.
        goToPage("pg_passwordW");
        w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
        w<QLineEdit>("ed_passwordW_input1")->setText(QStringLiteral("12345678"));
        w<QLineEdit>("ed_passwordW_input2")->setText(QStringLiteral("12345678"));
    }
    goToPage(qPrintable(page));

    // Unticks the box for starting without delay before filling in the editors, since the chosen
    // date and time only count when it is off.
    auto setStart = [&](const QDateTime &t) {
        w<QCheckBox>("cb_delay_without")->setChecked(false);
        w<QDateEdit>("dt_delay_data")->setDate(t.date());
        w<QTimeEdit>("dt_delay_time")->setTime(t.time());
    };
    if (action == QLatin1String("low above high")) {
        // Codes 200 and 100 are 60 °C and 10 °C. The bars themselves accept the crossed pair; it
        // is the logger's answer on Next that refuses it.
        w<QScrollBar>("sb_tAlarm_low")->setValue(200);
        w<QScrollBar>("sb_tAlarm_high")->setValue(100);
    } else if (action == QLatin1String("too late")) {
        setStart(utc(2026, 7, 26, 0, 16)); // 65535 minutes after 12:00:20
    } else if (action == QLatin1String("past")) {
        setStart(utc(2026, 6, 10, 11, 59));
    } else if (action == QLatin1String("this minute")) {
        w<QCheckBox>("cb_delay_without")->setChecked(false); // the editors hold the current minute
    } else if (action == QLatin1String("interval 0")) {
        // The default interval is 5 minutes with the other boxes at 0, so clearing the minutes
        // leaves 0 seconds.
        w<QSpinBox>("sb_interval_val_mm")->setValue(0);
    } else if (action == QLatin1String("interval 59")) {
        w<QSpinBox>("sb_interval_val_mm")->setValue(0);
        w<QSpinBox>("sb_interval_val_ss")->setValue(59);
    } else if (action == QLatin1String("ring refused")) {
        w<QComboBox>("cb_roll_type")->setCurrentIndex(1);
    } else if (action == QLatin1String("comment 33")) {
        w<QLineEdit>("ed_comment_text")->setText(QString(33, QLatin1Char('x')));
    } else if (action.startsWith(QLatin1String("password")) || action.startsWith(QLatin1String("read"))) {
        // The beginning of the action picks the page's widgets and its ending picks the entry. The
        // actions ending in "empty" match neither branch below and leave both fields blank with
        // the box ticked.
        const char *box = action.startsWith(QLatin1String("read")) ? "cb_passwordR_enable" : "cb_passwordW_enable";
        const char *in1 = action.startsWith(QLatin1String("read")) ? "ed_passwordR_input1" : "ed_passwordW_input1";
        const char *in2 = action.startsWith(QLatin1String("read")) ? "ed_passwordR_input2" : "ed_passwordW_input2";
        w<QCheckBox>(box)->setChecked(true);
        if (action.endsWith(QLatin1String("9"))) {
            w<QLineEdit>(in1)->setText(QStringLiteral("123456789"));
            w<QLineEdit>(in2)->setText(QStringLiteral("123456789"));
        } else if (action.endsWith(QLatin1String("differ"))) {
            w<QLineEdit>(in1)->setText(QStringLiteral("abc"));
            w<QLineEdit>(in2)->setText(QStringLiteral("abd"));
        }
    }
    // The answer has to be queued before Next is pressed, because the question is asked and
    // answered inside that click. Message boxes need no answer.
    if (!question.isEmpty())
        m_dialogs->answer(QStringLiteral("Нет"));
    next();
    QCOMPARE(pageName(), page);
    QCOMPARE(m_dialogs->asked.size(), 1);
    if (!error.isEmpty()) {
        QCOMPARE(m_dialogs->asked.first().kind, QStringLiteral("message"));
        QCOMPARE(m_dialogs->asked.first().text, error);
    } else {
        QCOMPARE(m_dialogs->asked.first().kind, QStringLiteral("question"));
        QCOMPARE(m_dialogs->asked.first().text, question);
        QCOMPARE(m_dialogs->asked.first().buttons, (QStringList{"Да", "Нет"}));
    }
    // Makes sure that no question came up for which the test had queued nothing.
    QCOMPARE(m_dialogs->unanswered, 0);
    QVERIFY(logger->calls.isEmpty());
}

// The latest start is measured on the logger's own clock when that is chosen, and the seconds of
// the limit are dropped: the minute that contains the limit is accepted and the next one is
// refused.
void TestSequenceForm::latestStartToTheMinute()
{
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    w<QCheckBox>("cb_currDT_sinc")->setChecked(false); // the logger's clock: 11:00:00 at the read
    // The time passed since the read counts. The estimate is now 11:00:30, so the limit is
    // 23:15:30 on 25 July.
    m_clock->advanceMs(30 * kSecondMs);
    goToPage("pg_delay");
    w<QCheckBox>("cb_delay_without")->setChecked(false);
    const QDateTime latest = utc(2026, 6, 10, 11, 0, 30).addSecs(logger->maxStartDelay());
    w<QDateEdit>("dt_delay_data")->setDate(latest.date());
    // Chooses 23:15, the limit's own minute, which must pass.
    w<QTimeEdit>("dt_delay_time")->setTime(QTime(latest.time().hour(), latest.time().minute()));
    next();
    QCOMPARE(pageName(), QStringLiteral("pg_interval"));
    back();
    // 23:16 is 30 seconds past the limit. The date can stay as it is, since the added minute does
    // not cross midnight.
    w<QTimeEdit>("dt_delay_time")->setTime(QTime(latest.time().hour(), latest.time().minute()).addSecs(60));
    next();
    QCOMPARE(pageName(), QStringLiteral("pg_delay"));
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().text,
             QStringLiteral("Слишком большая задержка. Максимальная отсрочка начала измерений: ")
                 + latest.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

void TestSequenceForm::thresholdTexts_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("raw"); // the code the text becomes; the current one 100 (10 °C)
    // The code the bar has before the text is typed; a text that is no usable number has to leave
    // it there.
    const int current = 100;
    // These rows hold in each unit. Words, a decimal comma, nan, infinities and an empty text keep
    // the current code, while finite numbers of any size are taken and limited to the ends of the
    // range, 0 and 250.
    for (int unit : {0, 1, 2}) {
        const char *u = unit == 0 ? "C" : unit == 1 ? "F" : "K";
        auto row = [&](const char *typed, int raw) {
            QTest::addRow("%s, %s", u, typed) << unit << QString::fromUtf8(typed) << raw;
        };
        row("abc", current);
        row("3,5", current);
        row("nan", current);
        row("inf", current);
        row("-inf", current);
        row("1e300", 250);
        row("-1e300", 0);
        row("", current);
    }
    QTest::newRow("C, 30") << 0 << "30" << 140;
    QTest::newRow("C, 30 °C") << 0 << "30 °C" << 140;
    QTest::newRow("C, 30.2 rounds to a half degree") << 0 << "30.2" << 140;
    // 86 °F is 30 °C, so the code is (30 + 40) * 2 = 140, as for the Celsius rows.
    QTest::newRow("F, 86") << 1 << "86" << 140;
    QTest::newRow("F, 86 °F") << 1 << "86 °F" << 140;
    // (-1.11 + 40) * 2 is 77.8, which rounds to 78.
    QTest::newRow("F, 30") << 1 << "30" << 78; // -1.11 °C -> -1.0 °C
    QTest::newRow("K, 303.15") << 2 << "303.15 K" << 140;
    // 30 K is -243.15 °C, far below -40 °C, so the result is limited to code 0.
    QTest::newRow("K, 30 below the range") << 2 << "30" << 0;
}

// Types a text into the low threshold field and follows it through the form: to the bar, back to
// the rewritten field, and to the logger on Next.
void TestSequenceForm::thresholdTexts()
{
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(int, raw);
    // Set before the form opens, so the texts are shown and read in the row's unit from the
    // beginning.
    TemperatureFormat::instance().unit = unit;
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    // The high threshold is put at the top of the range so that no low code can exceed it. With
    // the usual 150, the row that ends at 250 would be refused on Next.
    logger->tAlarmsRead = Alarms{100, 250};
    openOn(logger);
    goToPage("pg_tAlarm");
    QLineEdit *field = w<QLineEdit>("ed_tAlarm_low");
    QScrollBar *bar = w<QScrollBar>("sb_tAlarm_low");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 250);
    field->setText(typed);
    // setText does not emit editingFinished, so the signal is raised by hand as if the user had
    // left the field.
    QMetaObject::invokeMethod(field, "editingFinished");
    QCOMPARE(bar->value(), raw);
    const TemperatureFormat &format = TemperatureFormat::instance();
    // The field is rewritten from the stored code and not from the typed text: 30.2 becomes 30.00
    // with its unit, and a refused text is replaced by the former value.
    QCOMPARE(field->text(), format.text(halfDegrees(raw)) + QLatin1Char(' ') + format.unitText());
    next();
    QCOMPARE(logger->tAlarms, (Alarms{raw, 250}));
}

// Next has to take over a text that has not been confirmed by leaving the field; no
// editingFinished is raised here.
void TestSequenceForm::pendingThresholdEditIsStaged()
{
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    goToPage("pg_tAlarm");
    QCOMPARE(w<QLineEdit>("ed_tAlarm_high")->text(), QStringLiteral("35.00 °C"));
    // Typed without leaving the field: Next stages what the field shows.
    w<QLineEdit>("ed_tAlarm_high")->setText(QStringLiteral("40"));
    next();
    // 40 °C is code (40 + 40) * 2 = 160; the low threshold keeps the code 100 read from the
    // logger.
    QCOMPARE(logger->tAlarms, (Alarms{100, 160}));
    back();
    QCOMPARE(w<QLineEdit>("ed_tAlarm_high")->text(), QStringLiteral("40.00 °C"));
}

void TestSequenceForm::waitBeforeStart_data()
{
    // The rows, with their columns second and waitSeconds, come from a shared helper in the test
    // support code.
    addStartWaitRows();
}

// Checks the wait twice: once as the plain result of startWaitMs, and once as the virtual time
// that passes between pressing Start and the setting of the logger's clock.
void TestSequenceForm::waitBeforeStart()
{
    QFETCH(int, second);
    QFETCH(int, waitSeconds);
    QCOMPARE(SequenceForm::startWaitMs(second), waitSeconds * kSecondMs);

    // The logger's own clock is used; its estimate shows `second` at the start.
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    logger->clock = utc(2026, 6, 10, 11, 0, 0);
    logger->readStamp = vl::localNow();
    openOn(logger);
    w<QCheckBox>("cb_currDT_sinc")->setChecked(false);
    goToPage("pg_fin");
    // Moves the estimate from 11:00:00 to 11:01 and `second`. It is done on the last page, so the
    // form has to work the estimate out afresh when Start is pressed.
    m_clock->advanceMs((60 + second) * kSecondMs);
    const qint64 before = m_clock->currentMSecsSinceEpoch();
    w<QPushButton>("bt_com_start")->click();
    // Compares virtual times, so the form has to do its waiting on the virtual clock.
    QCOMPARE(logger->clockSetAtMs - before, waitSeconds * kSecondMs);
    // The clock written is the fresh estimate plus one second.
    const QDateTime estimate = utc(2026, 6, 10, 11, 1, second).addSecs(waitSeconds);
    QCOMPARE(logger->clockSet, estimate.addSecs(1));
    QVERIFY(!m_form->isVisible());
}

void TestSequenceForm::startDelay_data()
{
    QTest::addColumn<QDateTime>("now");   // the computer's local wall time at the start
    QTest::addColumn<QDateTime>("start"); // chosen on page 4 (the computer's clock, UTC+offset)
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("delay");
    // From 12:00:20 to 12:10:00 are 580 seconds; the expected delay is that plus one, 581. The
    // rows below follow the same rule.
    QTest::newRow("in 10 minutes") << utc(2026, 6, 10, 12, 0, 20) << utc(2026, 6, 10, 12, 10) << 2
                                   << (9 * 60 + 40 + 1);
    // Across the spring change the logger's wall time runs on: 01:30 to 03:30 is two hours.
    QTest::newRow("across the spring change")
        << utc(2026, 3, 29, 1, 30, 20) << utc(2026, 3, 29, 3, 30) << 1 << (2 * 3600 - 20 + 1);
    // The local zone has no 02:30 on that day, but the logger's clock knows no summer time, so the
    // start is simply 3580 seconds ahead and the delay 3581.
    QTest::newRow("in the skipped hour")
        << utc(2026, 3, 29, 1, 30, 20) << utc(2026, 3, 29, 2, 30) << 1 << (3600 - 20 + 1);
    // Three real hours lie between these wall times, because one hour is repeated. The logger's
    // clock does not repeat it, so the delay counts two hours.
    QTest::newRow("across the autumn change")
        << utc(2026, 10, 25, 1, 30, 20) << utc(2026, 10, 25, 3, 30) << 2 << (2 * 3600 - 20 + 1);
}

void TestSequenceForm::startDelay()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, start);
    QFETCH(int, offset);
    QFETCH(int, delay);
    // Replaces the time set by init. It has to be done before the logger is added and the form
    // opened, as both take the present time.
    m_clock->setLocalWallTime(now);
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    // Confirms that the offset belongs to the chosen date, on which the zone is about to change.
    QCOMPARE(w<QSpinBox>("ed_currDT_pcTZ")->value(), offset);
    goToPage("pg_delay");
    w<QCheckBox>("cb_delay_without")->setChecked(false);
    w<QDateEdit>("dt_delay_data")->setDate(start.date());
    w<QTimeEdit>("dt_delay_time")->setTime(start.time());
    goToPage("pg_fin");
    QCOMPARE(m_dialogs->asked.size(), 0);
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->delaySet, delay);
    // The clock written is the computer's wall time plus one second, the same second by which the
    // delay is longer.
    QCOMPARE(logger->clockSet, now.addSecs(1));
}

// The check on the delay page is not enough, as time goes on while the wizard is open. Start
// repeats it: "Нет" keeps the window and writes nothing, "Да" starts at once.
void TestSequenceForm::pastStartAskedAgain()
{
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    goToPage("pg_delay");
    w<QCheckBox>("cb_delay_without")->setChecked(false);
    w<QTimeEdit>("dt_delay_time")->setTime(QTime(12, 5)); // five minutes ahead
    goToPage("pg_fin");
    // The clock now reads 12:10:20, past the chosen 12:05, and no page has been changed since.
    m_clock->advanceMs(10 * 60 * kSecondMs); // the wizard stood open past the start
    m_dialogs->answer(QStringLiteral("Нет"));
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().text,
             QStringLiteral("Дата отложенного запуска не может быть меньше текущей даты.\nНачать измерения сразу?"));
    QVERIFY(logger->calls.isEmpty());
    QVERIFY(m_form->isVisible());

    m_dialogs->answer(QStringLiteral("Да"));
    w<QPushButton>("bt_com_start")->click();
    // calls was empty until now, so the first entry belongs to this second press and shows that
    // the writing has begun.
    QCOMPARE(logger->calls.first(), QStringLiteral("setComment"));
    QVERIFY(logger->delaySet <= 0); // no delay
    QVERIFY(!m_form->isVisible());
}

// An offset picked by the user is added to UTC directly, whatever the local zone does at that
// moment.
void TestSequenceForm::pcClockAtOffsetNearChange()
{
    // 00:59:58 UTC on the day of the spring change: 01:59:58 in Berlin, 02:59:58 at UTC+2.
    m_clock->setMSecsSinceEpoch(QDateTime(QDate(2026, 3, 29), QTime(0, 59, 58), Qt::UTC).toMSecsSinceEpoch());
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    QCOMPARE(w<QSpinBox>("ed_currDT_pcTZ")->value(), 1);
    w<QSpinBox>("ed_currDT_pcTZ")->setValue(2);
    // Checked without a tick: changing the offset must refresh the shown time by itself.
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-03-29 02:59 [58]"));
    // Passes 01:00 UTC, the moment at which the local zone goes over to summer time.
    m_clock->advanceMs(4 * kSecondMs);
    tick();
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-03-29 03:00 [02]"));
    w<QSpinBox>("ed_currDT_pcTZ")->setValue(1);
    // 02:00:02 does not exist on the local wall clock that day. The computer's own offset is 2 by
    // now, so 1 is a chosen offset and is shown plainly as UTC+1.
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-03-29 02:00 [02]"));
}

// Left at the computer's, the field moves with the computer's summer time while the wizard
// stands open, and the logger gets the computer's wall time.
void TestSequenceForm::fieldFollowsTheComputerAcrossTheChange()
{
    m_clock->setLocalWallTime(utc(2026, 3, 29, 1, 59, 50));
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    auto *field = w<QSpinBox>("ed_currDT_pcTZ");
    QCOMPARE(field->value(), 1);
    // Twenty seconds later the wall clock reads 03:00:10, as 02:00 to 03:00 is skipped. The field
    // is left untouched, so the tick has to raise it from 1 to 2.
    m_clock->advanceMs(20 * kSecondMs);
    tick();
    QCOMPARE(field->value(), 2);
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-03-29 03:00 [10]"));
    goToPage("pg_fin");
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->clockSet, utc(2026, 3, 29, 3, 0, 11));
}

// The logger's clock is carried on by the real time that has passed, not by the difference of two
// wall times, which would be an hour too much here.
void TestSequenceForm::estimateKeptAcrossChange()
{
    // Read at 01:59:50 Berlin winter time, started at 03:00:10 summer time: 20 s later.
    m_clock->setLocalWallTime(utc(2026, 3, 29, 1, 59, 50));
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    logger->clock = utc(2026, 3, 29, 1, 59, 50);
    logger->readStamp = vl::localNow();
    openOn(logger);
    w<QCheckBox>("cb_currDT_sinc")->setChecked(false);
    goToPage("pg_fin");
    m_clock->advanceMs(20 * kSecondMs);
    tick();
    w<QPushButton>("bt_com_start")->click();
    // 01:59:50 plus 20 seconds is 02:00:10, and one more second is added for the write.
    QCOMPARE(logger->clockSet, utc(2026, 3, 29, 2, 0, 11));
}

void TestSequenceForm::computerClockInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<int>("hours"); // the offset field: the zone's whole hours
    // Each instant is 12:00:20 on the computer's wall clock.
    QTest::newRow("Europe/Berlin summer") << QByteArray("Europe/Berlin") << utc(2026, 6, 10, 10, 0, 20) << 2;
    QTest::newRow("Europe/Berlin winter") << QByteArray("Europe/Berlin") << utc(2026, 1, 10, 11, 0, 20) << 1;
    // Kathmandu is 5 hours 45 minutes ahead of UTC. The field can only show the 5, yet the logger
    // must still get the exact wall time.
    QTest::newRow("Asia/Kathmandu") << QByteArray("Asia/Kathmandu") << utc(2026, 6, 10, 6, 15, 20) << 5;
    for (const ZoneInstant &z : zoneInstants())
        QTest::newRow(z.row) << z.zone << z.utc << z.hours;
    QTest::newRow("Pacific/Pago_Pago") << QByteArray("Pacific/Pago_Pago") << utc(2026, 6, 10, 23, 0, 20) << -11;
}

// With the defaults the logger gets the computer's own wall time, whatever its offset.
void TestSequenceForm::computerClockInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, utc);
    QFETCH(int, hours);
    // Changes the local zone until the end of the function. The clock is set as a UTC instant
    // afterwards, and the row's zone turns that instant into 12:00:20.
    TimeZoneScope tz(zone.constData());
    m_clock->setMSecsSinceEpoch(utc.toMSecsSinceEpoch());
    // The local variable utc hides the helper function of that name, hence the leading colons. The
    // day is fixed at 10, the date on the wall clock, instead of being taken from the UTC instant.
    const QDateTime pcWall = ::utc(utc.date().year(), utc.date().month(), 10, 12, 0, 20);
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    // Only the whole hours are compared here; the texts and the clock written below show whether
    // the minutes of the offset were kept.
    QCOMPARE(w<QSpinBox>("ed_currDT_pcTZ")->value(), hours);
    QVERIFY(w<QCheckBox>("cb_currDT_sinc")->isChecked());
    tick();
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), pcWall.toString(QStringLiteral("yyyy-MM-dd HH:mm [ss]")));
    goToPage("pg_measurement");
    QCOMPARE(w<QLineEdit>("ed_measurement_currDT")->text(), pcWall.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    goToPage("pg_fin");
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->clockSet, pcWall.addSecs(1));
}

// A zone the user picks is that whole-hour offset; back at the computer's own hours, the
// field means the computer's exact offset again.
void TestSequenceForm::chosenZoneIsWholeHours()
{
    TimeZoneScope tz("Asia/Kolkata");
    // India is 5 hours 30 minutes ahead, so this instant is 12:00:20 on the computer's wall clock.
    m_clock->setMSecsSinceEpoch(utc(2026, 6, 10, 6, 30, 20).toMSecsSinceEpoch());
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    auto *zone = w<QSpinBox>("ed_currDT_pcTZ");
    QCOMPARE(zone->value(), 5);
    zone->setValue(14);
    // The half hour is dropped for a chosen offset: 06:30:20 UTC plus 14 hours is 20:30:20.
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-06-10 20:30 [20]"));
    // The up arrow stops at the end instead of wrapping to UTC-12.
    zone->stepUp();
    QCOMPARE(zone->value(), 14);
    zone->setValue(5);
    // With plain UTC+5 this would be 11:30. At the computer's own hours the half hour counts
    // again, which gives 12:00.
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-06-10 12:00 [20]"));
    goToPage("pg_fin");
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->clockSet, utc(2026, 6, 10, 12, 0, 21));
}

void TestSequenceForm::fieldTouchedAndSetBack_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("utc");       // 12:00:20 on the computer's wall clock
    QTest::addColumn<QVector<int>>("clicks"); // +1 the up arrow, -1 the down arrow
    QTest::addColumn<QDateTime>("clockSet");  // the logger's clock staged by the start
    // One second after the reading of 12:00:20, as for any start without a wait.
    const QDateTime pcWall = utc(2026, 6, 10, 12, 0, 21);
    QTest::newRow("Asia/Kolkata, up and down")
        << QByteArray("Asia/Kolkata") << utc(2026, 6, 10, 6, 30, 20) << QVector<int>{1, -1} << pcWall;
    QTest::newRow("Asia/Kolkata, down and up")
        << QByteArray("Asia/Kolkata") << utc(2026, 6, 10, 6, 30, 20) << QVector<int>{-1, 1} << pcWall;
    // One click leaves the computer's own hours, so plain UTC+6 counts: 06:30:20 becomes 12:30:20,
    // and 12:30:21 is written.
    QTest::newRow("Asia/Kolkata, up: UTC+6") << QByteArray("Asia/Kolkata") << utc(2026, 6, 10, 6, 30, 20)
                                             << QVector<int>{1} << utc(2026, 6, 10, 12, 30, 21);
    QTest::newRow("America/St_Johns winter, up and down")
        << QByteArray("America/St_Johns") << utc(2026, 1, 10, 15, 30, 20) << QVector<int>{1, -1}
        << utc(2026, 1, 10, 12, 0, 21);
    // In winter this zone is 3 hours 30 minutes behind UTC and the field shows -3, cut towards
    // zero. One step down is therefore -4, and 15:30:20 UTC becomes 11:30:20.
    QTest::newRow("America/St_Johns winter, down: UTC-4")
        << QByteArray("America/St_Johns") << utc(2026, 1, 10, 15, 30, 20) << QVector<int>{-1}
        << utc(2026, 1, 10, 11, 30, 21);
    QTest::newRow("America/St_Johns summer, down and up")
        << QByteArray("America/St_Johns") << utc(2026, 6, 10, 14, 30, 20) << QVector<int>{-1, 1} << pcWall;
}

// While the field shows the computer's own hours, the computer's exact offset counts,
// touched or not: the clock shown and the clock the mission is set to.
void TestSequenceForm::fieldTouchedAndSetBack()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, utc);
    QFETCH(QVector<int>, clicks);
    QFETCH(QDateTime, clockSet);
    TimeZoneScope tz(zone.constData());
    m_clock->setMSecsSinceEpoch(utc.toMSecsSinceEpoch());
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    auto *field = w<QSpinBox>("ed_currDT_pcTZ");
    for (const int click : clicks) {
        // stepUp and stepDown do the same as the arrows of the box, one hour at a time.
        if (click > 0)
            field->stepUp();
        else
            field->stepDown();
    }
    tick();
    // The column holds the clock that is written, which is one second ahead of the time on
    // display.
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(),
             clockSet.addSecs(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm [ss]")));
    goToPage("pg_fin");
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->clockSet, clockSet);
}

void TestSequenceForm::duration_data()
{
    QTest::addColumn<int>("dd");
    QTest::addColumn<int>("hh");
    QTest::addColumn<int>("mm");
    QTest::addColumn<int>("ss");
    QTest::addColumn<int>("secondsLimit");    // the longest interval of the seconds mode
    QTest::addColumn<QVector<int>>("length"); // days, hours, minutes of the log
    QTest::addColumn<bool>("secondsOpen");
    // 2048 samples at 5 minutes last 10240 minutes: 7 days, 2 hours and 40 minutes. 300 seconds
    // exceed the limit of 255, so the seconds box is closed.
    QTest::newRow("5 min x 2048") << 0 << 0 << 5 << 0 << 255 << QVector<int>{7, 2, 40} << false;
    // 2048 seconds are 34 minutes and 8 seconds; the rest below a minute is dropped.
    QTest::newRow("1 s x 2048") << 0 << 0 << 0 << 1 << 255 << QVector<int>{0, 0, 34} << true;
    // 18334 minutes times 2048 are 2252881920 seconds, more than a signed 32-bit number holds. The
    // length has to be calculated in a wider type to give 26075 days and 32 minutes.
    QTest::newRow("beyond 2^31 s") << 12 << 17 << 34 << 0 << 255 << QVector<int>{26075, 0, 32} << false;
    // 4:33:03 is exactly 16383 seconds, so an interval equal to the limit still keeps its seconds.
    QTest::newRow("16383 s, seconds kept") << 0 << 4 << 33 << 3 << 16383 << QVector<int>{388, 8, 6} << true;
    // 18000 seconds lie above the limit, so the seconds box closes; 2048 times 5 hours are 426
    // days and 16 hours.
    QTest::newRow("5 h, above 16383 s") << 0 << 5 << 0 << 0 << 16383 << QVector<int>{426, 16, 0} << false;
}

// The log's length and the seconds box follow the interval as it is typed.
void TestSequenceForm::duration()
{
    QFETCH(int, dd);
    QFETCH(int, hh);
    QFETCH(int, mm);
    QFETCH(int, ss);
    QFETCH(int, secondsLimit);
    QFETCH(QVector<int>, length);
    QFETCH(bool, secondsOpen);
    WizardLogger *logger = addLogger(Kind::Ds1922Like);
    logger->secondsLimit = secondsLimit;
    openOn(logger);
    goToPage("pg_interval");
    w<QSpinBox>("sb_interval_val_dd")->setValue(dd);
    w<QSpinBox>("sb_interval_val_hh")->setValue(hh);
    w<QSpinBox>("sb_interval_val_mm")->setValue(mm);
    // The seconds come last, when the larger parts have already settled whether the box is open.
    w<QSpinBox>("sb_interval_val_ss")->setValue(ss);
    QCOMPARE(w<QSpinBox>("sb_interval_len_dd")->value(), length.at(0));
    QCOMPARE(w<QSpinBox>("sb_interval_len_hh")->value(), length.at(1));
    QCOMPARE(w<QSpinBox>("sb_interval_len_mm")->value(), length.at(2));
    QCOMPARE(w<QSpinBox>("sb_interval_val_ss")->isEnabled(), secondsOpen);
    // A closed seconds box has to read 0, so that no hidden seconds are added to the interval.
    QCOMPARE(w<QSpinBox>("sb_interval_val_ss")->value(), secondsOpen ? ss : 0);
}

void TestSequenceForm::summary_data()
{
    QTest::addColumn<int>("dd");
    QTest::addColumn<int>("hh");
    QTest::addColumn<int>("mm");
    QTest::addColumn<QTime>("delayedStart"); // invalid: start at once
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("full");
    // The computer reads 12:00:20; a start at once is a minute later.
    QTest::newRow("5 min, at once") << 0 << 0 << 5 << QTime() << "2026-06-10 12:01"
                                    << "2026-06-17 14:41";
    QTest::newRow("5 min, delayed") << 0 << 0 << 5 << QTime(13, 30) << "2026-06-10 13:30"
                                    << "2026-06-17 16:10";
    // The end lies 26075 days and 32 minutes after 12:01, again beyond 32-bit seconds.
    QTest::newRow("beyond 2^31 s") << 12 << 17 << 34 << QTime() << "2026-06-10 12:01"
                                   << "2097-10-30 12:33";
}

void TestSequenceForm::summary()
{
    QFETCH(int, dd);
    QFETCH(int, hh);
    QFETCH(int, mm);
    QFETCH(QTime, delayedStart);
    QFETCH(QString, start);
    QFETCH(QString, full);
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    goToPage("pg_delay");
    // An invalid time leaves the box for an immediate start ticked, as it is by default.
    if (delayedStart.isValid()) {
        w<QCheckBox>("cb_delay_without")->setChecked(false);
        w<QTimeEdit>("dt_delay_time")->setTime(delayedStart);
    }
    goToPage("pg_interval");
    w<QSpinBox>("sb_interval_val_dd")->setValue(dd);
    w<QSpinBox>("sb_interval_val_hh")->setValue(hh);
    w<QSpinBox>("sb_interval_val_mm")->setValue(mm);
    goToPage("pg_measurement");
    // The present time is that of the computer, since its clock is chosen by default, and it is
    // shown without seconds.
    QCOMPARE(w<QLineEdit>("ed_measurement_currDT")->text(), QStringLiteral("2026-06-10 12:00"));
    QCOMPARE(w<QLineEdit>("ed_measurement_startDT")->text(), start);
    QCOMPARE(w<QLineEdit>("ed_measurement_overDT")->text(), full);
}

// A stopped logger clock stands still on page 0 and in the summary.
void TestSequenceForm::frozenClock()
{
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    logger->clockControl = true;
    // The logger reports that its clock can be controlled and stands still, so the passing time
    // must not be added to the time read from it.
    logger->clockStopped = true;
    openOn(logger);
    tick();
    QCOMPARE(w<QLineEdit>("ed_currDT_deviceDT")->text(), QStringLiteral("2026-06-10 11:00 [00]"));
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-06-10 12:00 [20]"));
    // 95 seconds take the computer's time from 12:00:20 to 12:01:55, while the logger's stays at
    // 11:00:00. The tick refreshes both fields.
    m_clock->advanceMs(95 * kSecondMs);
    tick();
    QCOMPARE(w<QLineEdit>("ed_currDT_deviceDT")->text(), QStringLiteral("2026-06-10 11:00 [00]"));
    QCOMPARE(w<QLineEdit>("ed_currDT_pcDT")->text(), QStringLiteral("2026-06-10 12:01 [55]"));
    // With the box unticked the summary uses the logger's clock, so its standing still must show
    // there as well.
    w<QCheckBox>("cb_currDT_sinc")->setChecked(false);
    goToPage("pg_measurement");
    m_clock->advanceMs(95 * kSecondMs);
    tick();
    QCOMPARE(w<QLineEdit>("ed_measurement_currDT")->text(), QStringLiteral("2026-06-10 11:00"));
    // An immediate start is shown one minute after the present time, here counted from the stopped
    // clock.
    QCOMPARE(w<QLineEdit>("ed_measurement_startDT")->text(), QStringLiteral("2026-06-10 11:01"));
}

// A start at once passes the minute of the start page, which lies behind the clock: the
// logger starts without a delay.
void TestSequenceForm::startNowDelay()
{
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    goToPage("pg_fin");
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->clockSet, utc(2026, 6, 10, 12, 0, 21));
    // The minute 12:00:00 less 12:00:20 is -20, and the usual extra second makes it -19. Zero or
    // less means that there is no delay.
    QCOMPARE(logger->delaySet, -19);
}

// Each row sets how the logger answers and gives the one message, its kind and the exact order of
// calls that must follow.
void TestSequenceForm::outcomes_data()
{
    QTest::addColumn<bool>("startOk");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("protectedNow");
    QTest::addColumn<QString>("commentError");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("calls");
    // The order of a complete start: the comment goes first, and startMission comes only after
    // clock, delay and passwords are staged.
    const QStringList full{"setComment", "setClockSetting", "setStartDelay", "setPasswords", "startMission"};
    QTest::newRow("started") << true << true << false << QString()
                             << "Миссия успешно запущена!\nЖелаем приятной работы!" << true << full;
    // The start was accepted but no mission runs, which counts as a failure. Here and in the other
    // failing rows clearData follows as the last call.
    QTest::newRow("started, not running") << true << false << false << QString()
                                          << "Неизвестная ошибка при запуске миссии" << false
                                          << (full + QStringList{"clearData"});
    // The same refusal as in the next row; only the logger's report that it is protected changes
    // the message.
    QTest::newRow("refused, protected") << false << false << true << QString()
                                        << "Ошибка: Возможно, защищено паролем" << false << (full + QStringList{"clearData"});
    QTest::newRow("refused") << false << false << false << QString() << "Ошибка записи в регистратор" << false
                             << (full + QStringList{"clearData"});
    // A failed comment ends the procedure at once: no clock, delay or password is staged and the
    // mission is not started, even though startOk is true.
    QTest::newRow("comment write fails") << true << true << false << QStringLiteral("comment not written")
                                         << "comment not written" << false << QStringList{"setComment", "clearData"};
}

void TestSequenceForm::outcomes()
{
    QFETCH(bool, startOk);
    QFETCH(bool, runs);
    QFETCH(bool, protectedNow);
    QFETCH(QString, commentError);
    QFETCH(QString, text);
    QFETCH(bool, success);
    QFETCH(QStringList, calls);
    WizardLogger *logger = addLogger(Kind::Ds1922Like);
    logger->startOk = startOk;
    logger->runsAfterStart = runs;
    logger->protectedNow = protectedNow;
    logger->commentError = commentError;
    // Both signals are watched before the form opens. A success must send only the update signal,
    // a failure only the unselect signal, each once.
    QSignalSpy updated(m_form.get(), &SequenceForm::sg_updateDataDevice);
    QSignalSpy unselected(m_form.get(), &SequenceForm::sg_unselectDevice);
    openOn(logger);
    goToPage("pg_fin");
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->calls, calls);
    QCOMPARE(m_dialogs->asked.size(), 1);
    QCOMPARE(m_dialogs->asked.first().text, text);
    QCOMPARE(m_dialogs->asked.first().icon, success ? DialogSeam::Icon::Information : DialogSeam::Icon::Critical);
    QCOMPARE(updated.count(), success ? 1 : 0);
    QCOMPARE(unselected.count(), success ? 0 : 1);
    QVERIFY(!m_form->isVisible());
    // The wizard holds no logger any more.
    const int before = logger->calls.size();
    // Pressing Start on the closed form must not reach the logger a second time.
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->calls.size(), before);
}

// Takes the logger away while the wizard is on its last page. Start has to notice this without
// touching the deleted object, close quietly, and leave a logger that has arrived since alone.
void TestSequenceForm::loggerPulledWhileOpen()
{
    WizardLogger *logger = addLogger(Kind::Ds1921Like);
    openOn(logger);
    goToPage("pg_fin");
    // The logger object goes with the logger; a new one of another ROM takes its place.
    m_session->devices.removeAll(logger);
    delete logger;
    // addLogger raises the serial, so this logger has another ROM and must not be mistaken for the
    // one the wizard was opened on.
    WizardLogger *other = addLogger(Kind::Ds1921Like);
    QSignalSpy unselected(m_form.get(), &SequenceForm::sg_unselectDevice);
    w<QPushButton>("bt_com_start")->click();
    QVERIFY(!m_form->isVisible());
    QVERIFY(other->calls.isEmpty());
    QCOMPARE(m_dialogs->asked.size(), 0);
}

// The typed write password has to arrive as the full password and the read password as the read
// one; an entry that was not made arrives as an empty string.
void TestSequenceForm::passwords_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("fullSet");
    QTest::addColumn<QString>("readSet");
    QTest::newRow("write and read") << true << "full1234" << "read" << "full1234" << "read";
    QTest::newRow("write only") << true << "full" << "" << "full" << "";
    QTest::newRow("none") << true << "" << "" << "" << "";
    // Even with the password pages switched off, the logger must be given two empty passwords in
    // place of its old ones.
    QTest::newRow("flag off") << false << "" << "" << "" << "";
}

void TestSequenceForm::passwords()
{
    QFETCH(bool, flag);
    QFETCH(QString, write);
    QFETCH(QString, read);
    QFETCH(QString, fullSet);
    QFETCH(QString, readSet);
    Settings::instance().passwordEnabled = flag;
    WizardLogger *logger = addLogger(Kind::Ds1922Like);
    // Without these texts a missing setPasswords call would look the same as one with empty
    // passwords.
    logger->readPw = logger->fullPw = QStringLiteral("stale");
    openOn(logger);
    if (flag) {
        goToPage("pg_passwordW");
        if (!write.isEmpty()) {
            w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
            w<QLineEdit>("ed_passwordW_input1")->setText(write);
            w<QLineEdit>("ed_passwordW_input2")->setText(write);
            next();
            // A valid write password leads to the read password page, which is left unticked in
            // the row that gives only the write password.
            QCOMPARE(pageName(), QStringLiteral("pg_passwordR"));
            if (!read.isEmpty()) {
                w<QCheckBox>("cb_passwordR_enable")->setChecked(true);
                w<QLineEdit>("ed_passwordR_input1")->setText(read);
                w<QLineEdit>("ed_passwordR_input2")->setText(read);
            }
        }
    }
    goToPage("pg_fin");
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(logger->fullPw, fullSet);
    QCOMPARE(logger->readPw, readSet);
    // After the start the typed passwords must be gone from the inputs, and both boxes unticked,
    // although the form object lives on.
    for (const char *name : {"ed_passwordW_input1", "ed_passwordW_input2", "ed_passwordR_input1", "ed_passwordR_input2"})
        QVERIFY2(w<QLineEdit>(name)->text().isEmpty(), name);
    QVERIFY(!w<QCheckBox>("cb_passwordW_enable")->isChecked());
    QVERIFY(!w<QCheckBox>("cb_passwordR_enable")->isChecked());
}

// The number selects the way in which the window is closed; 3 goes through a start that the logger
// refuses.
void TestSequenceForm::inputsEmptyAfterEveryClose_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Отмена") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("open(nullptr)") << 2;
    QTest::newRow("failed start") << 3;
}

void TestSequenceForm::inputsEmptyAfterEveryClose()
{
    QFETCH(int, way);
    Settings::instance().passwordEnabled = true;
    WizardLogger *logger = addLogger(Kind::Ds1922Like);
    // Matters for the last way only, as the others close the window without starting.
    logger->startOk = false;
    openOn(logger);
    goToPage("pg_passwordW");
    w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
    // Two different passwords are used, and both pages are filled, so that all four inputs have
    // something to lose.
    w<QLineEdit>("ed_passwordW_input1")->setText(QStringLiteral("secret"));
    w<QLineEdit>("ed_passwordW_input2")->setText(QStringLiteral("secret"));
    next();
    w<QCheckBox>("cb_passwordR_enable")->setChecked(true);
    w<QLineEdit>("ed_passwordR_input1")->setText(QStringLiteral("rsecret"));
    w<QLineEdit>("ed_passwordR_input2")->setText(QStringLiteral("rsecret"));
    switch (way) {
    case 0:
        w<QPushButton>("bt_com_close")->click();
        break;
    case 1:
        m_form->close();
        break;
    case 2:
        // Opening without a logger also has to close a window that is already showing.
        m_form->open(nullptr);
        break;
    default:
        goToPage("pg_fin");
        w<QPushButton>("bt_com_start")->click();
        break;
    }
    QVERIFY(!m_form->isVisible());
    for (const char *name : {"ed_passwordW_input1", "ed_passwordW_input2", "ed_passwordR_input1", "ed_passwordR_input2"})
        QVERIFY2(w<QLineEdit>(name)->text().isEmpty(), name);
    QVERIFY(!w<QCheckBox>("cb_passwordW_enable")->isChecked());
    QVERIFY(!w<QCheckBox>("cb_passwordR_enable")->isChecked());
    // The refused start has written the comment and staged other values by then, so only the other
    // three ways must leave the logger untouched.
    if (way < 3)
        QVERIFY(logger->calls.isEmpty());
}

void TestSequenceForm::grabs_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("ds1921") << Kind::Ds1921Like;
    QTest::newRow("ds1922") << Kind::Ds1922Like;
    QTest::newRow("ds1923") << Kind::Ds1923Like;
}

// Saves a picture of each page a logger of this kind gets, named after the row and the page, such
// as ds1921-pg_currDT. It compares no pictures; it fails if one cannot be saved or the last page
// is not reached.
void TestSequenceForm::grabs()
{
    QFETCH(Kind, kind);
    Settings::instance().passwordEnabled = true;
    WizardLogger *logger = addLogger(kind);
    openOn(logger);
    for (int i = 0; i < 12; ++i) {
        // Refreshes the clock fields before the picture is taken.
        tick();
        QVERIFY(saveWindowGrab(m_form.get(), QStringLiteral("%1-%2").arg(QString::fromLatin1(QTest::currentDataTag()), pageName())));
        if (pageName() == QLatin1String("pg_passwordW")) {
            // A write password is entered so that the wizard goes on to the read password page and
            // that page is saved too. The picture of this page was taken before, with empty
            // inputs.
            w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
            w<QLineEdit>("ed_passwordW_input1")->setText(QStringLiteral("secret"));
            w<QLineEdit>("ed_passwordW_input2")->setText(QStringLiteral("secret"));
        }
        if (pageName() == QLatin1String("pg_fin"))
            break;
        next();
    }
    QCOMPARE(pageName(), QStringLiteral("pg_fin"));
}

// Creates the application object and runs the slots of the class. As the class is declared in a
// .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestSequenceForm)
#include "tst_sequenceform.moc"
