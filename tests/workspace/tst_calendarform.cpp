// The calendar: the date handed back for every kind of date it is opened with, the ways
// out that hand back nothing, the keyboard and the range of months it can show.

#include "workspace/calendarform.h"

#include "foundation/core/clock.h"
#include "tests/support/timezonescope.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"
#include "tests/support/zonecheck.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Action = std::function<void(CalendarForm &)>;

QCalendarWidget *calendarOf(CalendarForm &form)
{
    return form.findChild<QCalendarWidget *>(QStringLiteral("calendarWidget"));
}

QTableView *dayTableOf(CalendarForm &form)
{
    return calendarOf(form)->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
}

QPushButton *button(CalendarForm &form, const char *name)
{
    return form.findChild<QPushButton *>(QString::fromLatin1(name));
}

// The cell of the day table that shows day `day` of the month on show.
QModelIndex cellOfDay(QTableView *table, int day)
{
    QAbstractItemModel *model = table->model();
    // Row 0 holds the day names; days of the neighbouring months fill the first and last
    // rows, so a day in the middle of the month is found once.
    for (int row = 1; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (index.data().toInt() == day && !(row == 1 && day > 20) && !(row >= 5 && day < 10))
                return index;
        }
    }
    return QModelIndex();
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestCalendarForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void finishHandsBackTheDateShown_data();
    void finishHandsBackTheDateShown();
    void waysOutWithoutAnswer_data();
    void waysOutWithoutAnswer();
    void enterAndDoubleClickFinish_data();
    void enterAndDoubleClickFinish();
    void navigationStopsAtTheRange_data();
    void navigationStopsAtTheRange();

private:
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_scope;
};

// The program starts in Russian (its default locale is set so at start): the month and day
// names the calendar shows, and its grab, are the user's.
void TestCalendarForm::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestCalendarForm::init()
{
    m_clock = std::make_unique<vl::VirtualClock>();
    m_scope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_clock->setLocalWallTime(QDateTime(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC));
}

void TestCalendarForm::cleanup()
{
    m_scope.reset();
    m_clock.reset();
}

void TestCalendarForm::form()
{
    CalendarForm form;
    checkSecondaryWindow(&form, QStringLiteral("CalendarForm"),
                         QStringLiteral("Выбор даты начала измерений"));
    QCalendarWidget *calendar = namedChild<QCalendarWidget>(&form, "calendarWidget");
    QPushButton *ok = namedChild<QPushButton>(&form, "bt_ok");
    QPushButton *cancel = namedChild<QPushButton>(&form, "bt_cancel");
    QVERIFY(calendar && ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("Завершить выбор"));
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate(2099, 12, 31));
    QVERIFY(calendar->isGridVisible());
    QCOMPARE(calendar->horizontalHeaderFormat(), QCalendarWidget::ShortDayNames);
    QCOMPARE(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    QVERIFY(calendar->isNavigationBarVisible());
    QVERIFY(calendar->isDateEditEnabled());

    checkColumnLayout(&form, {calendar}, {ok, cancel});
}

void TestCalendarForm::finishHandsBackTheDateShown_data()
{
    QTest::addColumn<QDateTime>("now"); // local wall time on the program's clock
    QTest::addColumn<QDate>("given");
    QTest::addColumn<QDate>("expected");
    // The computer's zone, where the UTC date at now is not the local one; empty: the
    // process's own, whatever it is.
    QTest::addColumn<QByteArray>("zone");
    const QDateTime noon(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);
    QTest::newRow("ordinary") << noon << QDate(2024, 2, 29) << QDate(2024, 2, 29) << QByteArray();
    QTest::newRow("first day of the range") << noon << QDate(2000, 1, 1) << QDate(2000, 1, 1) << QByteArray();
    QTest::newRow("last day of the range") << noon << QDate(2099, 12, 31) << QDate(2099, 12, 31) << QByteArray();
    QTest::newRow("day before the range") << noon << QDate(1999, 12, 31) << QDate(2000, 1, 1) << QByteArray();
    QTest::newRow("long before the range") << noon << QDate(1970, 6, 1) << QDate(2000, 1, 1) << QByteArray();
    QTest::newRow("day after the range") << noon << QDate(2100, 1, 1) << QDate(2099, 12, 31) << QByteArray();
    QTest::newRow("long after the range") << noon << QDate(2199, 7, 7) << QDate(2099, 12, 31) << QByteArray();
    QTest::newRow("invalid: today") << noon << QDate() << QDate(2026, 3, 15) << QByteArray();
    // Just after local midnight east of UTC the UTC date is still the day before (22:30 UTC).
    QTest::newRow("invalid: today, just after midnight")
        << QDateTime(QDate(2026, 7, 1), QTime(0, 30), Qt::UTC) << QDate() << QDate(2026, 7, 1)
        << QByteArray("Europe/Berlin");
    // Late in the evening west of UTC the UTC date is already the next day (03:29:59 UTC).
    QTest::newRow("invalid: today, late evening")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC) << QDate() << QDate(2026, 12, 31)
        << QByteArray("America/St_Johns");
    QTest::newRow("invalid, the clock past the range")
        << QDateTime(QDate(2100, 2, 1), QTime(8, 0), Qt::UTC) << QDate() << QDate(2099, 12, 31) << QByteArray();
}

void TestCalendarForm::finishHandsBackTheDateShown()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, given);
    QFETCH(QDate, expected);
    QFETCH(QByteArray, zone);
    std::unique_ptr<TimeZoneScope> tz;
    if (!zone.isEmpty())
        tz = std::make_unique<TimeZoneScope>(zone.constData());
    m_clock->setLocalWallTime(now);
    if (tz)
        VERIFY_LOCAL_DATE_NOT_UTC(m_clock->currentMSecsSinceEpoch());
    CalendarForm form;
    QSignalSpy spy(&form, &CalendarForm::sg_endEdit);

    // An earlier use leaves another date selected.
    form.showWithDate(QDate(2051, 7, 4));
    QTest::mouseClick(button(form, "bt_ok"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toDate(), QDate(2051, 7, 4));
    QVERIFY(!form.isVisible());

    form.showWithDate(given);
    QVERIFY(form.isVisible());
    QCalendarWidget *calendar = calendarOf(form);
    QCOMPARE(calendar->yearShown(), expected.year());
    QCOMPARE(calendar->monthShown(), expected.month());
    QTest::mouseClick(button(form, "bt_ok"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toDate(), expected);
    QVERIFY(!form.isVisible());
}

void TestCalendarForm::waysOutWithoutAnswer_data()
{
    QTest::addColumn<Action>("leave");
    QTest::newRow("Отмена") << Action([](CalendarForm &f) {
        QTest::mouseClick(button(f, "bt_cancel"), Qt::LeftButton);
    });
    QTest::newRow("Escape") << Action([](CalendarForm &f) {
        QTest::keyClick(dayTableOf(f), Qt::Key_Escape);
    });
    QTest::newRow("title-bar close") << Action([](CalendarForm &f) { QVERIFY(f.close()); });
}

void TestCalendarForm::waysOutWithoutAnswer()
{
    QFETCH(Action, leave);
    CalendarForm form;
    QSignalSpy spy(&form, &CalendarForm::sg_endEdit);
    form.showWithDate(QDate(2030, 5, 20));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    calendarOf(form)->setSelectedDate(QDate(2030, 5, 27)); // the user picks another day
    leave(form);
    QVERIFY(!form.isVisible());
    QCOMPARE(spy.count(), 0);

    // Opened again, it shows the caller's date, not the day picked before.
    form.showWithDate(QDate(2030, 5, 20));
    QTest::mouseClick(button(form, "bt_ok"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toDate(), QDate(2030, 5, 20));
}

void TestCalendarForm::enterAndDoubleClickFinish_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("Enter") << false << QDate(2031, 8, 14);
    QTest::newRow("double-click on a day") << true << QDate(2031, 8, 22);
}

void TestCalendarForm::enterAndDoubleClickFinish()
{
    QFETCH(bool, doubleClick);
    QFETCH(QDate, expected);
    CalendarForm form;
    QSignalSpy spy(&form, &CalendarForm::sg_endEdit);
    form.showWithDate(QDate(2031, 8, 14));
    QVERIFY(QTest::qWaitForWindowActive(&form));
    saveWindowGrab(&form, QStringLiteral("shown"));
    QTableView *table = dayTableOf(form);
    QVERIFY(table);
    QCOMPARE(form.focusWidget(), table); // the calendar has the keyboard on opening
    if (doubleClick) {
        const QModelIndex cell = cellOfDay(table, expected.day());
        QVERIFY(cell.isValid());
        const QPoint centre = table->visualRect(cell).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    } else {
        QTest::keyClick(table, Qt::Key_Return);
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toDate(), expected);
    QVERIFY(!form.isVisible());
}

void TestCalendarForm::navigationStopsAtTheRange_data()
{
    QTest::addColumn<QDate>("opened");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::newRow("back to January 2000") << QDate(2000, 3, 10) << true << 2000 << 1;
    QTest::newRow("on to December 2099") << QDate(2099, 10, 10) << false << 2099 << 12;
}

void TestCalendarForm::navigationStopsAtTheRange()
{
    QFETCH(QDate, opened);
    QFETCH(bool, backwards);
    QFETCH(int, year);
    QFETCH(int, month);
    CalendarForm form;
    form.showWithDate(opened);
    QCalendarWidget *calendar = calendarOf(form);
    auto *step = calendar->findChild<QToolButton *>(
        backwards ? QStringLiteral("qt_calendar_prevmonth") : QStringLiteral("qt_calendar_nextmonth"));
    QVERIFY(step);
    for (int i = 0; i < 5; ++i) {
        if (step->isEnabled())
            QTest::mouseClick(step, Qt::LeftButton);
    }
    QCOMPARE(calendar->yearShown(), year);
    QCOMPARE(calendar->monthShown(), month);
    QVERIFY(!step->isEnabled());
    // Nor do the keyboard's page steps or the year field get past it.
    QTableView *table = dayTableOf(form);
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(table, backwards ? Qt::Key_PageUp : Qt::Key_PageDown);
    QCOMPARE(calendar->yearShown(), year);
    QCOMPARE(calendar->monthShown(), month);
    auto *yearEdit = calendar->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
    QVERIFY(yearEdit);
    QCOMPARE(yearEdit->minimum(), 2000);
    QCOMPARE(yearEdit->maximum(), 2099);
    QVERIFY(calendar->selectedDate() >= CalendarForm::firstDate);
    QVERIFY(calendar->selectedDate() <= CalendarForm::lastDate);
}

QTEST_MAIN(TestCalendarForm)
#include "tst_calendarform.moc"
