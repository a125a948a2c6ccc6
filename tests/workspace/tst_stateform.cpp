// The state page: every family read on the emulated bus, its units and decimals, the
// statistics of a known log, 64-bit durations, and the comment and clock commands against
// the emulated chip with the boxes answered through the scripted dialogs.

#include "workspace/stateform.h"

#include "devices/loggerread.h"
#include "documents/tabletdevice_data.h"
#include "foundation/durationtext.h"
#include "foundation/temperatureformat.h"
#include "tests/support/alarmstartlogger.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/viewfixtures.h"
#include "tests/support/waituntil.h"
#include "tests/support/windowgrab.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Looks the field up by object name. A name with no QLineEdit behind it reads as "<missing>", so
// the comparison fails with a readable text instead of crashing on null.
QString field(StateForm &form, const QString &name)
{
    auto *edit = form.findChild<QLineEdit *>(name);
    return edit ? edit->text() : QStringLiteral("<missing>");
}

// isHidden reports the widget's own hidden flag and not what is on screen, so the answer holds for
// a form that was never shown; isVisible would be false for all its children. There is no null
// check: the name must exist in the form.
bool hidden(StateForm &form, const QString &name)
{
    return form.findChild<QWidget *>(name)->isHidden();
}

// A logger with a long log: count samples in the mission at interval seconds.
class LongLog : public views::ScriptedViewLogger
{
public:
    // The constructor leaves the chart data empty. A test fills data.values with a matching number
    // of samples and runs calcStatistics before it hands the logger to the form.
    LongLog(int count, int interval) : m_count(count), m_interval(interval) {}
    bool hasLogInfo() const override { return true; }
    // Capacity and mission count are the same number, so the log is exactly full and has not
    // rolled over.
    int capacity() const override { return m_count; }
    int missionSampleCount() const override { return m_count; }
    int interval() const override { return m_interval; }
    bool hasTemperature() const override { return true; }
    bool hasCharts() const override { return true; }
    int chartCount() const override { return 1; }
    // The index is ignored: chartCount promises one chart. The pointer refers to a member, so the
    // logger has to outlive its readers; the tests declare it before the form, which is therefore
    // destroyed first.
    const ChartData *chart(int) const override { return &data; }

    ChartData data;

private:
    int m_count;
    int m_interval;
};

} // namespace

// QtTest runs the private slots in the order of declaration, and a slot named X_data fills the
// table of rows that X is then run with, one call per row.
class TestStateForm : public QObject
{
    Q_OBJECT

private slots:
    void noLogger();
    void everyFamily_data();
    void everyFamily();
    void units_data();
    void units();
    void knownStatistics_data();
    void knownStatistics();
    void longDurations_data();
    void longDurations();
    void missionStartedUponAlarm();
    void commentEditor_data();
    void commentEditor();
    void commentEditorFocusInTheField();
    void commentWrittenToTheChip();
    void clockStopAnsweredNo();
    void fitsNarrowPage_data();
    void fitsNarrowPage();
};

// A null device is a valid input: the page says that no logger is selected, hides the value groups
// and commands that need one, and keeps the state and mission groups in place.
void TestStateForm::noLogger()
{
    StateForm form;
    form.setDevice(nullptr);
    QCOMPARE(field(form, "ed_state_link"), QStringLiteral("Регистратор не выбран"));
    for (const char *name : {"group_measurement", "group_temperature", "group_humidity", "group_hibernate",
                             "bt_state_update", "bt_mission_start", "bt_state_setComment"})
        QVERIFY2(hidden(form, QString::fromLatin1(name)), name);
    QVERIFY(!hidden(form, "group_state"));
    QVERIFY(!hidden(form, "group_mission"));
}

void TestStateForm::everyFamily_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("temperature");
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<bool>("clockControl");
    QTest::addColumn<bool>("snapshot");
    for (const emulated::Model &m : emulated::models()) {
        // Humidity is expected of the DS1923 alone, so for the other models the form has to keep
        // that group hidden.
        const bool humid = m.name == QLatin1String("DS1923");
        for (bool snapshot : {false, true}) {
            QTest::addRow("%s%s", qPrintable(m.name), snapshot ? ", snapshot" : "")
                << m.name << true << humid << true << snapshot; // every family can stop its clock
        }
    }
}

void TestStateForm::everyFamily()
{
    QFETCH(QString, model);
    QFETCH(bool, temperature);
    QFETCH(bool, humidity);
    QFETCH(bool, clockControl);
    QFETCH(bool, snapshot);
    // Unit 0 with two decimals fixes the format that the expected temperature texts below are
    // written in.
    views::UnitScope unit(0, 2);
    emulated::Logger logger;
    QCOMPARE(logger.run(*emulated::model(model)), QString());
    TabletDevice *live = logger.device();
    QCOMPARE(live->hasClockControl(), clockControl);
    // A snapshot, as a data file restores it, shows the same values without live commands.
    std::unique_ptr<TabletDevice_Data> copy(snapshot ? TabletDevice_Data::create(live) : nullptr);
    // d only borrows: the live device belongs to logger and the snapshot to copy. Both are
    // declared before the form and so outlive it.
    TabletDevice *d = snapshot ? static_cast<TabletDevice *>(copy.get()) : live;
    QVERIFY(d);
    QCOMPARE(d->isDevice(), !snapshot);
    StateForm form;
    form.resize(698, 900);
    form.setDevice(d);
    QCOMPARE(field(form, "ed_state_link"), QStringLiteral("Успешно"));
    QCOMPARE(field(form, "ed_state_caption"), d->modelName());
    QCOMPARE(field(form, "ed_state_rom"), d->romString());
    QCOMPARE(field(form, "ed_state_comment"), QStringLiteral("Склад 7; камера 'А'"));
    QCOMPARE(hidden(form, "group_temperature"), !temperature);
    QCOMPARE(hidden(form, "group_humidity"), !humidity);
    QCOMPARE(hidden(form, "group_hibernate"), !d->hasClockControl());
    // The line above compares the form with what its device reports; this one pins the expected
    // answer itself, so a device that reports wrongly cannot agree with the form and pass. A
    // snapshot has no clock to stop.
    QCOMPARE(hidden(form, "group_hibernate"), snapshot || !clockControl);
    // The live commands are compared with snapshot directly: hidden for a restored copy, present
    // for a logger on the bus.
    for (const char *name : {"bt_state_update", "bt_state_showRealTime", "bt_state_setComment",
                             "bt_mission_start", "bt_mission_stop"})
        QVERIFY2(hidden(form, QString::fromLatin1(name)) == snapshot, name);
    QCOMPARE(hidden(form, "bt_state_getVoltage"), !d->hasBatteryVoltage());
    // Again the fixed expectation after the device's own answer: the voltage button appears for a
    // live DS1925L and for no other row.
    QCOMPARE(hidden(form, "bt_state_getVoltage"), snapshot || model != QLatin1String("DS1925L"));
    // State text and clock are taken from the live device even in the snapshot rows, which proves
    // that the copy carried them over unchanged.
    QCOMPARE(field(form, "ed_mission_state"), live->missionStateText());
    QCOMPARE(field(form, "ed_state_dt"), live->deviceTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    // The statistics of the log as the chart works them out.
    const ChartData *chart = d->chart(0);
    QVERIFY(chart && chart->values.size() > 10);
    // The mission counter can run past the memory, so the samples in the log are the smaller of
    // counter and capacity.
    const int n = qMin(d->missionSampleCount(), d->capacity());
    QCOMPARE(field(form, "ed_measurement_logSamples"), QStringLiteral("%1 из %2").arg(n).arg(d->capacity()));
    // n samples enclose n - 1 intervals. The cast comes before the multiplication, so the product
    // is worked out in 64 bits.
    QCOMPARE(field(form, "ed_measurement_timeLen"), durationText(qint64(n - 1) * d->interval()));
    QCOMPARE(field(form, "ed_temperature_average"),
             QStringLiteral("%1 °C").arg(QString::number(chart->average, 'f', 2)));
    QCOMPARE(field(form, "ed_temperature_minMax"),
             QStringLiteral("%1 / %2 °C").arg(QString::number(chart->min, 'f', 2), QString::number(chart->max, 'f', 2)));
    // The profile swings past both thresholds.
    QCOMPARE(field(form, "ed_temperature_alarmFlag"), QStringLiteral("Да / Да"));
    QVERIFY(chart->totalLow > 0 && chart->totalHigh > 0);
    // The arguments are both durations first, then both percentages, which is why the markers run
    // %1, %3, %2, %4. The whole log of n - 1 intervals is the 100 %.
    QCOMPARE(field(form, "ed_temperature_commonTime"),
             QStringLiteral("%1 (%3 %)/ %2 (%4 %)")
                 .arg(durationText(qint64(chart->totalLow) * d->interval()),
                      durationText(qint64(chart->totalHigh) * d->interval()),
                      QString::number(chart->totalLow * 100.0 / (n - 1), 'f', 1),
                      QString::number(chart->totalHigh * 100.0 / (n - 1), 'f', 1)));
    // The checks above need no visible window; the form is shown just for the picture.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The suffix keeps the snapshot row from sharing a picture name with the live row of the same
    // model.
    saveWindowGrab(&form, snapshot ? model + QStringLiteral("-snapshot") : model);
}

void TestStateForm::units_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("average");
    QTest::newRow("C 1") << 0 << 1 << "-10.0 .. 50.0 °C" << "0.5 °C" << "20.0 °C";
    // Range ends convert with the offset, the step without it: -10 °C gives -10 * 1.8 + 32 = 14
    // °F, but a step of 0.5 °C gives 0.5 * 1.8 = 0.9 °F.
    QTest::newRow("F 2") << 1 << 2 << "14.00 .. 122.00 °F" << "0.90 °F" << "68.00 °F";
    // Kelvin shifts the ends and the average by 273.15 and leaves the step at 0.5.
    QTest::newRow("K 3") << 2 << 3 << "263.150 .. 323.150 K" << "0.500 K" << "293.150 K";
    QTest::newRow("C 4") << 0 << 4 << "-10.0000 .. 50.0000 °C" << "0.5000 °C" << "20.0000 °C";
}

void TestStateForm::units()
{
    QFETCH(int, unit);
    QFETCH(int, decimals);
    QFETCH(QString, range);
    QFETCH(QString, step);
    QFETCH(QString, average);
    views::UnitScope scope(unit, decimals);
    LongLog logger(3, 60);
    logger.data.kind = 1;
    logger.data.values = {10.0, 20.0, 30.0};
    // Has to follow the values: it works out the average of 20 °C that the last check reads in the
    // row's unit.
    logger.data.calcStatistics();
    // Adds a fixed temperature range to LongLog: from -10 to 50 °C in steps of 0.5. Inside the
    // struct, range means the member; in the checks below it is the expected text fetched from the
    // row.
    struct RangeLogger : LongLog
    {
        using LongLog::LongLog;
        const Range &temperatureRange() const override { return range; }
        Range range{-10.0, 50.0, 0.5, 0, 120, 0, false, nullptr, nullptr};
    } withRange(3, 60);
    // The form gets withRange and not logger, so the chart with its finished statistics is copied
    // over.
    withRange.data = logger.data;
    StateForm form;
    form.setDevice(&withRange);
    QCOMPARE(field(form, "ed_temperature_range"), range);
    QCOMPARE(field(form, "ed_temperature_step"), step);
    QCOMPARE(field(form, "ed_temperature_average"), average);
}

void TestStateForm::knownStatistics_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("minMax");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("longest");
    QTest::addColumn<QString>("total");
    // Thresholds 1 °C and 9 °C; a sample at a threshold counts as beyond it.
    QTest::newRow("both crossed")
        << QVector<double>{5, 1, 1, 9, 9, 9, 5, 0} << 60 << "4.88 °C" << "0.00 / 9.00 °C"
        << "Да / Да" << "02м 00с / 03м 00с" << "03м 00с (42.9 %)/ 03м 00с (42.9 %)";
    // The low samples 0.5 and -4 are not neighbours, so the longest run stays at one sample, 10
    // min, while the total is 20 min of the 40 min log, 50 %.
    QTest::newRow("low only, ten minutes")
        << QVector<double>{0.5, 2, 3, -4, 2} << 600 << "0.70 °C" << "-4.00 / 3.00 °C"
        << "Да / Нет" << "10м 00с / 00с" << "20м 00с (50.0 %)/ 00с (0.0 %)";
    QTest::newRow("inside")
        << QVector<double>{2, 3, 4} << 60 << "3.00 °C" << "2.00 / 4.00 °C"
        << "Нет / Нет" << "00с / 00с" << "00с (0.0 %)/ 00с (0.0 %)";
    // A run spans one interval less than its samples: never more than the whole log.
    QTest::newRow("always beyond")
        << QVector<double>{10, 10, 10, 10, 10} << 600 << "10.00 °C" << "10.00 / 10.00 °C"
        << "Нет / Да" << "00с / 40м 00с" << "00с (0.0 %)/ 40м 00с (100.0 %)";
    // The boundary of one sample: the flag is set, but the log has no length, so durations and
    // percentages are zero and nothing is divided by n - 1 = 0.
    QTest::newRow("one sample, beyond") << QVector<double>{12} << 60 << "12.00 °C" << "12.00 / 12.00 °C"
                                        << "Нет / Да" << "00с / 00с" << "00с (0.0 %)/ 00с (0.0 %)";
    // An empty log leaves average and extremes blank, since a zero would read as a measured
    // temperature; flags and durations still get their "none" texts.
    QTest::newRow("no samples") << QVector<double>{} << 60 << "" << ""
                                << "Нет / Нет" << "00с / 00с" << "00с (0.0 %)/ 00с (0.0 %)";
}

void TestStateForm::knownStatistics()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, interval);
    views::UnitScope scope(0, 2);
    LongLog logger(values.size(), interval);
    logger.data.kind = 1;
    logger.data.values = values;
    logger.data.hasThresholds = true;
    logger.data.lowThreshold = 1.0;
    logger.data.highThreshold = 9.0;
    // Thresholds and values must be in place before this call, because the flags and run lengths
    // are worked out from them.
    logger.data.calcStatistics();
    StateForm form;
    form.setDevice(&logger);
    // QTEST fetches the expected text from the named column itself, so these columns need no
    // QFETCH.
    QTEST(field(form, "ed_temperature_average"), "average");
    QTEST(field(form, "ed_temperature_minMax"), "minMax");
    QTEST(field(form, "ed_temperature_alarmFlag"), "flags");
    QTEST(field(form, "ed_temperature_continuousTime"), "longest");
    QTEST(field(form, "ed_temperature_commonTime"), "total");
}

void TestStateForm::longDurations_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("interval");
    QTest::addColumn<qint64>("span");
    // 8191 * 982980 = 8051589180 s, well past the 2147483647 that a 32-bit int can hold.
    QTest::newRow("8192 at 982980 s") << 8192 << 982980 << qint64(8191) * 982980;
    // The interval is given in seconds, 16383 * 60 = 982980, and still fits an int. In the span
    // the first factor is cast, so the product is 64-bit from left to right.
    QTest::newRow("125440 at 16383 min") << 125440 << 16383 * 60 << qint64(125439) * 16383 * 60;
    QTest::newRow("one sample") << 1 << 600 << qint64(0);
}

void TestStateForm::longDurations()
{
    QFETCH(int, count);
    QFETCH(int, interval);
    QFETCH(qint64, span);
    LongLog logger(count, interval);
    logger.data.kind = 1;
    logger.data.values = QVector<double>(count, 0.0);
    logger.data.lowThreshold = 5.0;
    logger.data.highThreshold = 10.0;
    logger.data.calcStatistics(); // every sample at or below the low threshold
    StateForm form;
    form.setDevice(&logger);
    // Guards the table itself: a row whose span fits an int would not exercise the 64-bit path.
    // The single sample, with span 0, is the deliberate exception.
    QVERIFY(span > std::numeric_limits<int>::max() || count == 1);
    QCOMPARE(field(form, "ed_measurement_timeLen"), durationText(span));
    // The run is counted in intervals, so it is widened before it is turned into seconds.
    const qint64 low = qint64(logger.data.longestLowRun) * interval;
    QCOMPARE(field(form, "ed_temperature_continuousTime"), QStringLiteral("%1 / %2").arg(durationText(low), durationText(0)));
    // A total that wrapped around in 32 bits could come out negative; a minus sign in the text
    // would give that away.
    QVERIFY(!field(form, "ed_temperature_commonTime").contains('-'));
}

// Counter 2, three entries below the low threshold at 10 minutes, as a data file restores
// them: the page spans the three entries, 20 minutes, all of the log.
void TestStateForm::missionStartedUponAlarm()
{
    views::UnitScope scope(0, 2);
    const std::unique_ptr<TabletDevice> logger = alarmstart::logger();
    QVERIFY(logger);
    // create hands over a raw pointer, and the unique_ptr takes ownership of it. The snapshot is
    // declared before the form that shows it.
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(logger.get()));
    StateForm form;
    form.setDevice(snap.get());
    QCOMPARE(field(form, "ed_measurement_missionSamples"), QStringLiteral("2"));
    // The log length has to come from the entries and not from the counter of 2: three entries
    // enclose two intervals, 20 min, where two would give only 10.
    QCOMPARE(field(form, "ed_measurement_logSamples"), QStringLiteral("3 из 8192"));
    QCOMPARE(field(form, "ed_measurement_timeLen"), QStringLiteral("20м 00с"));
    QCOMPARE(field(form, "ed_temperature_continuousTime"), QStringLiteral("20м 00с / 00с"));
    // Three low entries at 10 minutes would add up to 30 min; the figure stops at the length of
    // the log, 20 min, and so at 100 %.
    QCOMPARE(field(form, "ed_temperature_commonTime"), QStringLiteral("20м 00с (100.0 %)/ 00с (0.0 %)"));
}

void TestStateForm::commentEditor_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    // The two sides of the limit: 31 is the longest comment accepted, 32 the shortest refused.
    QTest::newRow("31") << 31 << true;
    QTest::newRow("32") << 32 << false;
}

void TestStateForm::commentEditor()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);
    ScriptedDialogs dialogs;
    StateForm_SetComment editor;
    // The spy is connected before the click, as it records only what is emitted after its
    // creation.
    QSignalSpy done(&editor, &StateForm_SetComment::sg_commentComplite);
    editor.open(QStringLiteral("старый"), 31);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.commentEdit()->text(), QStringLiteral("старый"));
    // A Cyrillic letter takes two bytes in UTF-8, so the accepted row of 31 shows that the limit
    // counts characters and not UTF-8 bytes.
    const QString text(length, QChar(0x0416));
    editor.commentEdit()->setText(text);
    QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("bt_ok")), Qt::LeftButton);
    // An accepted text is reported once and closes the editor; a refused one is not reported and
    // leaves it open.
    QCOMPARE(done.size(), accepted ? 1 : 0);
    QCOMPARE(editor.isVisible(), !accepted);
    if (accepted) {
        QCOMPARE(done.first().first().toString(), text);
        QVERIFY(dialogs.asked.isEmpty());
    } else {
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.first().text, QStringLiteral("Максимально допустимый размер комментария: 31"));
        // The refused text stays whole, all 32 characters, so the user can shorten it instead of
        // typing it again.
        QCOMPARE(editor.commentEdit()->text(), text);
        // Cancel writes nothing.
        QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("bt_cancel")), Qt::LeftButton);
        QVERIFY(!editor.isVisible());
        QCOMPARE(done.size(), 0);
    }
}

// Each opening of the editor puts the focus in its field, also after "Применить" took it.
// The window behind takes the activation back whenever the editor closes, as under a window
// manager.
void TestStateForm::commentEditorFocusInTheField()
{
    QWidget behind;
    behind.show();
    StateForm_SetComment editor;
    auto *apply = editor.findChild<QPushButton *>(QStringLiteral("bt_ok"));
    // One opening would prove little: from the second on, the focus starts from the button that
    // the previous click left it on.
    for (int opening = 1; opening <= 3; ++opening) {
        editor.open(QStringLiteral("старый"), 31);
        // hasFocus is true only in the active window, and activation arrives through the event
        // loop, so it has to be waited for.
        QVERIFY(waitUntil([&] { return QApplication::activeWindow() == &editor; }));
        QVERIFY2(editor.commentEdit()->hasFocus(), qPrintable(QStringLiteral("opening %1").arg(opening)));
        QTest::mouseClick(apply, Qt::LeftButton);
        // focusWidget remembers the window's last focus child even while the window is closed.
        // This confirms the starting point of the next round: the focus really was taken from the
        // field.
        QCOMPARE(editor.focusWidget(), apply); // where the click left it
        QVERIFY(!editor.isVisible());
        behind.activateWindow();
        QVERIFY(waitUntil([&] { return QApplication::activeWindow() == &behind; }));
    }
}

void TestStateForm::commentWrittenToTheChip()
{
    emulated::Logger logger;
    QCOMPARE(logger.run(*emulated::model(QStringLiteral("DS1921G"))), QString());
    ScriptedDialogs dialogs;
    StateForm form;
    form.setDevice(logger.device());
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("bt_state_setComment")), Qt::LeftButton);
    QVERIFY(form.commentEditor()->isVisible());
    // The form passes a limit of 31 to the editor for this chip, the same one the editor test
    // uses.
    QCOMPARE(form.commentEditor()->maximumLength(), 31);
    form.commentEditor()->commentEdit()->setText(QStringLiteral("Новый текст"));
    QTest::mouseClick(form.commentEditor()->findChild<QPushButton *>(QStringLiteral("bt_ok")), Qt::LeftButton);
    QVERIFY(dialogs.asked.isEmpty());
    QCOMPARE(field(form, "ed_state_comment"), QStringLiteral("Новый текст"));
    // Read back from the chip.
    TabletDevice *d = logger.device();
    // Dropping the data first makes the last check honest: the comment can then come only from the
    // new read and not from what the device object still held.
    d->clearData();
    QCOMPARE(loggerread::readCompletely(*d), loggerread::Outcome::Done);
    QCOMPARE(d->comment(), QStringLiteral("Новый текст"));
}

void TestStateForm::clockStopAnsweredNo()
{
    emulated::Logger logger;
    QCOMPARE(logger.run(*emulated::model(QStringLiteral("DS1921G"))), QString());
    TabletDevice *d = logger.device();
    // The question asked below speaks of a running mission, so the test makes sure that there is
    // one.
    QVERIFY(d->isMissionRunning());
    // The emulated chip is looked at directly, so the checks see its real state and not what the
    // device object believes.
    auto chip = std::dynamic_pointer_cast<onewire::emu::Ds1921Chip>(logger.chip());
    chip->clearTrace();
    ScriptedDialogs dialogs;
    dialogs.answer(QStringLiteral("Нет"));
    StateForm form;
    QSignalSpy unselect(&form, &StateForm::sg_unselectDevice);
    form.setDevice(d);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("bt_hibernate_on")), Qt::LeftButton);
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().text, QStringLiteral("Для останова часов текущая миссия будет остановлена. Продолжить?"));
    // After "Нет" nothing may have changed: the logger stays selected, mission and oscillator run
    // on, and the data read remains complete.
    QCOMPARE(unselect.size(), 0);
    QVERIFY(chip->missionRunning());
    QVERIFY(chip->oscillatorRunning());
    QVERIFY(d->isReadComplete());

    // "Да": the mission ends, the clock stops, the logger is deselected and its data dropped.
    dialogs.answer(QStringLiteral("Да"));
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("bt_hibernate_on")), Qt::LeftButton);
    // asked keeps growing over the whole test: the first question, the same question again, then
    // the notice of success, which is therefore at index 2.
    QCOMPARE(dialogs.asked.size(), 3);
    QCOMPARE(dialogs.asked.at(2).text, QStringLiteral("Часы успешно остановлены"));
    QCOMPARE(unselect.size(), 1);
    QVERIFY(!chip->missionRunning());
    QVERIFY(!chip->oscillatorRunning());
    QVERIFY(!d->isReadComplete());
}


void TestStateForm::fitsNarrowPage_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<QSize>("size");
    for (const char *model : {"DS1923", "DS1925L"}) {
        for (bool snapshot : {false, true}) {
            const QString name = QLatin1String(model) + (snapshot ? QStringLiteral(", snapshot") : QString());
            // The first size tests the width, the second the height: 650 is the narrow page, 300
            // is too low for the content.
            QTest::newRow(qPrintable(name + QStringLiteral(", panel page"))) << QString::fromLatin1(model) << snapshot << QSize(650, 520);
            QTest::newRow(qPrintable(name + QStringLiteral(", low"))) << QString::fromLatin1(model) << snapshot << QSize(800, 300);
        }
    }
}

// On a page as narrow as the logger panel leaves, the form needs no sideways scrolling; on a
// low one every field and button keeps its height and the page scrolls instead.
void TestStateForm::fitsNarrowPage()
{
    QFETCH(QString, model);
    QFETCH(bool, snapshot);
    QFETCH(QSize, size);
    views::UnitScope unit(0, 2);
    emulated::Logger logger;
    QCOMPARE(logger.run(*emulated::model(model)), QString());
    std::unique_ptr<TabletDevice_Data> copy(snapshot ? TabletDevice_Data::create(logger.device()) : nullptr);
    StateForm form;
    form.setDevice(snapshot ? static_cast<TabletDevice *>(copy.get()) : logger.device());
    form.resize(size);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *area = form.findChild<QScrollArea *>();
    QVERIFY(area);
    // The limit is the narrow page less its vertical scroll bar, whatever size the row has, so the
    // wider row checks the same minimum.
    QVERIFY2(area->widget()->minimumSizeHint().width() < 650 - area->verticalScrollBar()->width(),
             qPrintable(QString::number(area->widget()->minimumSizeHint().width())));
    QVERIFY(!area->horizontalScrollBar()->isVisible() || size.width() > 650);
    for (QWidget *w : area->widget()->findChildren<QWidget *>()) {
        // isVisibleTo skips what the form hides for this device but keeps what is merely scrolled
        // out of view. Of the rest only fields and buttons are checked.
        if (!w->isVisibleTo(&form) || !(qobject_cast<QLineEdit *>(w) || qobject_cast<QPushButton *>(w)))
            continue;
        // A layout short of room could squeeze a widget below its minimum hint and cut its text;
        // the failure message names the widget and both heights.
        QVERIFY2(w->height() >= w->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(w->objectName()).arg(w->height()).arg(w->minimumSizeHint().height())));
        // right() is x + width - 1, so a widget may touch the parent's edge but not cross it: x 10
        // and width 90 in a parent 100 wide give 99, which passes.
        QVERIFY2(w->geometry().right() < w->parentWidget()->width(), qPrintable(w->objectName()));
    }
    // Model, snapshot and size all go into the name, so the rows do not overwrite each other's
    // pictures.
    saveWindowGrab(&form, model + (snapshot ? QStringLiteral("-snapshot-") : QStringLiteral("-"))
                              + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()));
}

// Supplies main with an application object for the widgets. The moc file is included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestStateForm)
#include "tst_stateform.moc"
