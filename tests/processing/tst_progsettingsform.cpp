// The programming settings editor: its widgets, the checks of Apply with every box and
// answer, threshold parsing and rendering per unit, the record through the widgets, the
// stored current set (mode none at every start, no rewrite for an equal record), the
// calendar pick, the PC clock and the named sets reached from the editor.

#include "processing/tabletprogsettingsform.h"

#include "foundation/humidityformat.h"
#include "foundation/settings.h"
#include "foundation/temperatureformat.h"
#include "foundation/widgets/qsspinbox.h"
#include "processing/tabletprogsettingspoolform.h"
#include "tests/processing/settingsfilefixture.h"
#include "tests/support/publishseam.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"
#include "tests/support/timezonescope.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"
#include "tests/support/zoneinstants.h"
#include "workspace/calendarform.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Drives the editor's widgets as the user does.
struct Editor
{
    // The form is borrowed, so it must outlive the Editor. An Editor may be made before or after
    // open(), because nothing is looked up until a method runs.
    TabletProgSettingsForm &form;

    // Finds the child by its object name on each call. The strings passed throughout the tests are
    // therefore the names set in the form, and T has to fit the widget's class.
    template <typename T>
    T *w(const char *name) { return namedChild<T>(&form, name); }

    // setCurrentIndex() from code doesn't emit activated(), which Qt keeps for a choice made by
    // the user, so the signal is sent by hand. It goes out even when the index is the current one,
    // as it does when a user picks the same item again.
    void mode(int index)
    {
        auto *combo = w<QComboBox>("cb_progMode");
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Replaces the text by key events and ends with Return, which makes the line edit emit
    // editingFinished(). A disabled widget drops key events, so a threshold can be typed only in
    // mode 1, and a humidity threshold only with its box checked too. An empty text sends just the
    // Return after the clear.
    void type(const char *field, const QString &text)
    {
        auto *edit = w<QLineEdit>(field);
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Clicks only when the state differs, since a click toggles. click() does nothing on a
    // disabled button, so the mission mode has to be chosen before the boxes are set.
    void check(const char *box, bool checked)
    {
        auto *button = w<QCheckBox>(box);
        if (button->isChecked() != checked)
            button->click();
    }
    // Needs the hand-sent activated() for the same reason as mode().
    void commentMode(int index)
    {
        auto *combo = w<QComboBox>("cb_cMode");
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The spin boxes clamp and don't carry: 60 minutes would be held at 59 and not become an hour,
    // so callers split the interval themselves.
    void interval(int h, int m, int s)
    {
        w<QSpinBox>("sb_mInterval_hh")->setValue(h);
        w<QSpinBox>("sb_mInterval_mm")->setValue(m);
        w<QSpinBox>("sb_mInterval_ss")->setValue(s);
    }
    // Sets the field from code, which works while it is disabled as well. The wall time is written
    // as a UTC QDateTime, as in kNowWall, so no conversion by the computer's zone comes into it.
    void start(const QDateTime &wall) { w<QDateTimeEdit>("ed_mStartDt")->setDateTime(wall); }
    // Presses the real button, so the checks, the questions, the storing and the closing have all
    // run when this returns. A test that expects a question must have its ScriptedDialogs in place
    // before the call.
    void apply() { w<QPushButton>("bt_apply")->click(); }
};

using Setup = std::function<void(Editor &)>;

// 2026-03-15 10:00 wall time in Berlin (UTC+1), a Sunday.
const QDateTime kNowWall(QDate(2026, 3, 15), QTime(10, 0, 20), Qt::UTC);

// A record that passes every check of a new mission without a question.
TabletProgSettings goodMission()
{
    // Each value avoids one question or error: both low thresholds lie under the high ones with
    // humidity measured, 600 s is above the minute that brings the battery warning, and a start at
    // once skips the date check. Zone 1 equals the test computer's winter offset. Tests change
    // single fields of this record, so a new value here must keep all of that true.
    TabletProgSettings s;
    s.progMode = 1;
    s.tLow = -5.0;
    s.tHigh = 25.0;
    s.hMode = 1;
    s.hLow = 30.0;
    s.hHigh = 70.0;
    s.interval = 600;
    s.timeZone = 1;
    s.startNow = true;
    return s;
}

// Every field, for a readable difference when two records differ.
QString describe(const TabletProgSettings &s)
{
    // 17 significant digits tell any two different doubles apart, so 8.3 can't hide a neighbouring
    // value. The comment and the name are put in by one arg() call with two arguments: a "%16"
    // inside the comment text then stays text and isn't taken for the place of the name.
    return QStringLiteral("mode %1 t %2 [%3, %4] h %5 [%6, %7] every %8 s UTC%9 ring %10 sync %11 "
                          "now %12 start %13 comment %14 \"%15\" name \"%16\"")
        .arg(s.progMode).arg(s.tMode).arg(s.tLow, 0, 'g', 17).arg(s.tHigh, 0, 'g', 17).arg(s.hMode)
        .arg(s.hLow, 0, 'g', 17).arg(s.hHigh, 0, 'g', 17).arg(s.interval).arg(s.timeZone)
        .arg(s.rollover).arg(s.syncTime).arg(s.startNow).arg(s.start.toString(Qt::ISODateWithMs))
        .arg(s.commentMode).arg(s.comment, s.name);
}

// The two titles applyChecks() tells apart: errors come as message boxes under the first, yes/no
// questions under the second.
QString errorTitle() { return QStringLiteral("Ошибка"); }
QString questionTitle() { return QStringLiteral("Действие"); }

// Reversed and equal thresholds have separate texts. With an upper limit of 25, a lower limit of
// 25.01 gives the order text and 25 gives the equality text.
const QString kTemperatureOrder = QStringLiteral("Нижний порог температуры превышает верхний");
const QString kHumidityOrder = QStringLiteral("Нижний порог влажности превышает верхний");
// The wizard's and the drivers' words for equal thresholds.
const QString kTemperatureEqual = QStringLiteral("Нижний температурный порог должен быть меньше верхнего порога");
const QString kHumidityEqual = QStringLiteral("Нижний порог влажности должен быть меньше верхнего порога");
const QString kNoMode = QStringLiteral("Выберите режим программирования");
// The same late start has two outcomes. When the logger's clock is to be set from the PC it is an
// error; when the clock is kept it is a question the user may answer with yes.
const QString kStartPast = QStringLiteral("Дата отложенного запуска не может быть меньше текущей даты");
const QString kStartPastAsk = QStringLiteral("Дата отложенного запуска меньше текущей даты.\nПродолжить?");
// The limit counts characters, not bytes, and holds only for comment mode 1, the fixed comment.
const QString kCommentLong = QStringLiteral("Максимальный размер комментария: 31");
// An interval of 0 is refused outright, 1 to 59 s asks with the text below, and 60 s or more
// passes silently.
const QString kIntervalZero = QStringLiteral("Интервал измерений не может быть меньше секунды");
const QString kIntervalShort = QStringLiteral(
    "Установка интервала меньше одной минуты приводит к повышенному износу батарейки "
    "регистратора, что может привести его к быстрому выходу из строя.\n\nДанный случай не "
    "может считаться гарантийным.\n\nПродолжить?");
// Asked for a new mission when VLD, PDF and CSV are all off; one of them is enough to avoid it.
const QString kNoSave = QStringLiteral(
    "Форматы сохранения не выбраны: новая миссия сотрёт данные регистраторов без "
    "сохранения.\nПрименить?");

} // namespace

// QTest keeps the cells of a data table by their meta type, so both types need a declaration
// before addColumn() and QFETCH can use them. The macro specializes a Qt template and has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(TabletProgSettings)

class TestProgSettingsForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void form();
    void startsWithoutMode_data();
    void startsWithoutMode();
    void applyChecks_data();
    void applyChecks();
    void thresholdParsing_data();
    void thresholdParsing();
    void thresholdRendering_data();
    void thresholdRendering();
    void tabbingThroughTakesTheShownValue();
    void recordThroughTheWidgets_data();
    void recordThroughTheWidgets();
    void equalRecordLeavesTheFile_data();
    void equalRecordLeavesTheFile();
    void enableLogic_data();
    void enableLogic();
    void cancelDropsEdits();
    void pcClockFollowsTheZone();
    void computerZoneKept_data();
    void computerZoneKept();
    void zoneAsLeftOrChosen_data();
    void zoneAsLeftOrChosen();
    void fieldFollowsTheComputerAcrossTheChange();
    void failedWriteWarnsOnce();
    void folderNotSyncedWarns();
    void calendarPick();
    void namedSetsFromTheEditor();
    void grabs();

private:
    void storeCurrent(const TabletProgSettings &s);
    void storeFormats(bool vld, bool pdf, bool csv);

    // Holds the settings file and the clock for all tests: set up once, started before each test
    // and stopped after it. The clock moves only when a test moves it, which is what lets exact
    // times be compared.
    SettingsFileFixture m_file;
};

void TestProgSettingsForm::initTestCase()
{
    m_file.setUp();
}

void TestProgSettingsForm::init()
{
    m_file.start();
    // 10:00:20 in Berlin is 09:00:20 UTC. The 20 seconds matter: a start at 10:00 is already past
    // by the second, though not by the minute the field shows.
    m_file.clock().setLocalWallTime(kNowWall);
    // The formats are program-wide objects, so a unit or a number of decimals set by one test
    // would reach the next one. Back to °C with two decimals.
    TemperatureFormat::instance().unit = 0;
    TemperatureFormat::instance().decimals = 2;
    HumidityFormat::instance().decimals = 2;
    // With one format on, Apply doesn't ask about missing save formats. Tests that expect no
    // dialog depend on this.
    storeFormats(true, false, false);
}

void TestProgSettingsForm::cleanup()
{
    m_file.stop();
}

void TestProgSettingsForm::cleanupTestCase()
{
    // Drops the settings object left by the last test, so it doesn't outlive the fixture's use.
    Settings::resetForTesting();
}

void TestProgSettingsForm::storeCurrent(const TabletProgSettings &s)
{
    // Goes through the ordinary setter, so the set reaches the file too. A form takes its record
    // from the settings when it is built, so this has to be called before the form is made.
    Settings::instance().setProgSettings(s);
}

void TestProgSettingsForm::storeFormats(bool vld, bool pdf, bool csv)
{
    // Works on a copy and hands the whole back, so the other save settings keep their values. The
    // file may be written here, so a test takes its picture of the file afterwards.
    TabletSaveSettings save = Settings::instance().saveSettings;
    save.vld = vld;
    save.pdf = pdf;
    save.csv = csv;
    Settings::instance().setSaveSettings(save);
}

void TestProgSettingsForm::form()
{
    TabletProgSettingsForm form;
    checkSecondaryWindow(&form, QStringLiteral("TabletProgSettingsForm"),
                         QStringLiteral("Параметры программирования регистраторов"));
    Editor e{form};

    // The order of the items is part of the record's meaning. For the programming mode and the
    // comment the index is the stored number, so mode 3 is the fourth item. The resolutions are
    // stored from 1, so 1 is the first item and 2 the second; a humidity mode of 0 is the
    // unchecked box instead.
    const struct
    {
        const char *name;
        QStringList items;
    } combos[] = {
        {"cb_progMode", {"Не выбрано", "Запуск новой миссии", "Останов миссии", "Консервация"}},
        {"cb_tMode", {"Обычная точность", "Повышенная точность"}},
        {"cb_hMode", {"Обычная точность", "Повышенная точность"}},
        {"cb_mMode", {"Однократный", "Кольцевой"}},
        {"cb_cMode", {"Оставить без изменений", "Записать фиксированный", "Вводить при запуске миссии"}},
    };
    for (const auto &c : combos) {
        auto *combo = e.w<QComboBox>(c.name);
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, c.items);
    }
    const struct
    {
        const char *name;
        const char *text;
    } buttons[] = {{"bt_mCalendar", "Календарь"}, {"bt_save", "Сохранить набор настроек"},
                   {"bt_load", "Загрузить набор настроек"}, {"bt_apply", "Применить"},
                   {"bt_cancel", "Отмена"}};
    for (const auto &b : buttons)
        QCOMPARE(e.w<QPushButton>(b.name)->text(), QString::fromUtf8(b.text));
    const struct
    {
        const char *name;
        const char *title;
    } boxes[] = {{"box_progMode", "Режим программирования"}, {"box_temperature", "Температура"},
                 {"box_humidity", "Влажность"}, {"box_measurement", "Измерения"},
                 {"box_comment", "Комментарий"}};
    for (const auto &b : boxes)
        QCOMPARE(e.w<QGroupBox>(b.name)->title(), QString::fromUtf8(b.title));
    for (const char *name : {"cb_hEnable", "cb_mSyncDt", "cb_mStartDtDisable"})
        QVERIFY(e.w<QCheckBox>(name)->text().isEmpty());

    // Together the limits give the longest interval: 999 * 3600 + 59 * 60 + 59 = 3599999 s, the
    // value recordThroughTheWidgets() sends through the fields.
    const struct
    {
        const char *name;
        int max;
    } spins[] = {{"sb_mInterval_hh", 999}, {"sb_mInterval_mm", 59}, {"sb_mInterval_ss", 59}};
    for (const auto &s : spins) {
        QCOMPARE(e.w<QSpinBox>(s.name)->minimum(), 0);
        QCOMPARE(e.w<QSpinBox>(s.name)->maximum(), s.max);
    }
    auto *zone = e.w<QSSpinBox>("ed_mPcTz");
    QVERIFY(zone);
    // Every offset a zone has, UTC-12 to UTC+14, and no wrap from one end to the other.
    QCOMPARE(zone->minimum(), -12);
    QCOMPARE(zone->maximum(), 14);
    QVERIFY(!zone->wrapping());
    QVERIFY(!zone->isGroupSeparatorShown());
    QVERIFY(zone->prefix().isEmpty());

    // Neither field shows seconds. A stored start may have them, and equalRecordLeavesTheFile()
    // checks that they aren't lost by being unseen.
    for (const char *name : {"ed_mPcDt", "ed_mStartDt"}) {
        auto *edit = e.w<QDateTimeEdit>(name);
        QCOMPARE(edit->displayFormat(), QStringLiteral("yyyy.MM.dd. HH:mm"));
        QCOMPARE(edit->minimumDate(), QDate(2000, 1, 1));
        QCOMPARE(edit->maximumDate(), QDate(2099, 12, 31));
        QCOMPARE(edit->minimumTime(), QTime(0, 0));
    }
    // The PC time is for reading only: it follows the clock and the zone field, never the
    // keyboard.
    auto *pc = e.w<QDateTimeEdit>("ed_mPcDt");
    QVERIFY(!pc->isEnabled());
    QVERIFY(pc->isReadOnly());
    QCOMPARE(pc->buttonSymbols(), QAbstractSpinBox::NoButtons);

    // The two windows it opens are its own, parentless and hidden.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // Counts over the whole application, so the result of one each holds only while no form of
    // another test is alive. The forms are locals of their tests, which takes care of that. The
    // editor is not opened yet either, so no window at all may be visible.
    int calendars = 0, pools = 0;
    for (QWidget *window : windows) {
        calendars += qobject_cast<CalendarForm *>(window) ? 1 : 0;
        pools += qobject_cast<TabletProgSettingsPoolForm *>(window) ? 1 : 0;
        QVERIFY(!window->isVisible());
    }
    QCOMPARE(calendars, 1);
    QCOMPARE(pools, 1);
}

void TestProgSettingsForm::startsWithoutMode_data()
{
    QTest::addColumn<int>("storedMode");
    QTest::newRow("none") << 0;
    QTest::newRow("new mission") << 1;
    QTest::newRow("stop") << 2;
    QTest::newRow("storage mode") << 3;
}

// The stored current set keeps the mode last applied; a new run never takes it back, but
// offers every other field again.
void TestProgSettingsForm::startsWithoutMode()
{
    // The stored values differ from the defaults, so a form that ignored the file would be
    // noticed.
    QFETCH(int, storedMode);
    TabletProgSettings stored;
    stored.progMode = storedMode;
    stored.tLow = -12.5;
    stored.interval = 90;
    stored.comment = QStringLiteral("склад 3");
    storeCurrent(stored);
    Settings::resetForTesting(); // the next run of the program reads the file anew

    TabletProgSettingsForm form;
    // Only the form's own record loses the mode. The settings object keeps the stored one, as the
    // last check of this block shows: building a form changes nothing in the settings.
    QCOMPARE(form.appliedSettings.progMode, 0);
    TabletProgSettings expected = stored;
    expected.progMode = 0;
    QVERIFY(form.appliedSettings == expected);
    QCOMPARE(Settings::instance().progSettings.progMode, storedMode);

    form.open();
    Editor e{form};
    QCOMPARE(e.w<QComboBox>("cb_progMode")->currentIndex(), 0);
    QCOMPARE(e.w<QComboBox>("cb_progMode")->currentText(), QStringLiteral("Не выбрано"));
    // 90 s split over the fields: 0 h, 1 min, 30 s.
    QCOMPARE(e.w<QSpinBox>("sb_mInterval_mm")->value(), 1);
    QCOMPARE(e.w<QSpinBox>("sb_mInterval_ss")->value(), 30);
}

void TestProgSettingsForm::applyChecks_data()
{
    // Each row is played in a fixed order: the save formats are stored, the record is put into the
    // form and opened, the edit changes the widgets, then Apply is pressed with the answers
    // queued. The asked column is the full list of dialogs, so one too many fails as well as one
    // missing.
    QTest::addColumn<TabletProgSettings>("record"); // shown at open
    QTest::addColumn<Setup>("edit");
    QTest::addColumn<int>("formats"); // bits: 1 VLD, 2 PDF, 4 CSV
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked"); // "E:" errors, "Q:" questions, in order
    QTest::addColumn<bool>("applied");

    const TabletProgSettings good = goodMission();
    // The wrapping into Setup at each use is needed: a cell must have exactly the type of its
    // column, and a bare lambda has a type of its own.
    auto none = [](Editor &) {};
    const QStringList noAnswers;
    const QString yes = QStringLiteral("Да"), no = QStringLiteral("Нет");
    const QString e = QStringLiteral("E:"), q = QStringLiteral("Q:");

    QTest::newRow("good mission") << good << Setup(none) << 1 << noAnswers << QStringList() << true;

    // A row copies the record when it is streamed, so t, and h further down, can be changed and
    // used again for the next row without touching the earlier one.
    TabletProgSettings t = good;
    t.tLow = 30.0;
    QTest::newRow("temperature thresholds reversed")
        << t << Setup(none) << 1 << noAnswers << QStringList{e + kTemperatureOrder} << false;
    // Every logger refuses equal thresholds; the record is refused before it reaches one.
    t.tLow = t.tHigh = 12.0;
    QTest::newRow("temperature thresholds equal")
        << t << Setup(none) << 1 << noAnswers << QStringList{e + kTemperatureEqual} << false;
    // Goes through the text of the field and not the record: "25" is parsed to 25.0 and meets the
    // upper limit of 25.0 exactly.
    QTest::newRow("temperature typed equal to the upper")
        << good << Setup([](Editor &ed) { ed.type("ed_tLow", QStringLiteral("25")); }) << 1 << noAnswers
        << QStringList{e + kTemperatureEqual} << false;
    QTest::newRow("temperature typed above the upper")
        << good << Setup([](Editor &ed) { ed.type("ed_tLow", QStringLiteral("25.01")); }) << 1
        << noAnswers << QStringList{e + kTemperatureOrder} << false;

    TabletProgSettings h = good;
    h.hLow = 80.0;
    QTest::newRow("humidity thresholds reversed")
        << h << Setup(none) << 1 << noAnswers << QStringList{e + kHumidityOrder} << false;
    // Unchecking the humidity takes its thresholds out of the checks: 80 over 70 passes here and
    // fails in the row above.
    QTest::newRow("humidity reversed, not measured")
        << h << Setup([](Editor &ed) { ed.check("cb_hEnable", false); }) << 1 << noAnswers
        << QStringList() << true;
    h.hLow = h.hHigh;
    QTest::newRow("humidity thresholds equal")
        << h << Setup(none) << 1 << noAnswers << QStringList{e + kHumidityEqual} << false;
    QTest::newRow("humidity equal, not measured") << h << Setup([](Editor &ed) { ed.check("cb_hEnable", false); })
                                                  << 1 << noAnswers << QStringList() << true;
    // 40 is over 25 and 90 is over 70, yet one error comes: the first error ends Apply, and the
    // temperature is checked before the humidity.
    TabletProgSettings both = good;
    both.tLow = 40.0;
    both.hLow = 90.0;
    QTest::newRow("both reversed: the temperature only")
        << both << Setup(none) << 1 << noAnswers << QStringList{e + kTemperatureOrder} << false;

    // The PC clock reads 10:00:20 in UTC+1; the start is delayed.
    auto delayed = [](const QDateTime &wall, bool sync) {
        // The values are captured by copy because the edit runs in applyChecks(), long after this
        // function has returned. The box comes before the start: while it is checked the start
        // field follows the PC clock, and a time set earlier could be overwritten.
        return Setup([wall, sync](Editor &ed) {
            ed.check("cb_mStartDtDisable", false);
            ed.check("cb_mSyncDt", sync);
            ed.start(wall);
        });
    };
    // One minute before the minute shown, the nearest start that counts as past.
    const QDateTime minuteBefore(QDate(2026, 3, 15), QTime(9, 59), Qt::UTC);
    const QDateTime thisMinute(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);
    const QDateTime nextDay(QDate(2026, 3, 16), QTime(8, 0), Qt::UTC);
    QTest::newRow("start past, clock set from the PC")
        << good << delayed(minuteBefore, true) << 1 << noAnswers << QStringList{e + kStartPast} << false;
    QTest::newRow("start past, clock kept: no")
        << good << delayed(minuteBefore, false) << 1 << QStringList{no} << QStringList{q + kStartPastAsk}
        << false;
    QTest::newRow("start past, clock kept: yes")
        << good << delayed(minuteBefore, false) << 1 << QStringList{yes} << QStringList{q + kStartPastAsk}
        << true;
    // 10:00:00 is 20 seconds before the clock's 10:00:20, but the comparison goes by whole
    // minutes, so the current minute is still accepted.
    QTest::newRow("start in the current minute")
        << good << delayed(thisMinute, true) << 1 << noAnswers << QStringList() << true;
    QTest::newRow("start tomorrow") << good << delayed(nextDay, true) << 1 << noAnswers << QStringList() << true;
    // The PC time is shifted to the chosen zone: 10:00 in UTC+1 is 12:00 in UTC+3.
    QTest::newRow("start past in the zone chosen")
        << good
        << Setup([thisMinute](Editor &ed) {
               // The start of 11:00 would be an hour ahead in the computer's own zone. Measured
               // against the 12:00 shown for UTC+3 it is an hour late, which proves that the check
               // uses the chosen zone.
               ed.w<QSpinBox>("ed_mPcTz")->setValue(3);
               ed.check("cb_mStartDtDisable", false);
               ed.start(thisMinute.addSecs(3600));
           })
        << 1 << noAnswers << QStringList{e + kStartPast} << false;
    // The date in the field is past, but with the start at once box still checked it isn't used
    // and so isn't checked.
    QTest::newRow("start at once: no date check")
        << good << Setup([minuteBefore](Editor &ed) { ed.start(minuteBefore); }) << 1 << noAnswers
        << QStringList() << true;

    auto comment = [](int mode, const QString &text) {
        return Setup([mode, text](Editor &ed) {
            ed.commentMode(mode);
            ed.w<QLineEdit>("ed_cValue")->setText(text);
        });
    };
    const QString c31 = QString(31, QLatin1Char('x'));
    const QString c32 = QString(32, QLatin1Char('x'));
    const QString cyrillic31 = QString(31, QChar(0x0416)); // 62 bytes in UTF-8
    // 31 characters are the most a fixed comment may have. The Cyrillic row has the same count in
    // twice the bytes and passes, so the limit can't be one of bytes.
    QTest::newRow("fixed comment of 31") << good << comment(1, c31) << 1 << noAnswers << QStringList() << true;
    QTest::newRow("fixed comment of 31 Cyrillic")
        << good << comment(1, cyrillic31) << 1 << noAnswers << QStringList() << true;
    QTest::newRow("fixed comment of 32")
        << good << comment(1, c32) << 1 << noAnswers << QStringList{e + kCommentLong} << false;
    // 64 characters pass in modes 0 and 2, because the text of the field isn't written to the
    // logger as a fixed comment there.
    QTest::newRow("long comment kept") << good << comment(0, c32 + c32) << 1 << noAnswers << QStringList() << true;
    QTest::newRow("long comment asked for")
        << good << comment(2, c32 + c32) << 1 << noAnswers << QStringList() << true;

    auto interval = [](int hh, int mm, int ss) {
        return Setup([hh, mm, ss](Editor &ed) { ed.interval(hh, mm, ss); });
    };
    // The rows stand at the edges of the three ranges: 0 is refused, 1 and 59 ask, 60 passes.
    QTest::newRow("interval zero")
        << good << interval(0, 0, 0) << 1 << noAnswers << QStringList{e + kIntervalZero} << false;
    QTest::newRow("interval 59 s: no")
        << good << interval(0, 0, 59) << 1 << QStringList{no} << QStringList{q + kIntervalShort} << false;
    QTest::newRow("interval 59 s: yes")
        << good << interval(0, 0, 59) << 1 << QStringList{yes} << QStringList{q + kIntervalShort} << true;
    QTest::newRow("interval 1 s: yes")
        << good << interval(0, 0, 1) << 1 << QStringList{yes} << QStringList{q + kIntervalShort} << true;
    QTest::newRow("interval one minute") << good << interval(0, 1, 0) << 1 << noAnswers << QStringList() << true;
    QTest::newRow("largest interval") << good << interval(999, 59, 59) << 1 << noAnswers << QStringList() << true;

    QTest::newRow("no save format: no")
        << good << Setup(none) << 0 << QStringList{no} << QStringList{q + kNoSave} << false;
    QTest::newRow("no save format: yes")
        << good << Setup(none) << 0 << QStringList{yes} << QStringList{q + kNoSave} << true;
    QTest::newRow("PDF only") << good << Setup(none) << 2 << noAnswers << QStringList() << true;
    QTest::newRow("CSV only") << good << Setup(none) << 4 << noAnswers << QStringList() << true;
    QTest::newRow("every format") << good << Setup(none) << 7 << noAnswers << QStringList() << true;
    // All three questions apply: 1 March is before 15 March with the clock kept, 30 s is under a
    // minute, and no format is on. Each yes lets Apply go on to the next one; the final no drops
    // everything, the earlier answers included.
    QTest::newRow("questions in order, then no")
        << good
        << Setup([](Editor &ed) {
               ed.check("cb_mStartDtDisable", false);
               ed.check("cb_mSyncDt", false);
               ed.start(QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
               ed.interval(0, 0, 30);
           })
        << 0 << QStringList{yes, yes, no} << QStringList{q + kStartPastAsk, q + kIntervalShort, q + kNoSave}
        << false;
    // A yes given to a question doesn't commit anything: the zero interval found afterwards still
    // refuses the record.
    QTest::newRow("an error after a question")
        << good
        << Setup([](Editor &ed) {
               ed.check("cb_mStartDtDisable", false);
               ed.check("cb_mSyncDt", false);
               ed.start(QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
               ed.interval(0, 0, 0);
           })
        << 1 << QStringList{yes} << QStringList{q + kStartPastAsk, e + kIntervalZero} << false;

    // Other modes apply at once, whatever the mission fields hold.
    TabletProgSettings bad = good;
    // Each of these would stop a mission: 50 over 25, 90 over 70, no interval, a fixed comment of
    // 32. The rows also have no save format, which a mission would ask about.
    bad.tLow = 50.0;
    bad.hLow = 90.0;
    bad.interval = 0;
    bad.commentMode = 1;
    bad.comment = c32;
    for (int mode : {0, 2, 3}) {
        TabletProgSettings r = bad;
        r.progMode = mode;
        QTest::addRow("mode %d checks nothing", mode)
            << r << Setup(none) << 0 << noAnswers << QStringList() << true;
    }

    // A mode outside the list (a damaged or foreign record) is never taken for one of it.
    for (int mode : {-1, 4, 2147483646}) {
        // The mode is wrong in an otherwise good mission, so the refusal can come from nothing
        // else. -1 is also what a combo box gives as its index when no item is current; it must
        // not pass as mode 0.
        TabletProgSettings r = good;
        r.progMode = mode;
        QTest::addRow("mode %d refused", mode)
            << r << Setup(none) << 1 << noAnswers << QStringList{e + kNoMode} << false;
    }
}

void TestProgSettingsForm::applyChecks()
{
    QFETCH(TabletProgSettings, record);
    QFETCH(Setup, edit);
    QFETCH(int, formats);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, applied);

    // Each bit becomes one flag: 2 turns on the PDF only, 7 all three. This comes before the two
    // snapshots below, since it writes the settings file itself.
    storeFormats(formats & 1, formats & 2, formats & 4);
    const TabletProgSettings before = Settings::instance().progSettings;
    const QByteArray fileBefore = m_file.bytes();

    TabletProgSettingsForm form;
    // Replaces the record the form took from the settings, whose mode is none. The widgets get it
    // at open(), so the edit has to come after that.
    form.appliedSettings = record;
    const TabletProgSettings appliedBefore = form.appliedSettings;
    QSignalSpy done(&form, &TabletProgSettingsForm::sg_settingsDone);
    form.open();
    Editor e{form};
    edit(e);

    // Set up after the edit, so it records the dialogs of Apply alone. The answers are given in
    // the order they are queued.
    ScriptedDialogs dialogs;
    for (const QString &a : answers)
        dialogs.answer(a);
    e.apply();

    // Joins the kind and the text of each dialog into one line, so a single comparison covers the
    // order, the kind and the words. Titles, icons and buttons are checked on the way.
    QStringList seen;
    for (const ScriptedDialogs::Call &call : dialogs.asked) {
        if (call.kind == QLatin1String("message")) {
            QCOMPARE(call.title, errorTitle());
            QCOMPARE(call.icon, DialogSeam::Icon::Critical);
            seen << QStringLiteral("E:") + call.text;
        } else {
            QCOMPARE(call.kind, QStringLiteral("question"));
            QCOMPARE(call.title, questionTitle());
            QCOMPARE(call.buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
            seen << QStringLiteral("Q:") + call.text;
        }
    }
    QCOMPARE(seen, asked);
    // The first count catches a question the row had no answer for, the second an answer nobody
    // asked for.
    QCOMPARE(dialogs.unanswered, 0);
    QCOMPARE(dialogs.pendingAnswers(), 0);

    // Accepted means all of it: the window closes, the signal comes once, and the form, the
    // settings and the file agree.
    if (applied) {
        QVERIFY(form.isHidden());
        QCOMPARE(done.count(), 1);
        QCOMPARE(form.appliedSettings.progMode, record.progMode);
        QVERIFY(Settings::instance().progSettings == form.appliedSettings);
        // What is stored is what the next run reads.
        Settings::resetForTesting();
        QVERIFY(Settings::instance().progSettings == form.appliedSettings);
    } else {
        // Refused means nothing moved: the window stays open with the user's edits, no signal is
        // sent, and the file is the same byte for byte.
        QVERIFY(form.isVisible());
        QCOMPARE(done.count(), 0);
        QVERIFY(form.appliedSettings == appliedBefore);
        QVERIFY(Settings::instance().progSettings == before);
        QCOMPARE(m_file.bytes(), fileBefore);
    }
}

void TestProgSettingsForm::thresholdParsing_data()
{
    // The stored and expected values are in °C or %, whatever the display unit; only the typed and
    // shown texts use the unit. Text that can't be read brings back the stored value, while a
    // readable number out of range is held at the nearest limit.
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<double>("stored"); // the member before, °C or %
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expected"); // the member after, °C or %
    QTest::addColumn<QString>("shown");

    const QByteArray tLow("ed_tLow"), tHigh("ed_tHigh"), hLow("ed_hLow"), hHigh("ed_hHigh");
    QTest::newRow("C digits") << 0 << 2 << tLow << 8.0 << "12" << 12.0 << "12.00 °C";
    QTest::newRow("C with its unit") << 0 << 2 << tHigh << 15.0 << "12.5 °C" << 12.5 << "12.50 °C";
    // The text is rounded to one decimal, the record isn't: -12.3 is shown and -12.25 is kept.
    QTest::newRow("C negative") << 0 << 1 << tLow << 8.0 << "-12.25" << -12.25 << "-12.3 °C";
    // The number ends at the first blank, which is how a unit after it is allowed. With a leading
    // blank, as in the next row, nothing stands before it and the text is unreadable.
    QTest::newRow("C up to the first blank") << 0 << 2 << tLow << 8.0 << "7 degrees" << 7.0 << "7.00 °C";
    QTest::newRow("C leading blank reverts") << 0 << 2 << tLow << 8.0 << " 12" << 8.0 << "8.00 °C";
    QTest::newRow("C decimal comma reverts") << 0 << 2 << tLow << 8.0 << "12,5" << 8.0 << "8.00 °C";
    QTest::newRow("C letters revert") << 0 << 2 << tLow << 8.0 << "abc" << 8.0 << "8.00 °C";
    QTest::newRow("C empty reverts") << 0 << 2 << tHigh << 15.0 << "" << 15.0 << "15.00 °C";
    QTest::newRow("C nan reverts") << 0 << 2 << tLow << 8.0 << "nan" << 8.0 << "8.00 °C";
    QTest::newRow("C inf reverts") << 0 << 2 << tLow << 8.0 << "inf" << 8.0 << "8.00 °C";
    QTest::newRow("C -inf reverts") << 0 << 2 << tLow << 8.0 << "-inf" << 8.0 << "8.00 °C";
    // 1e400 is beyond the range of a double and reverts like "inf". The 1e3 of the next row is an
    // ordinary number, only too high, and is held at 140.
    QTest::newRow("C overflow reverts") << 0 << 2 << tLow << 8.0 << "1e400" << 8.0 << "8.00 °C";
    QTest::newRow("C held at the top") << 0 << 2 << tHigh << 15.0 << "1e3" << 140.0 << "140.00 °C";
    QTest::newRow("C held at the bottom") << 0 << 2 << tLow << 8.0 << "-300" << -40.0 << "-40.00 °C";
    QTest::newRow("C top itself") << 0 << 2 << tHigh << 15.0 << "140" << 140.0 << "140.00 °C";
    // (50 - 32) * 5 / 9 = 10.
    QTest::newRow("F digits") << 1 << 1 << tLow << 8.0 << "50" << 10.0 << "50.0 °F";
    QTest::newRow("F freezing") << 1 << 1 << tHigh << 15.0 << "32.0 °F" << 0.0 << "32.0 °F";
    QTest::newRow("F held at the bottom") << 1 << 1 << tLow << 8.0 << "-100" << -40.0 << "-40.0 °F";
    // Held at 140 °C and then shown in the chosen unit: 140 * 9 / 5 + 32 = 284.
    QTest::newRow("F held at the top") << 1 << 1 << tHigh << 15.0 << "1e300" << 140.0 << "284.0 °F";
    QTest::newRow("F comma reverts") << 1 << 1 << tLow << 15.0 << "50,5" << 15.0 << "59.0 °F";
    QTest::newRow("K digits") << 2 << 2 << tLow << 8.0 << "300" << 300 - 273.15 << "300.00 K";
    // 12.5 K is -260.65 °C and is held at -40 °C, or 233.15 K. The text says 233.1 and not 233.2
    // because 273.15 has no exact double; the nearest one lies slightly below it, and so does the
    // sum.
    QTest::newRow("K held at the bottom") << 2 << 1 << tLow << 8.0 << "12.5" << -40.0 << "233.1 K";
    QTest::newRow("K nan reverts") << 2 << 2 << tHigh << 15.0 << "nan" << 15.0 << "288.15 K";
    QTest::newRow("humidity") << 0 << 2 << hLow << 20.0 << "55.5" << 55.5 << "55.50 %";
    // The temperature unit has no part in the humidity: with kelvins chosen, 65 stays 65. Its
    // limits are 0 and 100.
    QTest::newRow("humidity any unit") << 2 << 1 << hHigh << 80.0 << "65" << 65.0 << "65.0 %";
    QTest::newRow("humidity held at the top") << 0 << 2 << hHigh << 80.0 << "150" << 100.0 << "100.00 %";
    QTest::newRow("humidity held at the bottom") << 0 << 2 << hLow << 20.0 << "-5" << 0.0 << "0.00 %";
    QTest::newRow("humidity inf reverts") << 0 << 2 << hLow << 20.0 << "inf" << 20.0 << "20.00 %";
}

void TestProgSettingsForm::thresholdParsing()
{
    QFETCH(int, unit);
    QFETCH(int, decimals);
    QFETCH(QByteArray, field);
    QFETCH(double, stored);
    QFETCH(QString, typed);
    QFETCH(double, expected);
    QFETCH(QString, shown);

    TemperatureFormat::instance().unit = unit;
    TemperatureFormat::instance().decimals = decimals;
    HumidityFormat::instance().decimals = decimals;
    TabletProgSettingsForm form;
    TabletProgSettings record = form.appliedSettings; // mode none: Apply checks nothing
    // The other three are cleared, which leaves thresholds that a mission would refuse. The test
    // gets by because it applies in mode none.
    record.tLow = record.tHigh = record.hLow = record.hHigh = 0.0;
    // Points into the local record, so the value has to be written through it before the record is
    // copied into the form.
    double *member = field == "ed_tLow" ? &record.tLow
        : field == "ed_tHigh"           ? &record.tHigh
        : field == "ed_hLow"            ? &record.hLow
                                        : &record.hHigh;
    *member = stored;
    form.appliedSettings = record;
    form.open();
    Editor e{form};
    // The mission mode is needed for typing, as the fields are disabled without it. It is taken
    // back before Apply so that the order of the thresholds isn't checked, and the parsed value
    // arrives alone.
    e.mode(1);
    e.check("cb_hEnable", true);
    e.type(field.constData(), typed);
    QCOMPARE(e.w<QLineEdit>(field.constData())->text(), shown);

    e.mode(0);
    e.apply();
    QVERIFY(form.isHidden());
    const TabletProgSettings &a = form.appliedSettings;
    const double got = field == "ed_tLow" ? a.tLow
        : field == "ed_tHigh"             ? a.tHigh
        : field == "ed_hLow"              ? a.hLow
                                          : a.hHigh;
    // Conversion from °F or K may leave the last bits different, as in 300 - 273.15, so the values
    // are compared with a small margin.
    QVERIFY2(qAbs(got - expected) < 1e-9, qPrintable(QString::number(got, 'g', 17)));
}

void TestProgSettingsForm::thresholdRendering_data()
{
    // For the values below: 8.3 * 9 / 5 + 32 = 46.94, shown as 46.9; 8.3 + 273.15 = 281.45; 45.25
    // with one decimal is 45.3. A unit outside the known ones is shown as °C.
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("humidity");
    // The record: 8.3 °C to 15 °C, 45.25 %.
    QTest::newRow("C, 2") << 0 << 2 << "8.30 °C" << "15.00 °C" << "45.25 %";
    QTest::newRow("C, 4") << 0 << 4 << "8.3000 °C" << "15.0000 °C" << "45.2500 %";
    QTest::newRow("F, 1") << 1 << 1 << "46.9 °F" << "59.0 °F" << "45.3 %";
    QTest::newRow("K, 2") << 2 << 2 << "281.45 K" << "288.15 K" << "45.25 %";
    QTest::newRow("unknown unit as C") << 7 << 1 << "8.3 °C" << "15.0 °C" << "45.3 %";
}

// The display format changes the text, never the stored values, between two openings.
void TestProgSettingsForm::thresholdRendering()
{
    QFETCH(int, unit);
    QFETCH(int, decimals);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, humidity);

    TabletProgSettingsForm form;
    form.appliedSettings.tLow = 8.3;
    form.appliedSettings.tHigh = 15.0;
    form.appliedSettings.hMode = 1;
    form.appliedSettings.hLow = 45.25;
    // Taken before the first opening and compared for equality at the end. A field the user hasn't
    // finished editing keeps its stored double: if Apply read the text "46.9 °F" back, 8.3 would
    // become about 8.278.
    const TabletProgSettings record = form.appliedSettings;
    form.open(); // rendered in °C first
    form.hide();
    TemperatureFormat::instance().unit = unit;
    TemperatureFormat::instance().decimals = decimals;
    HumidityFormat::instance().decimals = decimals;
    form.open();
    Editor e{form};
    QCOMPARE(e.w<QLineEdit>("ed_tLow")->text(), low);
    QCOMPARE(e.w<QLineEdit>("ed_tHigh")->text(), high);
    QCOMPARE(e.w<QLineEdit>("ed_hLow")->text(), humidity);
    e.apply();
    QVERIFY(form.appliedSettings == record);
}

// Leaving a field parses what it shows, rounded to the display decimals.
void TestProgSettingsForm::tabbingThroughTakesTheShownValue()
{
    TemperatureFormat::instance().unit = 1;
    TemperatureFormat::instance().decimals = 1;
    TabletProgSettingsForm form;
    form.appliedSettings.tLow = 8.3;
    form.open();
    Editor e{form};
    auto *low = e.w<QLineEdit>("ed_tLow");
    QCOMPARE(low->text(), QStringLiteral("46.9 °F"));
    // Sent by hand, as if the focus had left the field. Unlike a mere opening, this makes the form
    // read the text.
    emit low->editingFinished();
    QCOMPARE(low->text(), QStringLiteral("46.9 °F"));
    e.apply();
    // (46.9 - 32) * 5 / 9 is about 8.278, so the stored 8.3 has given way to what the user saw.
    QVERIFY(qAbs(form.appliedSettings.tLow - (46.9 - 32.0) * 5.0 / 9.0) < 1e-9);
}

void TestProgSettingsForm::recordThroughTheWidgets_data()
{
    // The first column goes into the form, the second is what Apply has to give back. They differ
    // only where the widgets can't hold a value.
    QTest::addColumn<TabletProgSettings>("record");
    QTest::addColumn<TabletProgSettings>("expected");

    TabletProgSettings a = goodMission();
    a.tMode = 2;
    a.hMode = 2;
    // 999:59:59, all three interval fields at their maximum.
    a.interval = 3599999;
    a.timeZone = -7;
    a.rollover = true;
    a.syncTime = false;
    a.commentMode = 1;
    a.comment = QStringLiteral("Партия 17/3");
    a.name = QStringLiteral("склад");
    QTest::newRow("everything set") << a << a;

    TabletProgSettings b = goodMission();
    // Humidity off is the unchecked box. Its thresholds must come back unchanged although their
    // fields are disabled.
    b.hMode = 0;
    b.interval = 3661;
    b.startNow = false;
    // On a full minute, as the field shows no seconds, and later than the test clock, so no
    // question about the date comes.
    b.start = QDateTime(QDate(2026, 4, 1), QTime(6, 30), Qt::UTC);
    b.commentMode = 2;
    b.timeZone = 12;
    QTest::newRow("delayed, no humidity") << b << b;

    TabletProgSettings c = goodMission();
    c.progMode = 3;
    c.tMode = 0; // a stored resolution the editor has no item for: normal
    // 7 is no item either and becomes 1, normal. It must not become 0, which would turn the
    // humidity off.
    c.hMode = 7;
    c.timeZone = 15;
    c.commentMode = 0;
    TabletProgSettings cExpected = c;
    cExpected.tMode = 1;
    cExpected.hMode = 1;
    cExpected.timeZone = 14; // held at the largest offset a zone has
    QTest::newRow("storage mode, values out of the items") << c << cExpected;

    TabletProgSettings d;
    // The stop mode skips the checks, so the changes below come from showing and reading back the
    // record and not from an error. A temperature out of range is held at the limit; a value that
    // is no number has no nearest limit and becomes the default.
    d.progMode = 2;
    d.timeZone = -13;
    d.tLow = -80.0; // no logger measures this
    d.hHigh = std::numeric_limits<double>::quiet_NaN();
    TabletProgSettings dExpected = d;
    dExpected.timeZone = -12;
    dExpected.tLow = -40.0;
    dExpected.hHigh = TabletProgSettings().hHigh;
    QTest::newRow("stop, stored values held") << d << dExpected;
}

// A record shown by open() and applied unchanged comes back as the same record (where the
// editor can show it), and is what is stored.
void TestProgSettingsForm::recordThroughTheWidgets()
{
    QFETCH(TabletProgSettings, record);
    QFETCH(TabletProgSettings, expected);
    TabletProgSettingsForm form;
    form.appliedSettings = record;
    form.open();
    ScriptedDialogs dialogs;
    Editor{form}.apply();
    // Nothing may be asked, also in the mission rows: init() left the VLD format on, and their
    // starts and intervals are acceptable.
    QCOMPARE(dialogs.asked.size(), 0);
    QVERIFY(form.isHidden());
    // The text comes first because a failed comparison prints both strings; the record's own
    // comparison would only say that they differ.
    QCOMPARE(describe(form.appliedSettings), describe(expected));
    QVERIFY(form.appliedSettings == expected);
    QVERIFY(Settings::instance().progSettings == expected);
}

void TestProgSettingsForm::equalRecordLeavesTheFile_data()
{
    QTest::addColumn<TabletProgSettings>("stored");
    QTest::addColumn<int>("unit"); // temperature unit, shown with no decimals
    QTest::addColumn<Setup>("edit");
    QTest::addColumn<bool>("rewritten");

    auto none = [](Editor &) {};
    TabletProgSettings now = goodMission();
    // A start long past that isn't used, because the mission starts at once. The field shows the
    // moving clock meanwhile, and that must not count as a change of the record.
    now.start = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    QTest::newRow("start at once, the clock moved on") << now << 0 << Setup(none) << false;
    TabletProgSettings delayed = goodMission();
    delayed.startNow = false;
    // The field shows 08:15. Reading it back would drop the 42 seconds and make the record differ.
    delayed.start = QDateTime(QDate(2026, 5, 1), QTime(8, 15, 42), Qt::UTC); // seconds unseen
    QTest::newRow("delayed start with seconds") << delayed << 0 << Setup(none) << false;
    TabletProgSettings local = delayed;
    local.start = QDateTime(QDate(2026, 5, 1), QTime(8, 15), Qt::LocalTime);
    QTest::newRow("delayed start in local time") << local << 0 << Setup(none) << false;
    TabletProgSettings invalid = goodMission();
    invalid.start = QDateTime();
    QTest::newRow("no start at all") << invalid << 0 << Setup(none) << false;
    TabletProgSettings f = goodMission();
    // Without decimals 8.3 °C is shown as 47 °F or 281 K, and reading that back would give about
    // 8.33 or 7.85. An untouched field must keep the stored value.
    f.tLow = 8.3;
    QTest::newRow("thresholds shown rounded, F") << f << 1 << Setup(none) << false;
    QTest::newRow("thresholds shown rounded, K") << f << 2 << Setup(none) << false;
    TabletProgSettings follows = goodMission();
    // The field shows 1 here, but the record says to follow the computer. Storing the 1 would turn
    // it into a fixed offset.
    follows.followComputer();
    QTest::newRow("the computer's zone") << follows << 0 << Setup(none) << false;
    QTest::newRow("the computer's zone, its field touched and set back") << follows << 0 << Setup([](Editor &e) {
        e.w<QSSpinBox>("ed_mPcTz")->stepUp();
        e.w<QSSpinBox>("ed_mPcTz")->stepDown();
    }) << false;
    // The check sees writes: a changed field rewrites the file.
    QTest::newRow("interval changed") << f << 0 << Setup([](Editor &e) { e.interval(0, 20, 0); }) << true;
    // One minute later, the smallest move the field can show.
    QTest::newRow("start moved")
        << delayed << 0
        << Setup([](Editor &e) { e.start(QDateTime(QDate(2026, 5, 1), QTime(8, 16), Qt::UTC)); }) << true;
}

void TestProgSettingsForm::equalRecordLeavesTheFile()
{
    QFETCH(TabletProgSettings, stored);
    QFETCH(int, unit);
    QFETCH(Setup, edit);
    QFETCH(bool, rewritten);
    TemperatureFormat::instance().unit = unit;
    TemperatureFormat::instance().decimals = 0;

    storeCurrent(stored);
    // Stands between the storing and Apply, so that untouched() speaks of what Apply does and not
    // of the storing above.
    m_file.age();
    const QByteArray before = m_file.bytes();
    Settings::resetForTesting(); // a new run: the stored set comes from the file

    TabletProgSettingsForm form;
    Editor e{form};
    form.open();
    // The clock goes to 10:03:20, so a start taken from the clock would now differ from the one at
    // opening.
    m_file.clock().advanceMs(3 * 60 * 1000); // the window stays open a while
    e.mode(stored.progMode); // the mode is never taken back: the user chooses it again
    edit(e);
    QSignalSpy done(&form, &TabletProgSettingsForm::sg_settingsDone);
    ScriptedDialogs dialogs;
    e.apply();
    QCOMPARE(dialogs.asked.size(), 0);
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 1);
    if (rewritten) {
        QVERIFY(!m_file.untouched());
        QVERIFY(m_file.bytes() != before);
    } else {
        // Two checks, because equal bytes alone would also be found after the file had been
        // written again with the same content.
        QVERIFY(m_file.untouched());
        QCOMPARE(m_file.bytes(), before);
        QVERIFY(form.appliedSettings == stored);
    }
}

void TestProgSettingsForm::enableLogic_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<bool>("startNow");
    QTest::addColumn<int>("commentMode");
    QTest::addColumn<QStringList>("enabled");

    // The three kinds of widget: those enabled in every mode, those any mission enables, and those
    // that need a further choice within the mission. The PC time is in none of them, so it must be
    // disabled in every row.
    const QStringList always{"cb_progMode", "bt_save", "bt_load", "bt_apply", "bt_cancel"};
    const QStringList mission{"cb_tMode", "ed_tLow", "ed_tHigh", "cb_hEnable", "ed_mPcTz",
                              "cb_mSyncDt", "cb_mStartDtDisable", "sb_mInterval_hh",
                              "sb_mInterval_mm", "sb_mInterval_ss", "cb_mMode", "cb_cMode"};
    const QStringList humidityOn{"cb_hMode", "ed_hLow", "ed_hHigh"};
    const QStringList delayedOn{"ed_mStartDt", "bt_mCalendar"};
    // Humidity, a delayed start and a fixed comment are all on here, and still nothing beyond the
    // common widgets is enabled: the mode outranks them.
    for (int mode : {0, 2, 3})
        QTest::addRow("mode %d", mode) << mode << true << false << 1 << always;
    QTest::newRow("mission, the least") << 1 << false << true << 0 << always + mission;
    QTest::newRow("mission, humidity") << 1 << true << true << 2 << always + mission + humidityOn;
    QTest::newRow("mission, delayed") << 1 << false << false << 0 << always + mission + delayedOn;
    QTest::newRow("mission, fixed comment")
        << 1 << true << false << 1 << always + mission + humidityOn + delayedOn + QStringList{"ed_cValue"};
}

void TestProgSettingsForm::enableLogic()
{
    QFETCH(int, mode);
    QFETCH(bool, humidity);
    QFETCH(bool, startNow);
    QFETCH(int, commentMode);
    QFETCH(QStringList, enabled);

    TabletProgSettingsForm form;
    Editor e{form};
    const QStringList all{"cb_progMode", "bt_save", "bt_load", "bt_apply", "bt_cancel", "cb_tMode",
                          "ed_tLow", "ed_tHigh", "cb_hEnable", "cb_hMode", "ed_hLow", "ed_hHigh",
                          "ed_mPcTz", "ed_mPcDt", "cb_mSyncDt", "cb_mStartDtDisable", "ed_mStartDt",
                          "bt_mCalendar", "sb_mInterval_hh", "sb_mInterval_mm", "sb_mInterval_ss",
                          "cb_mMode", "cb_cMode", "ed_cValue"};
    auto check = [&](const char *how) {
        // Goes through all the names and not just the enabled ones, so a widget that should be
        // disabled and isn't fails as well.
        for (const QString &name : all) {
            QWidget *widget = form.findChild<QWidget *>(name);
            QVERIFY2(widget, qPrintable(name));
            QVERIFY2(widget->isEnabled() == enabled.contains(name),
                     qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(how), name)));
        }
    };

    // Opened with the record ...
    form.appliedSettings.progMode = mode;
    form.appliedSettings.hMode = humidity ? 1 : 0;
    form.appliedSettings.startNow = startNow;
    form.appliedSettings.commentMode = commentMode;
    form.open();
    check("opened");

    // ... and reached by the user from the opposite states.
    form.appliedSettings.progMode = mode == 1 ? 0 : 1;
    form.appliedSettings.hMode = humidity ? 0 : 1;
    form.appliedSettings.startNow = !startNow;
    form.appliedSettings.commentMode = commentMode == 1 ? 0 : 1;
    form.hide();
    form.open();
    // The mission mode is chosen first in every row, since the boxes ignore clicks in the other
    // modes. The row's own mode comes last and has to disable what the mission enabled.
    e.mode(1);
    e.check("cb_hEnable", humidity);
    e.check("cb_mStartDtDisable", startNow);
    e.commentMode(commentMode);
    e.mode(mode);
    check("clicked");
}

void TestProgSettingsForm::cancelDropsEdits()
{
    TabletProgSettingsForm form;
    const TabletProgSettings applied = form.appliedSettings;
    QSignalSpy done(&form, &TabletProgSettingsForm::sg_settingsDone);
    form.open();
    Editor e{form};
    // The mission mode enables the threshold; without it the typed text would not arrive and the
    // test would have nothing to drop.
    e.mode(1);
    e.type("ed_tLow", QStringLiteral("-3"));
    e.interval(1, 2, 3);
    e.w<QPushButton>("bt_cancel")->click();
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 0);
    QVERIFY(form.appliedSettings == applied);
    // Opened again, the window shows the applied record, here the defaults with 8 °C, and no trace
    // of -3 or of the interval.
    form.open();
    QCOMPARE(e.w<QComboBox>("cb_progMode")->currentIndex(), 0);
    QCOMPARE(e.w<QLineEdit>("ed_tLow")->text(), QStringLiteral("8.00 °C"));
    QCOMPARE(e.w<QSpinBox>("sb_mInterval_hh")->value(), 0);

    // The title bar closes it the same way.
    e.mode(1);
    QVERIFY(form.close());
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 0);
    QVERIFY(form.appliedSettings == applied);
    QVERIFY(QFile::exists(m_file.path())); // only the save formats of init()
    QVERIFY(Settings::instance().progSettings == TabletProgSettings());
}

void TestProgSettingsForm::pcClockFollowsTheZone()
{
    TabletProgSettingsForm form;
    // The record has a fixed UTC offset of 0, so the hour shown differs from the computer's wall
    // clock and the two can't be confused.
    form.appliedSettings.timeZone = 0;
    form.appliedSettings.startNow = true;
    form.open();
    Editor e{form};
    e.mode(1);
    auto *zone = e.w<QSSpinBox>("ed_mPcTz");
    auto *pc = e.w<QDateTimeEdit>("ed_mPcDt");
    auto *start = e.w<QDateTimeEdit>("ed_mStartDt");
    QCOMPARE(zone->text(), QStringLiteral("+0"));
    // 10:00:20 in Berlin is 09:00:20 UTC.
    QCOMPARE(pc->text(), QStringLiteral("2026.03.15. 09:00"));
    QCOMPARE(start->text(), pc->text());
    // 09:00 UTC less 5 hours is 04:00; with 12 hours more it is 21:00. The start field goes along,
    // as the mission starts at once.
    zone->setValue(-5);
    QCOMPARE(zone->text(), QStringLiteral("-5"));
    QCOMPARE(pc->text(), QStringLiteral("2026.03.15. 04:00"));
    QCOMPARE(start->text(), pc->text());
    zone->setValue(12);
    QCOMPARE(pc->text(), QStringLiteral("2026.03.15. 21:00"));

    // A delayed start keeps its field while the clock moves on.
    e.check("cb_mStartDtDisable", false);
    e.start(QDateTime(QDate(2026, 3, 20), QTime(7, 45), Qt::UTC));
    // The clock is now at 10:00:20 UTC. Moving it doesn't redraw the window; setting the zone
    // does, and UTC+1 gives 11:00.
    m_file.clock().advanceMs(3600 * 1000);
    zone->setValue(1);
    QCOMPARE(pc->text(), QStringLiteral("2026.03.15. 11:00"));
    QCOMPARE(start->text(), QStringLiteral("2026.03.20. 07:45"));
    // Checked again, the start follows the clock.
    e.check("cb_mStartDtDisable", true);
    QCOMPARE(start->text(), pc->text());

    // Across the change to summer time the zone's wall clock moves on by the hour only.
    m_file.clock().setLocalWallTime(QDateTime(QDate(2026, 3, 29), QTime(1, 59), Qt::UTC));
    zone->setValue(2);
    QCOMPARE(pc->text(), QStringLiteral("2026.03.29. 02:59"));
    m_file.clock().advanceMs(2 * 60 * 1000);
    // A spin box reports only a real change, so the zone goes to 1 and back to redraw the time at
    // 2.
    zone->setValue(1);
    zone->setValue(2);
    QCOMPARE(pc->text(), QStringLiteral("2026.03.29. 03:01"));
}

void TestProgSettingsForm::computerZoneKept_data()
{
    // The field holds whole hours, so for a zone such as UTC+5:30 the hours and the exact offset
    // differ: the field shows 5 and the offset is 19800 s.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("nowMs"); // 12:00:20 on the computer's wall clock
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("offset"); // seconds
    for (const ZoneInstant &z : zoneInstants())
        QTest::newRow(z.row) << z.zone << z.instantMs() << z.hours << z.offset;
}

// A new record takes the computer's offset; the field shows its hours and, left as it is,
// the record keeps the exact offset through Apply and the settings file.
void TestProgSettingsForm::computerZoneKept()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, nowMs);
    QFETCH(int, hours);
    QFETCH(int, offset);
    // The zone has to be in force before the settings make their new record, as the record takes
    // its offset from the computer. The scope ends with the test.
    TimeZoneScope tz(zone.constData());
    m_file.clock().setMSecsSinceEpoch(nowMs);
    // No file yet: the current set is a new record, made in this zone.
    QFile::remove(m_file.path());
    Settings::resetForTesting();
    // The formats stored by init() went with the removed file. Without them Apply would ask about
    // saving, and the check for no dialogs would fail.
    storeFormats(true, false, false);
    TabletProgSettingsForm form;
    form.open();
    Editor e{form};
    auto *field = e.w<QSSpinBox>("ed_mPcTz");
    QCOMPARE(field->value(), hours);
    // Adding the offset to the instant and formatting it as UTC gives the wall time of the zone
    // without using the zone rules under test. For UTC+5:30, 06:30:20 UTC becomes 12:00.
    const QString pcWall =
        QDateTime::fromMSecsSinceEpoch(nowMs + offset * 1000LL, Qt::UTC).toString("yyyy.MM.dd. HH:mm");
    QCOMPARE(e.w<QDateTimeEdit>("ed_mPcDt")->text(), pcWall);
    e.mode(1);
    ScriptedDialogs dialogs;
    e.apply();
    QCOMPARE(dialogs.askedTexts(), QStringList());
    QCOMPARE(form.appliedSettings.utcOffsetSeconds(), offset);
    Settings::resetForTesting();
    QCOMPARE(Settings::instance().progSettings.utcOffsetSeconds(), offset);

    // Changed and set back to the computer's own hours, the computer's exact offset holds.
    form.open();
    // A chosen hour is a whole one: in a zone of UTC+5:30 the field goes to 4 and the time shown
    // from 12:00 to 10:30, not to 11:00.
    field->setValue(hours - 1);
    QCOMPARE(
        e.w<QDateTimeEdit>("ed_mPcDt")->text(),
        QDateTime::fromMSecsSinceEpoch(nowMs + (hours - 1) * 3600000LL, Qt::UTC).toString("yyyy.MM.dd. HH:mm"));
    // Back at the computer's hours the half hour must return too; a plain 5 would show 11:30.
    field->setValue(hours);
    QCOMPARE(e.w<QDateTimeEdit>("ed_mPcDt")->text(), pcWall);
    e.apply();
    QVERIFY(form.appliedSettings.followsComputer());
    QCOMPARE(form.appliedSettings.utcOffsetSeconds(), offset);
}

void TestProgSettingsForm::zoneAsLeftOrChosen_data()
{
    // A zone is stored in one of three ways, all found in the rows: whole hours, the value for
    // "follow the computer", or an offset in seconds such as 19800 for UTC+5:30.
    QTest::addColumn<int>("stored");         // timeZone of the record shown
    QTest::addColumn<QVector<int>>("steps"); // the values the user sets ed_mPcTz to
    QTest::addColumn<int>("applied");        // timeZone after Apply
    QTest::addColumn<int>("summerOffset");   // the applied record's offset in summer, seconds
    QTest::addColumn<int>("summerField");    // ed_mPcTz when the editor opens in summer
    const int computer = TabletProgSettings::computerZone;
    // The computer runs at UTC+1 (Berlin winter).
    QTest::newRow("computer's, left") << computer << QVector<int>{} << computer << 7200 << 2;
    QTest::newRow("computer's, up and back") << computer << QVector<int>{2, 1} << computer << 7200 << 2;
    QTest::newRow("computer's, down and back") << computer << QVector<int>{0, 1} << computer << 7200 << 2;
    // An hour other than the computer's is fixed: UTC+3 gives 10800 s in winter and in summer. The
    // same goes for UTC itself, whose 0 must not be read as "nothing chosen".
    QTest::newRow("computer's, another zone chosen") << computer << QVector<int>{3} << 3 << 10800 << 3;
    QTest::newRow("computer's, UTC chosen") << computer << QVector<int>{0} << 0 << 0 << 0;
    // A whole hour stored by an earlier version stays the fixed offset it always was,
    // also when it is the computer's hours now; set by the user, the computer's follow.
    QTest::newRow("stored +1, left") << 1 << QVector<int>{} << 1 << 3600 << 1;
    QTest::newRow("stored +1, up and back") << 1 << QVector<int>{2, 1} << computer << 7200 << 2;
    QTest::newRow("stored +3, left") << 3 << QVector<int>{} << 3 << 10800 << 3;
    QTest::newRow("stored +3, set to the computer's") << 3 << QVector<int>{1} << computer << 7200 << 2;
    QTest::newRow("stored +5:30, left") << 19800 << QVector<int>{} << 19800 << 19800 << 5;
}

// What Apply stores for the zone: the record's own while the field is left as shown, the
// computer's when the user sets the field to its hours, else the hours the user chose; and
// what that record gives once summer time has begun.
void TestProgSettingsForm::zoneAsLeftOrChosen()
{
    QFETCH(int, stored);
    QFETCH(QVector<int>, steps);
    QFETCH(int, applied);
    QFETCH(int, summerOffset);
    QFETCH(int, summerField);
    TabletProgSettings record = goodMission();
    record.timeZone = stored;
    storeCurrent(record);
    Settings::resetForTesting();

    {
        // The form is closed and destroyed in this block, so the summer part begins with a new
        // form, as a new run of the program does.
        TabletProgSettingsForm form;
        Editor e{form};
        form.open();
        e.mode(1);
        auto *field = e.w<QSSpinBox>("ed_mPcTz");
        // Each step is a change made by the user. A row without steps leaves the field as opened,
        // and that is the case in which the stored form of the zone has to survive.
        for (const int hours : steps)
            field->setValue(hours);
        ScriptedDialogs dialogs;
        e.apply();
        QCOMPARE(dialogs.asked.size(), 0);
        QCOMPARE(form.appliedSettings.timeZone, applied);
    }

    // Summer: the next run reads the record from the file.
    m_file.clock().setLocalWallTime(QDateTime(QDate(2026, 6, 10), QTime(12, 0, 20), Qt::UTC));
    Settings::resetForTesting();
    QCOMPARE(Settings::instance().progSettings.timeZone, applied);
    QCOMPARE(Settings::instance().progSettings.utcOffsetSeconds(), summerOffset);
    TabletProgSettingsForm form;
    Editor e{form};
    form.open();
    QCOMPARE(e.w<QSSpinBox>("ed_mPcTz")->value(), summerField);
    const qint64 now = m_file.clock().currentMSecsSinceEpoch();
    QCOMPARE(e.w<QDateTimeEdit>("ed_mPcDt")->text(),
             QDateTime::fromMSecsSinceEpoch(now + summerOffset * 1000LL, Qt::UTC).toString("yyyy.MM.dd. HH:mm"));
}

// Left at the computer's, the field shows the computer's hours also once summer time began
// while the window stood open.
void TestProgSettingsForm::fieldFollowsTheComputerAcrossTheChange()
{
    // Two minutes before the change: 01:58 is 00:58 UTC. Five minutes on it is 01:03 UTC, past the
    // change at 01:00, so the computer's clock reads 03:03.
    m_file.clock().setLocalWallTime(QDateTime(QDate(2026, 3, 29), QTime(1, 58), Qt::UTC));
    TabletProgSettingsForm form;
    Editor e{form};
    form.open();
    e.mode(1);
    auto *field = e.w<QSSpinBox>("ed_mPcTz");
    QCOMPARE(field->value(), 1);
    QCOMPARE(e.w<QDateTimeEdit>("ed_mPcDt")->text(), QStringLiteral("2026.03.29. 01:58"));
    m_file.clock().advanceMs(5 * 60 * 1000);
    // Each click refreshes the clock, as the window's timer does.
    e.check("cb_mStartDtDisable", false);
    e.check("cb_mStartDtDisable", true);
    QCOMPARE(field->value(), 2);
    QCOMPARE(e.w<QDateTimeEdit>("ed_mPcDt")->text(), QStringLiteral("2026.03.29. 03:03"));
    ScriptedDialogs dialogs;
    e.apply();
    // The field went from 1 to 2 by itself. That must not pass for a choice of the user, or the
    // record would be fixed at UTC+2.
    QVERIFY(form.appliedSettings.followsComputer());
}

// The task the settings file could not keep is said so once; it holds for this run.
void TestProgSettingsForm::failedWriteWarnsOnce()
{
    // Returns the path the warning has to name. The stop mode below keeps the mission's checks
    // out, so the warning is the only dialog.
    const QString path = m_file.makeUnwritable();
    TabletProgSettingsForm form;
    QSignalSpy done(&form, &TabletProgSettingsForm::sg_settingsDone);
    form.open();
    Editor e{form};
    e.mode(2);
    ScriptedDialogs dialogs;
    e.apply();
    const QString warning = QStringLiteral("Не удалось записать файл настроек %1. Изменение действует до "
                                           "закрытия программы.")
                                .arg(path);
    QCOMPARE(dialogs.askedTexts(), QStringList{warning});
    QCOMPARE(dialogs.asked.last().icon, DialogSeam::Icon::Warning);
    // A failed write doesn't refuse the task: the window closes, the signal is sent, and the form
    // and the settings both hold the new mode.
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 1);
    QCOMPARE(form.appliedSettings.progMode, 2);
    QCOMPARE(Settings::instance().progSettings.progMode, 2);
    // Applied again unchanged: nothing to write, nothing to say.
    form.open();
    // The record equals the one in memory, so no write is tried. The list still holds just the
    // first warning.
    e.apply();
    QCOMPARE(dialogs.askedTexts(), QStringList{warning});
}

// The task written to the settings file whose folder could not be synced to the disk: the
// warning says that the file was written and may yet be lost; the next run reads the task.
void TestProgSettingsForm::folderNotSyncedWarns()
{
    m_file.age();
    TabletProgSettingsForm form;
    QSignalSpy done(&form, &TabletProgSettingsForm::sg_settingsDone);
    form.open();
    Editor e{form};
    e.mode(2);
    ScriptedDialogs dialogs;
    {
        // The sync of the folder fails with EIO only inside this block, so just the write made by
        // Apply is affected.
        FolderSyncs syncs(QFile::encodeName(m_file.path()), EIO);
        // Announced before Apply because the message is printed during it. QTest also fails the
        // test when an announced message doesn't come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: .* was written, but its "
                                                              "folder could not be synced "));
        e.apply();
    }
    QCOMPARE(dialogs.askedTexts(),
             QStringList{QStringLiteral("Файл настроек %1 записан, но его папку не удалось записать на диск: сбой "
                                        "питания может отменить изменение.")
                             .arg(m_file.path())});
    QCOMPARE(dialogs.asked.last().icon, DialogSeam::Icon::Warning);
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 1);
    QVERIFY(!m_file.untouched());
    // Reads the file again, which shows that the task is in it and not only in memory.
    Settings::resetForTesting();
    QCOMPARE(Settings::instance().progSettings.progMode, 2);
}

void TestProgSettingsForm::calendarPick()
{
    TabletProgSettingsForm form;
    // The calendar button is enabled only for a mission with a delayed start, so both are set
    // before opening.
    form.appliedSettings.progMode = 1;
    form.appliedSettings.startNow = false;
    form.appliedSettings.start = QDateTime(QDate(2026, 6, 10), QTime(14, 25), Qt::UTC);
    form.open();
    Editor e{form};
    e.w<QPushButton>("bt_mCalendar")->click();
    // The calendar has no parent, so it isn't among the form's children and has to be found among
    // the application's windows.
    CalendarForm *calendar = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *c = qobject_cast<CalendarForm *>(window))
            calendar = c;
    }
    QVERIFY(calendar);
    QVERIFY(calendar->isVisible());
    auto *widget = namedChild<QCalendarWidget>(calendar, "calendarWidget");
    QCOMPARE(widget->selectedDate(), QDate(2026, 6, 10));
    widget->setSelectedDate(QDate(2026, 7, 4));
    namedChild<QPushButton>(calendar, "bt_ok")->click();
    QVERIFY(calendar->isHidden());
    // The calendar gives the date only; the 14:25 of the stored start is kept.
    QCOMPARE(e.w<QDateTimeEdit>("ed_mStartDt")->dateTime(),
             QDateTime(QDate(2026, 7, 4), QTime(14, 25), Qt::UTC));

    // Cancelled, the start stays.
    e.w<QPushButton>("bt_mCalendar")->click();
    widget->setSelectedDate(QDate(2026, 8, 8));
    namedChild<QPushButton>(calendar, "bt_cancel")->click();
    QCOMPARE(e.w<QDateTimeEdit>("ed_mStartDt")->date(), QDate(2026, 7, 4));

    ScriptedDialogs dialogs;
    e.apply();
    QCOMPARE(form.appliedSettings.start, QDateTime(QDate(2026, 7, 4), QTime(14, 25), Qt::UTC));
}

// Saving hands the shown parameters to the named sets; loading shows a set without
// applying or storing it.
void TestProgSettingsForm::namedSetsFromTheEditor()
{
    TabletProgSettings kept = goodMission();
    kept.name = QStringLiteral("Холодильник");
    kept.tLow = 2.0;
    kept.tHigh = 8.0;
    kept.interval = 900;
    // Stored first, so it has index 0 and the set saved from the editor gets index 1.
    Settings::instance().storeProgSettings(kept);

    TabletProgSettingsForm form;
    const TabletProgSettings applied = form.appliedSettings;
    form.open();
    Editor e{form};
    e.mode(1);
    // The saved set has to contain this 30, which was neither applied nor stored as the current
    // set: saving takes what the widgets show.
    e.type("ed_tHigh", QStringLiteral("30"));
    e.w<QPushButton>("bt_save")->click();
    TabletProgSettingsPoolForm *pool = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<TabletProgSettingsPoolForm *>(window))
            pool = p;
    }
    QVERIFY(pool);
    QVERIFY(pool->isVisible());
    QCOMPARE(pool->windowTitle(), QStringLiteral("Сохранение настроек"));
    namedChild<QLineEdit>(pool, "ed_settingsName")->setText(QStringLiteral("Тёплый"));
    namedChild<QPushButton>(pool, "bt_save")->click();
    QVERIFY(pool->isHidden());
    QCOMPARE(Settings::instance().progSettingsCount(), 2);
    const TabletProgSettings saved = Settings::instance().progSettingsAt(1);
    QCOMPARE(saved.name, QStringLiteral("Тёплый"));
    // A named set keeps its mode, unlike the current set, which starts without one.
    QCOMPARE(saved.progMode, 1);
    QCOMPARE(saved.tHigh, 30.0);
    QVERIFY(form.appliedSettings == applied);

    // The same window serves both tasks, so the pointer found above stays good and only the title
    // tells saving from loading.
    e.w<QPushButton>("bt_load")->click();
    QCOMPARE(pool->windowTitle(), QStringLiteral("Загрузка настроек"));
    auto *list = namedChild<QListWidget>(pool, "list_settingsList");
    list->setCurrentRow(0);
    namedChild<QPushButton>(pool, "bt_load")->click();
    QVERIFY(pool->isHidden());
    QVERIFY(form.isVisible());
    // The set's own values replace the shown ones, the typed 30 included; 900 s is 15 minutes. The
    // thresholds are enabled because the set brings its mode with it.
    QCOMPARE(e.w<QLineEdit>("ed_tHigh")->text(), QStringLiteral("8.00 °C"));
    QCOMPARE(e.w<QSpinBox>("sb_mInterval_mm")->value(), 15);
    QCOMPARE(e.w<QComboBox>("cb_progMode")->currentIndex(), 1);
    QVERIFY(e.w<QLineEdit>("ed_tLow")->isEnabled());
    QVERIFY(form.appliedSettings == applied);
    // The current set in the settings still has mode none: loading fills the widgets and stores
    // nothing.
    QCOMPARE(Settings::instance().progSettings.progMode, 0);

    // Applied, the loaded set becomes the task under its name.
    ScriptedDialogs dialogs;
    e.apply();
    // Equal in all that the record compares, so the name and the thresholds have come through the
    // widgets unchanged.
    QVERIFY(form.appliedSettings == kept);
    QVERIFY(Settings::instance().progSettings == kept);
}

void TestProgSettingsForm::grabs()
{
    TabletProgSettingsForm form;
    form.appliedSettings = goodMission();
    // A delayed start and a fixed comment, together with the measured humidity, enable the fields
    // that are off in a simpler mission, so the picture shows them in use.
    form.appliedSettings.startNow = false;
    form.appliedSettings.start = QDateTime(QDate(2026, 3, 16), QTime(8, 0), Qt::UTC);
    form.appliedSettings.commentMode = 1;
    form.appliedSettings.comment = QStringLiteral("Партия 17");
    form.open();
    QVERIFY(saveWindowGrab(&form, QStringLiteral("mission")));
    // The window must be closed and opened again, as the changed mode reaches the widgets only at
    // opening.
    form.hide();
    form.appliedSettings.progMode = 0;
    form.open();
    QVERIFY(saveWindowGrab(&form, QStringLiteral("none")));
}

// Makes the QApplication the widgets need and runs the private slots in the order they are
// declared. The class has Q_OBJECT in a source file, so the generated moc code has to be included
// below it.
QTEST_MAIN(TestProgSettingsForm)
#include "tst_progsettingsform.moc"
