// The alarm-log table view: a DS1921 read on the emulated bus against the chip's own alarm
// registers, short and long rows, a logger without a log after one with it, and no cell that
// can be edited.

#include "workspace/tableform.h"

#include "tests/support/viewfixtures.h"
#include "tests/support/windowgrab.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using onewire::emu::Ds1921Chip;

namespace {

// The lookup goes by object name and gives null when the form has no such table. The tests use the
// result unchecked, so renaming the widget in the form crashes them instead of failing a
// comparison.
QTableWidget *tableOf(TableForm &form)
{
    return form.findChild<QTableWidget *>(QStringLiteral("tb_table"));
}

QPushButton *updateOf(TableForm &form)
{
    return form.findChild<QPushButton *>(QStringLiteral("bt_update"));
}

// QTableWidget returns null for a cell that was not given an item. The marker keeps such a cell
// apart from one holding an empty text.
QString cellText(QTableWidget *t, int row, int column)
{
    QTableWidgetItem *item = t->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

} // namespace

class TestTableForm : public QObject
{
    Q_OBJECT

private slots:
    void alarmLogOfAnEmulatedDs1921();
    void rowsOfAnyLength_data();
    void rowsOfAnyLength();
    void noLogAfterOne_data();
    void noLogAfterOne();
    void noCellCanBeEdited();
};

// The episodes come from the chip's registers: 12 low then 12 high entries of a 24-bit
// start index and a sample count; their times from the chip's own sample clock.
void TestTableForm::alarmLogOfAnEmulatedDs1921()
{
    emulated::Logger logger;
    QCOMPARE(logger.run(views::ds1921Mission(20 * kHourMs)), QString());
    auto chip = std::dynamic_pointer_cast<Ds1921Chip>(logger.chip());
    QVERIFY(chip);
    const QVector<Ds1921Chip::LoggedSample> samples = chip->samples();
    QVERIFY(samples.size() > 600);

    // A run of samples beyond one threshold as a half-open index range: end is one past the last
    // sample. Two runs on the same side therefore touch when one's end equals the other's first.
    struct Episode
    {
        QString side;
        qint64 first;
        qint64 end;
    };
    QVector<Episode> expected;
    for (const auto &side : {qMakePair(0x220, QStringLiteral("Нижний")),
                             qMakePair(0x250, QStringLiteral("Верхний"))}) {
        // Twelve entries of four bytes make 48, so the low block covers 0x220 to 0x24F and the
        // high block starts right behind it at 0x250.
        const QByteArray log = chip->memory(side.first, 48);
        for (int j = 0; j < 12; ++j) {
            // The detour through uchar matters where char is signed: a byte of 0x80 or more would
            // otherwise turn negative and spoil both the index and the count.
            const auto b = [&](int i) { return qint64(uchar(log.at(4 * j + i))); };
            // A sample count of zero marks an entry that holds no episode.
            if (b(3) == 0)
                continue;
            // The index is stored low byte first: 0x2C, 0x01, 0x00 give 0x12C, which is 300. With
            // a count of 5 the episode is 300 to 305, its end not included.
            const qint64 index = b(0) | (b(1) << 8) | (b(2) << 16);
            // The count is one byte, so a single entry covers at most 255 samples and a longer
            // crossing goes on in the next one. An entry at 300 with 255 samples ends at 555; a
            // following one at 555 with 10 samples extends it to 565 and adds no row.
            Episode e{side.second, index, index + b(3)};
            // Entries that touch make one crossing.
            if (!expected.isEmpty() && expected.last().side == e.side && expected.last().end == e.first)
                expected.last().end = e.end;
            else
                expected.append(e);
        }
    }
    QVERIFY2(expected.size() >= 4, "the profile crosses both thresholds more than once");
    // The low entries were gathered before the high ones, while the table is expected to list both
    // sides mixed, by their start.
    std::sort(expected.begin(), expected.end(),
              [](const Episode &a, const Episode &b) { return a.first < b.first; });

    TableForm form;
    form.resize(607, 575);
    form.setDevice(logger.device());
    QTableWidget *t = tableOf(form);
    QCOMPARE(t->columnCount(), 3);
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Выход за порог"));
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("Начало"));
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("Конец"));
    QCOMPARE(t->horizontalHeaderItem(0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(t->rowCount(), expected.size());
    // Counts from the first stored sample and its index, which need not be 0, at sixty seconds per
    // sample. With a first index of 0, index 300 lies five hours after it. This holds just for a
    // mission sampling once a minute.
    const auto timeOf = [&](qint64 index) {
        const QDateTime first = samples.first().rtcTime();
        return first.addSecs((index - samples.first().index) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    for (int r = 0; r < expected.size(); ++r) {
        QCOMPARE(cellText(t, r, 0), expected.at(r).side);
        QCOMPARE(cellText(t, r, 1), timeOf(expected.at(r).first));
        QCOMPARE(cellText(t, r, 2), timeOf(expected.at(r).end));
        QCOMPARE(t->item(r, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    QVERIFY(!updateOf(form)->isHidden());
    // Every text fits its column: no time is cut short.
    const QFontMetrics metrics(t->font());
    // The width must exceed the text's advance, not merely equal it, so a column fitted to the
    // exact pixel fails here.
    for (int j = 0; j < t->columnCount(); ++j) {
        const int header = t->horizontalHeader()->sectionSizeHint(j);
        QVERIFY2(t->columnWidth(j) >= header, qPrintable(t->horizontalHeaderItem(j)->text()));
        for (int r = 0; r < t->rowCount(); ++r)
            QVERIFY2(t->columnWidth(j) > metrics.horizontalAdvance(cellText(t, r, j)), qPrintable(cellText(t, r, j)));
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    saveWindowGrab(&form, QStringLiteral("ds1921"));
}

void TestTableForm::rowsOfAnyLength_data()
{
    QTest::addColumn<QVector<QVector<QString>>>("table");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("cells"); // row by row, "<none>" for an empty cell

    QTest::newRow("header only") << QVector<QVector<QString>>{{"A", "B"}} << 0 << 2 << QStringList{};
    // The header row alone sets the number of columns. Missing values leave cells without an item,
    // which cellText reports by its marker.
    QTest::newRow("short row")
        << QVector<QVector<QString>>{{"A", "B", "C"}, {"x"}, {"p", "q", "r"}} << 2 << 3
        << QStringList{"x", "<none>", "<none>", "p", "q", "r"};
    // Values beyond the header's two columns are dropped and do not widen the table.
    QTest::newRow("long row")
        << QVector<QVector<QString>>{{"A", "B"}, {"1", "2", "3", "4"}} << 1 << 2
        << QStringList{"1", "2"};
    QTest::newRow("empty row")
        << QVector<QVector<QString>>{{"A"}, {}, {"z"}} << 2 << 1 << QStringList{"<none>", "z"};
    QTest::newRow("no rows at all") << QVector<QVector<QString>>{} << 0 << 0 << QStringList{};
}

void TestTableForm::rowsOfAnyLength()
{
    QFETCH(QVector<QVector<QString>>, table);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QStringList, cells);

    views::ScriptedViewLogger logger;
    logger.withAlarmLog = true;
    logger.table = table;
    TableForm form;
    form.setDevice(&logger);
    QTableWidget *t = tableOf(form);
    QCOMPARE(t->rowCount(), rows);
    QCOMPARE(t->columnCount(), columns);
    // The cells are flattened row by row, in the order of the "cells" column, so one comparison
    // covers position and content.
    QStringList seen;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            seen << cellText(t, r, c);
    }
    QCOMPARE(seen, cells);
    // A table without even a header row has no first() to compare with; calling it on an empty
    // vector is not allowed.
    if (!table.isEmpty()) {
        for (int c = 0; c < columns; ++c)
            QCOMPARE(t->horizontalHeaderItem(c)->text(), table.first().at(c));
    }
    QVERIFY(updateOf(form)->isHidden()); // a snapshot: no reading again
}

void TestTableForm::noLogAfterOne_data()
{
    QTest::addColumn<int>("second"); // 0 null, 1 no alarm log, 2 alarm log without a table
    QTest::newRow("null") << 0;
    QTest::newRow("without alarm log") << 1;
    QTest::newRow("log without table") << 2;
}

void TestTableForm::noLogAfterOne()
{
    QFETCH(int, second);
    // Built with true, this logger can be read again, so its update button shows. The
    // default-built one in rowsOfAnyLength is a snapshot, and there the button stays hidden.
    views::ScriptedViewLogger first(1, true);
    first.withAlarmLog = true;
    first.table = {{"A", "B"}, {"1", "2"}, {"3", "4"}};
    views::ScriptedViewLogger other(2, true);
    // For the null row the second logger is built but not handed over. In the last row it claims
    // an alarm log yet delivers no table, so the form must cope with the two disagreeing.
    other.withAlarmLog = second == 2;
    other.withTable = false;

    TableForm form;
    form.setDevice(&first);
    QCOMPARE(tableOf(form)->rowCount(), 2);
    QVERIFY(!updateOf(form)->isHidden());
    form.setDevice(second == 0 ? nullptr : &other);
    // The first logger left two rows and two headers. Leftovers would show its episodes under the
    // next logger, so the columns must go as well as the rows.
    QCOMPARE(tableOf(form)->rowCount(), 0);
    QCOMPARE(tableOf(form)->columnCount(), 0);
    QVERIFY(!tableOf(form)->horizontalHeaderItem(0));
    // Only a live logger that keeps an alarm log offers to read it again.
    QCOMPARE(updateOf(form)->isHidden(), second != 2);
}

void TestTableForm::noCellCanBeEdited()
{
    views::ScriptedViewLogger logger;
    logger.withAlarmLog = true;
    logger.table = {{"A", "B"}, {"1", "2"}};
    TableForm form;
    form.setDevice(&logger);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTableWidget *t = tableOf(form);
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The rectangle is in viewport coordinates and needs a laid-out view, which is why the form is
    // shown first. An item view also takes its mouse events through the viewport, so the double
    // click is sent there.
    const QRect cell = t->visualItemRect(t->item(0, 1));
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    // Keys act on the current cell, so one is chosen before F2 and plain typing are tried as two
    // further ways to open an editor.
    t->setCurrentCell(0, 1);
    QTest::keyClick(t, Qt::Key_F2);
    QTest::keyClicks(t, QStringLiteral("zz"));
    // The default delegate edits text in a QLineEdit placed inside the view, so finding none at
    // any depth shows that no editor was opened.
    QVERIFY(!t->findChild<QLineEdit *>());
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("2"));
}

QTEST_MAIN(TestTableForm)
#include "tst_tableform.moc"
