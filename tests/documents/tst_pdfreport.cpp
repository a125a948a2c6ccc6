// The PDF report: page plans read back with pdfinfo and pdftotext, every file checked by qpdf,
// the texts of each page in both languages, the table rows and their times (across
// daylight-saving changes), the chart kept inside its frame for any stored start, end and
// value, the duration and date helpers, and the file sink with its disk faults.

#include "tests/support/alarmstartlogger.h"
#include "tests/support/diskfaults.h"
#include "tests/support/emulatedloggers.h"
#include "tests/support/pdffiles.h"
#include "tests/support/scriptedlogger.h"
#include "tests/support/testzone.h"

#include "documents/mystream.h"
#include "documents/pdfreport.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "foundation/programinfo.h"
#include "foundation/settings.h"
#include "foundation/vt/vt_temperature4.h"
#include "foundation/vt/vtddmmccyyhhmmss.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Codes are half units: -80 gives -40.0 and 170 gives 85.0. The inverse truncates toward zero, so
// 8.3 becomes 16, which reads back as 8.0.
double halfCode(int raw) { return raw / 2.0; }
int halfInverse(double v) { return int(v * 2); }

// The code limits fit halfCode: -80 / 2 is -40 and 170 / 2 is 85, while humidity runs from 0 to
// 200 for 0 to 100. headerBlocks expects these limits and the steps 0.0625 and 0.6 in the mission
// block, so changing a number here means changing the texts there.
const TabletDevice::Range kTemperatureRange(-40, 85, 0.0625, -80, 170, 2, true, halfCode, halfInverse);
const TabletDevice::Range kHumidityRange(0, 100, 0.6, 0, 200, 0, false, halfCode, halfInverse);

// Shorter overload that supplies the Russian chart title. Kind 2 is titled as humidity and every
// other number as temperature, including the 7 used by tableHeaders. The leading :: is needed
// because this function hides the global one of the same name inside the namespace.
ChartData chartOf(int kind, const QVector<double> &values, double low, double high)
{
    return ::chartOf(kind == 2 ? QStringLiteral("Влажность") : QStringLiteral("Температура"), kind, values, low, high);
}

// A series that wanders through 18 .. 26 with two decimals, negative now and then.
QVector<double> series(int n, double base = 22.0)
{
    // Indices 5, 102, 199 and so on hold -0.0625, which gives the table a negative cell. Elsewhere
    // the sine moves up to 4 around the base and the last term adds 0.00 to 0.06 so that
    // neighbours differ. Index 0 gives exactly the base.
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i % 97 == 5 ? -0.0625 : base + 4.0 * std::sin(i / 40.0) + (i % 7) * 0.01;
    return v;
}

// What one scripted logger claims and what it holds. The chart lengths are separate from the
// stored counts on purpose, so that a row can make them disagree, such as 100 samples counted and
// 700 values in the chart.
struct Plan
{
    bool temperature = false;
    bool humidity = false;
    int capacity = 0;
    int missionSamples = 0;
    QVector<int> chartLengths; // chart kinds: temperature first, then humidity
};

// Held in UTC so that adding seconds moves the shown time by exactly that much, with no clock
// change in between.
const QDateTime kStart(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Turns a plan into the answers of a scripted logger: a running mission with a 10 minute interval
// starting at kStart. Charts are appended, so the logger should be fresh. Tests adjust single
// answers after this call and before the snapshot is taken from the logger.
void fill(ScriptedLogger &s, const Plan &p)
{
    ScriptedLogger::Answers &a = s.a;
    a.modelName = QStringLiteral("DS1923");
    a.deviceTime = QDateTime(QDate(2024, 6, 1), QTime(7, 8, 9), Qt::UTC);
    a.missionRunning = true;
    a.missionStart = kStart;
    a.hasTemperature = p.temperature;
    a.temperatureRange = kTemperatureRange;
    a.temperatureAlarms = Alarms{4, 50}; // 8 °C, and 100 °C clamped into the range: 85 °C
    a.hasHumidity = p.humidity;
    a.humidityRange = kHumidityRange;
    a.humidityAlarms = Alarms{60, 140};
    a.hasLogInfo = true;
    a.capacity = p.capacity;
    a.missionSampleCount = p.missionSamples;
    // The extra 17 keeps the lifetime total apart from the mission's count, so a report that mixed
    // them up would show: 9000 mission samples give 9017 in headerBlocks.
    a.totalSampleCount = p.missionSamples + 17;
    // More samples than capacity means older ones were overwritten, as with 5000 samples in 2048
    // places. A count equal to the capacity is not an overflow.
    a.overflow = p.missionSamples > p.capacity;
    a.rollover = a.overflow;
    a.interval = 600;
    a.measurementStart = kStart;
    // The logger keeps no more samples than its capacity. The last one lies n - 1 intervals after
    // the start: 1000 samples end 999 x 600 = 599400 seconds later. With no sample, qMax holds the
    // factor at 0, so the end equals the start instead of preceding it.
    const int n = qMin(p.capacity, p.missionSamples);
    a.measurementEnd = kStart.addSecs(qint64(qMax(n - 1, 0)) * 600);
    a.hasCharts = !p.chartLengths.isEmpty();
    a.chartStart = kStart;
    a.chartInterval = 600;
    for (int i = 0; i < p.chartLengths.size(); ++i) {
        // A second chart is humidity. A lone chart is humidity only if the plan has that channel
        // and no temperature, so both flags with one chart of 600 values give a temperature chart.
        const bool humidity = (i == 1) || (!p.temperature && p.humidity);
        a.charts << (humidity ? chartOf(2, series(p.chartLengths.at(i), 50.0), 30.0, 70.0)
                              : chartOf(1, series(p.chartLengths.at(i)), 8.0, 25.0));
    }
    a.hasComment = true;
    // Parentheses and backslashes delimit and escape literal strings in PDF, so this comment shows
    // whether the writer escapes them. The text on the page must come back unchanged.
    a.comment = QStringLiteral("Склад 7 (камера \\А\\)");
}

// A snapshot whose compression always fails.
class FailingCompression : public TabletDevice_Data
{
public:
    using TabletDevice_Data::TabletDevice_Data;

protected:
    // Leaves the output buffer and its length untouched and reports failure, so savePdf meets an
    // error that does not come from the disk. writerFailure relies on this.
    bool compressChunk(unsigned char *, unsigned long *, const char *, std::uint32_t) override { return false; }
};

// The report's four-decimal text: value x 10000 rounded half away from zero.
QString fourDecimals(double v)
{
    // The sign is handled apart because the whole part of a small negative value is 0 and would
    // lose it. -0.0625 gives k = -625, a = 625 and the text -0.0625, with the fraction padded to
    // four digits. -0.00004 rounds to k = 0 and so carries no minus.
    const qint64 k = std::llround(v * 10000.0);
    const qint64 a = k < 0 ? -k : k;
    return QStringLiteral("%1%2.%3").arg(k < 0 ? "-" : "").arg(a / 10000).arg(a % 10000, 4, 10, QLatin1Char('0'));
}

// The line expected at the foot of result and summary pages, in the current report language.
// pagePlan also uses it the other way round: table pages must not contain it.
QString programLine()
{
    return reportInEnglish ? QStringLiteral("VL Station v1.17 [Build:2024-02-27]")
                           : QStringLiteral("VL Station v1.17 [Дата сборки:2024-02-27]");
}

// The path of name in dir, where an earlier file of that name already holds bytes.
QString earlierFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    // An empty path reports that the file could not be written. Callers check for it first, since
    // a later comparison with the earlier bytes would mean nothing without that file.
    const QString path = dir.filePath(QString::fromLatin1(name));
    return writeBytes(path, bytes) ? path : QString();
}

// The language is read at the moment of the call, so a test has to set reportInEnglish before it
// builds any expected text with this.
QString pair(const char *russian, const char *english)
{
    return QString::fromUtf8(reportInEnglish ? english : russian);
}

} // namespace

// Lets Qt Test carry a Plan in a data column and fetch it again. The macro specialises a Qt
// template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Plan)

class TestPdfReport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, then init before each test function and again before each
    // of its data rows, and cleanupTestCase at the end. A slot ending in _data fills the table for
    // the slot of the same name without that ending.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pagePlan_data();
    void pagePlan();
    void emulatedLoggers();
    void headerBlocks_data();
    void headerBlocks();
    void resultTable_data();
    void resultTable();
    void chartColours_data();
    void chartColours();
    void waitingMissionStart_data();
    void waitingMissionStart();
    void missionStartedUponAlarm();
    void tableRows_data();
    void tableRows();
    void tableCellsAsTheFormatters_data();
    void tableCellsAsTheFormatters();
    void tableHeaders_data();
    void tableHeaders();
    void chartStaysInside_data();
    void chartStaysInside();
    void oneDeflateStream();
    void sameOperators_data();
    void sameOperators();
    void everySaveTheSameBytes();
    void durationText_data();
    void durationText();
    void secondsSince2000_data();
    void secondsSince2000();
    void streamBuffer();
    void streamFaults();
    void missingFolder();
    void fullDisk();
    void writerFailure();

private:
    // Saves the report of source into the test folder: the file's bytes, or empty.
    QByteArray save(const TabletDevice &source, const QString &name, int *plannedPages = nullptr);
    // Names are reused between data rows, so a later save replaces the file of an earlier row.
    // Tests read a file back before the next save to that name.
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // The order of the members matters. The scope holds a plain pointer to the clock, and members
    // are destroyed in reverse order, so the scope goes before the clock it points to.
    QTemporaryDir m_dir;
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_scope;
};

// The three command line tools are looked up first, so a machine without one of them fails here
// with a clear cause and not in the middle of a page check. The settings folder is moved into the
// temporary folder before the reset, because init goes on to write a setting.
void TestPdfReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty());
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty());
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
    Settings::setStorageDirForTesting(m_dir.filePath(QStringLiteral("settings")));
    Settings::resetForTesting();
}

void TestPdfReport::init()
{
    // The scope has to go before the clock is replaced, because assigning a new clock destroys the
    // one the old scope still points to.
    m_scope.reset();
    m_clock = std::make_unique<vl::VirtualClock>(QDateTime(QDate(2024, 7, 1), QTime(10, 11, 12), Qt::UTC).toMSecsSinceEpoch());
    m_scope = std::make_unique<vl::ClockScope>(m_clock.get());
    // Every row starts in Russian and in colour, whatever the row before it left behind. Tests
    // that want English or black and white set it themselves.
    reportInEnglish = 0;
    Settings::instance().setPdfColour(1);
}

void TestPdfReport::cleanupTestCase()
{
    // Both the language and the settings are shared by the whole process, so they are put back.
    // The scope is released ahead of the clock for the same reason as in init.
    reportInEnglish = 0;
    m_scope.reset();
    m_clock.reset();
    Settings::resetForTesting();
    Settings::setStorageDirForTesting(QString());
}

// An empty result stands for any failure: no snapshot could be made, savePdf returned an error
// text, or the file could not be read back. Callers that need the reason call savePdf themselves,
// since success there is an empty text.
QByteArray TestPdfReport::save(const TabletDevice &source, const QString &name, int *plannedPages)
{
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    if (!snap)
        return {};
    // The planned count is taken before the file is written, so it is a forecast that pagePlan can
    // hold against the pages really drawn.
    if (plannedPages)
        *plannedPages = snap->pdfPlannedPages();
    if (!snap->savePdf(file(name)).isEmpty())
        return {};
    return fileBytes(file(name));
}

// The expected counts follow from the table's capacity: 340 rows on a page with one value column
// and 255 with two. Each channel flag adds a result page in front. A logger without channel and
// samples still gets one summary page.
void TestPdfReport::pagePlan_data()
{
    QTest::addColumn<Plan>("plan");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("kinds"); // per page: r result, t table, s summary

    for (int english = 0; english <= 1; ++english) {
        // The return type is spelled out because the row must be handed back by reference: test
        // data cannot be copied, and the values are streamed into that very row. The language
        // suffix added to the name is what pagePlan reads to choose the language.
        const auto row = [english](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(name), english ? "en" : "ru")));
        };
        // 1000 rows at 255 a page need 4 table pages, since three hold just 765. Two result pages
        // come before them.
        row("both channels, 1000 samples") << Plan{true, true, 8192, 1000, {1000, 1000}} << 6 << "rrtttt";
        row("temperature only, 0 samples") << Plan{true, false, 2048, 0, {0}} << 1 << "r";
        // The boundary of a one-value page: 340 rows fill it exactly, and row 341 in the next plan
        // opens another.
        row("temperature only, 340 samples") << Plan{true, false, 2048, 340, {340}} << 2 << "rt";
        row("temperature only, 341 samples") << Plan{true, false, 2048, 341, {341}} << 3 << "rtt";
        row("no channel") << Plan{false, false, 0, 0, {}} << 1 << "s";
        // The 2048 kept samples count here and not the 5000 taken: six pages hold 2040 rows, the
        // last 8 need a seventh, and the result page makes 8.
        row("overflowed rollover, 2048 of 5000 kept") << Plan{true, false, 2048, 5000, {2048}} << 8 << "rttttttt";
        row("temperature only, 125440 samples") << Plan{true, false, 125440, 125440, {125440}} << 370
                                                 << QStringLiteral("r") + QString(369, QLatin1Char('t'));
        // The flags decide the result pages and the charts decide the table's width. Both flags
        // give two result pages, while the single chart is laid out at 340 rows a page, so 600
        // rows take 2.
        row("both channel flags, one chart of 600 samples") << Plan{true, true, 8192, 600, {600}} << 4 << "rrtt";
        // Where the stored counts and the charts disagree, the total still counts what is drawn.
        row("charts longer than the count") << Plan{true, false, 100, 100, {700}} << 4 << "rttt";
        // Without a chart there is nothing to list, yet one table page is drawn. pagePlan checks
        // that it carries no column header.
        row("samples but no chart") << Plan{true, false, 5000, 5000, {}} << 2 << "rt";
        row("samples with a capacity of 0") << Plan{true, false, 0, 900, {900}} << 4 << "rttt";
        // The table stops at the shorter chart, so 98 rows are drawn, all on one page.
        row("two charts of 100 and 98 values") << Plan{true, true, 8192, 100, {100, 98}} << 3 << "rrt";
    }
}

void TestPdfReport::pagePlan()
{
    QFETCH(Plan, plan);
    QFETCH(int, pages);
    QFETCH(QString, kinds);
    // The language comes from the row's name, so the suffix added in pagePlan_data has to stay at
    // its end.
    reportInEnglish = QByteArray(QTest::currentDataTag()).endsWith(" en") ? 1 : 0;

    ScriptedLogger source;
    fill(source, plan);
    int planned = 0;
    const QByteArray bytes = save(source, QStringLiteral("plan.pdf"), &planned);
    QVERIFY(!bytes.isEmpty());
    // The same number is reached in separate ways: the snapshot's forecast, the page count pdfinfo
    // reads, and the number of texts pdftotext returns. A wrong forecast would also show in the
    // page labels, which carry the total.
    QCOMPARE(planned, pages);
    const QString path = file(QStringLiteral("plan.pdf"));
    QCOMPARE(pdffiles::qpdfCheck(path), QString());
    QCOMPARE(pdffiles::pdfinfoPages(path), pages);

    const QStringList text = pdffiles::pdftotextPages(path);
    QCOMPARE(text.size(), pages);
    const QString title = pair("Отчёт с регистратора", "Report from registrator");
    const QString created = pair("Файл создан:", "File created:") + QLatin1Char(' ')
                            + vl::localNow().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    for (int k = 0; k < pages; ++k) {
        const QString &p = text.at(k);
        // The first 300 characters of the page go into the failure message, which is enough to
        // tell which kind of page was drawn in its place.
        const QString where = QStringLiteral("page %1: %2").arg(k + 1).arg(p.left(300));
        QVERIFY2(p.contains(QStringLiteral("%1 / %2").arg(k + 1).arg(pages)), qPrintable(where));
        QVERIFY2(p.contains(title) && p.contains(created), qPrintable(where));
        // Result and summary pages share the logger and mission blocks. The alarm limit belongs to
        // the result table and is therefore asked for on the r pages alone.
        switch (kinds.at(k).toLatin1()) {
        case 'r':
        case 's':
            QVERIFY2(p.contains(programLine()), qPrintable(where));
            QVERIFY2(p.contains(pair("Информация по регистратору", "Registrator description")), qPrintable(where));
            QVERIFY2(p.contains(pair("Состояние миссии", "Mission status")), qPrintable(where));
            QVERIFY2(p.contains(pair("Комментарий:", "Comment:") + QStringLiteral(" Склад 7 (камера \\А\\)")), qPrintable(where));
            if (kinds.at(k) == QLatin1Char('r'))
                QVERIFY2(p.contains(pair("Аварийный порог:", "Alarm limit:")), qPrintable(where));
            break;
        case 't':
            QVERIFY2(!p.contains(programLine()), qPrintable(where));
            // The negation binds tighter than ==, so this compares two truth values: the column
            // header is present exactly when the plan has a chart.
            QVERIFY2(!plan.chartLengths.isEmpty() == p.contains(pair("Дата и время", "Date and time")), qPrintable(where));
            break;
        }
    }
    if (kinds.startsWith(QLatin1String("rr"))) {
        QVERIFY(text.at(0).contains(pair("Результаты измерений температуры", "Temperature measurement result")));
        QVERIFY(text.at(1).contains(pair("Результаты измерений влажности", "Humidity measurement result")));
    }

    // Pages are numbered in drawing order and the last table row stands on the last page.
    const QVector<QByteArray> contents = pdffiles::pageContents(bytes);
    QCOMPARE(contents.size(), pages);
    // With two charts a row needs a value from both, so the shorter one sets the number of rows:
    // 100 and 98 values give 98.
    const int rows = plan.chartLengths.isEmpty()
                         ? 0
                         : (plan.chartLengths.size() >= 2 ? qMin(plan.chartLengths.at(0), plan.chartLengths.at(1))
                                                          : plan.chartLengths.at(0));
    // The list holds whole text objects, so 1000 matches a row number and not a part of a page
    // label. Finding 1000 and not 1001 on the last page shows that the table ends at the right
    // row.
    if (plan.missionSamples > 0 && rows > 0) {
        const QStringList last = pdffiles::pageTexts(contents.last());
        QVERIFY(last.contains(QString::number(rows)));
        QVERIFY(!last.contains(QString::number(rows + 1)));
    }
}

// Here the snapshots come from emulated devices read over their bus, not from scripted answers.
// Page count, file validity, title and comment are checked for each model in the list.
void TestPdfReport::emulatedLoggers()
{
    // Ordinary snapshots: the total is the count worked out from the channel flags and n.
    for (const emulated::Model &m : emulated::models()) {
        emulated::Logger bus;
        const QString error = bus.run(m);
        QVERIFY2(error.isEmpty(), qPrintable(m.name + ": " + error));
        std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(bus.device()));
        QVERIFY(snap);
        const TabletDevice_Data::Fields &f = snap->fields();
        // The formula below needs at least one sample. At n = 0 it would give 0 pages for a logger
        // without channels, where the report has one summary page.
        QVERIFY(f.missionSampleCount > 0);
        const int n = qMin(f.capacity, f.missionSampleCount);
        // Adding one less than the page capacity rounds the division up. With both channels and n
        // = 1000, (1000 + 254) / 255 is 4, plus 2 result pages is 6. Without a channel there is no
        // result page, so the table pages are the whole report.
        const int expected = f.hasTemperature && f.hasHumidity ? (n + 254) / 255 + 2
                             : f.hasTemperature || f.hasHumidity ? (n + 339) / 340 + 1
                                                                 : (n + 339) / 340;
        QCOMPARE(snap->pdfPlannedPages(), expected);
        const QString path = file(m.name + QStringLiteral(".pdf"));
        QCOMPARE(snap->savePdf(path), QString());
        QCOMPARE(pdffiles::qpdfCheck(path), QString());
        QCOMPARE(pdffiles::pdfinfoPages(path), expected);
        const QStringList text = pdffiles::pdftotextPages(path);
        QCOMPARE(text.size(), expected);
        QVERIFY(text.first().contains(QStringLiteral("Отчёт с регистратора %1 [%2]").arg(f.modelName, snap->romString())));
        QVERIFY(text.first().contains(QStringLiteral("Склад 7; камера 'А'")));
        // Both places take the same argument, so with 6 pages the last one must read 6 / 6.
        QVERIFY(text.last().contains(QStringLiteral("%1 / %1").arg(expected)));
    }
}

void TestPdfReport::headerBlocks_data()
{
    QTest::addColumn<int>("english");
    QTest::newRow("ru") << 0;
    QTest::newRow("en") << 1;
}

void TestPdfReport::headerBlocks()
{
    QFETCH(int, english);
    reportInEnglish = english;
    ScriptedLogger source;
    // 9000 samples in 8192 places give an overflowing mission, so the block shows the cyclic mode
    // and the overflow. Both charts have the full 8192 values.
    fill(source, Plan{true, true, 8192, 9000, {8192, 8192}});
    source.a.interval = 300;
    // fill worked out the end for a 600 second interval, so it is set again for 300. Leaving it
    // would make the finish time disagree with the duration expected below.
    source.a.measurementEnd = kStart.addSecs(8191 * 300);
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    QCOMPARE(snap->savePdf(file(QStringLiteral("head.pdf"))), QString());
    const QStringList t = pdffiles::pageTexts(pdffiles::pageContents(fileBytes(file(QStringLiteral("head.pdf")))).first());

    // Text objects in drawing order: page number, footer, title, then the two blocks.
    const int total = snap->pdfPlannedPages();
    QCOMPARE(t.at(0), QStringLiteral("1 / %1").arg(total));
    // In Russian the footer's text object ends with a space. pageTexts returns it as drawn, so the
    // expected text needs it too.
    QCOMPARE(t.at(1), programLine() + (english ? QString() : QStringLiteral(" ")));
    QCOMPARE(t.at(2), pair("Отчёт с регистратора", "Report from registrator")
                          + QStringLiteral(" DS1923 [%1] ").arg(snap->romString())
                          + pair("Файл создан:", "File created:") + QLatin1Char(' ')
                          + vl::localNow().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    const QStringList device{pair("Информация по регистратору", "Registrator description"),
                             pair("Тип регистратора:", "Registrator type:"), QStringLiteral("DS1923"),
                             pair("Серийный номер:", "Serial number:"), snap->romString(),
                             pair("Общее количество измерений:", "Total measurement count:"), QStringLiteral("9017")};
    // The texts are compared as one run from index 3, right after page number, footer and title.
    // An extra, missing or reordered cell therefore fails as well as a wrong one.
    QCOMPARE(t.mid(3, device.size()), device);
    // 8192 of 8192 kept: n is the capacity, the duration 8191 intervals of 5 minutes.
    const QStringList mission{
        pair("Состояние миссии", "Mission status"),
        pair("Состояние миссия:", "Mission status:"), pair("Выполняется", "Run"),
        pair("Интервал измерений:", "Interval:"), pair("05м 00с", "05m 00s"),
        pair("Режим измерений:", "Measurement mode:"), pair("Циклический", "Cycle"),
        pair("Длительность измерений:", "Duration time:"), pair("28д 10ч 35м 00с", "28d 10h 35m 00s"),
        pair("Количество измерений:", "Measurement count:"), pair("8192 из 8192", "8192 of 8192"),
        pair("Начало изммерений:", "Start time:"), QStringLiteral("01.05.2024 12:00"),
        pair("Переполнение:", "Overflow:"), pair("Да", "Yes"),
        pair("Конец измерений:", "Finish time:"), QStringLiteral("29.05.2024 22:35"),
        pair("Диапазон температуры:", "Temperature range:"), QStringLiteral("-40.0 / 85.0°C"),
        pair("Точность температуры:", "Temperature accuracy:"), QStringLiteral("0.0625°C"),
        pair("Диапазон влажности:", "Humidity range:"), QStringLiteral("0.0 / 100.0%"),
        pair("Точность влажности:", "Humidity accuracy:"), QStringLiteral("0.6000%"),
        pair("Комментарий:", "Comment:") + QStringLiteral(" Склад 7 (камера \\А\\)")};
    QCOMPARE(t.mid(3 + device.size(), mission.size()), mission);

    // The mission block's rules: outer edges and the middle only, from the table's top down.
    const QByteArray page = pdffiles::pageContents(fileBytes(file(QStringLiteral("head.pdf")))).first();
    // Title at 300, logger block from 500 to 1210, mission block table from 1340, six rows.
    QVERIFY(page.contains("2970 -1340 m 2970 -2300 l S\n"));
    // The outer edges are at x 300 and 5640, and 2970 is halfway between them. The rule ends at
    // 2300, which is 960 below 1340, so each of the six rows is 160 high.
    QVERIFY(page.contains("300 -1340 m 300 -2300 l S\n"));
    QVERIFY(page.contains("5640 -1340 m 5640 -2300 l S\n"));
    // 1635 is the middle of the left half, between caption and value, where no rule may be drawn.
    QVERIFY(!page.contains("1635 -1340 m 1635 -2300 l S\n"));
    // Each page sets its own scale first: with the factor 0.1 one unit is a tenth of a point, so 4
    // w is a line of 0.4 points. Stroke and fill colours both start as black.
    QVERIFY(page.startsWith("0.1 0 0 0.1 0 0 cm\n0.00 0.00 0.00 RG\n0.00 0.00 0.00 rg\n4 w\n"));
}

// A sample counts as lasting until the next one, so n samples span n - 1 intervals, and the shares
// are taken of that span. With 11 samples 10 minutes apart the whole is 100 minutes, so 30 minutes
// are 30.0%.
void TestPdfReport::resultTable_data()
{
    QTest::addColumn<int>("english");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QStringList>("peaks");   // low and high column, or none
    QTest::addColumn<QStringList>("cells");   // alarm, longest and total time: low, high each
    QTest::addColumn<QString>("average");     // empty: no average line
    // 11 samples, 3 at or below 8 °C in one run, 2 at or above 25 °C in two runs.
    const QVector<double> eleven{7.0, 6.5, 8.0, 12.0, 25.0, 13.0, 23.56789, 26.0, 10.0, 11.0, 12.0};
    const QStringList peaks{"6.5000°C", "26.0000°C"};
    // The first three values are at or below 8, one run of 30 minutes. 25.0 and 26.0 stand apart,
    // so the longest high run is 10 minutes and the total 20. The values add up to 154.06789, and
    // divided by 11 that rounds to 14.0062.
    QTest::newRow("ru") << 0 << 11 << eleven << peaks
                        << QStringList{"Да", "Да", "30м 00с", "10м 00с", "30м 00с (30.0%)", "20м 00с (20.0%)"} << "14.0062°C";
    QTest::newRow("en") << 1 << 11 << eleven << peaks
                        << QStringList{"Yes", "Yes", "30m 00s", "10m 00s", "30m 00s (30.0%)", "20m 00s (20.0%)"} << "14.0062°C";
    // A single sample can be in violation and still last no time, as no later sample closes an
    // interval. The low alarm is Yes while its times are 00s, and the share must not divide by the
    // zero length span.
    QTest::newRow("one sample") << 1 << 1 << QVector<double>{-0.0625} << QStringList{"-0.0625°C", "-0.0625°C"}
                                << QStringList{"Yes", "No", "00s", "00s", "00s (0.0%)", "00s (0.0%)"} << "-0.0625°C";
    // n = 1 from the stored counts, whatever the chart holds: both shares are 0.
    QTest::newRow("n of one") << 1 << 1 << eleven << peaks
                              << QStringList{"Yes", "Yes", "30m 00s", "10m 00s", "30m 00s (0.0%)", "20m 00s (0.0%)"} << "14.0062°C";
    // An empty chart leaves out the peaks and the average, but the alarm rows stay, with No and
    // zero times.
    QTest::newRow("no values") << 1 << 0 << QVector<double>{} << QStringList{}
                               << QStringList{"No", "No", "00s", "00s", "00s (0.0%)", "00s (0.0%)"} << "";
}

void TestPdfReport::resultTable()
{
    QFETCH(int, english);
    QFETCH(int, samples);
    QFETCH(QVector<double>, values);
    QFETCH(QStringList, peaks);
    QFETCH(QStringList, cells);
    QFETCH(QString, average);
    reportInEnglish = english;
    // The first cell of the table is the empty corner above the captions. The limits in this table
    // come from the logger's alarms, 8 and 85, while the violations are counted against the
    // thresholds stored in the chart, 8 and 25.
    QStringList rows{"", pair("Нижний порог", "Down"), pair("Верхний порог", "Up"),
                     pair("Аварийный порог:", "Alarm limit:"), "8.0000°C", "85.0000°C",
                     pair("Предельное зафиксированное значение:", "Measured peak:")};
    // The cells come in pairs of low and high: 0 and 1 for the alarm, 2 and 3 for the longest run,
    // 4 and 5 for the total.
    rows << peaks << pair("Нарушение порога:", "Alarm:") << cells.mid(0, 2)
         << pair("Максимальная длительность нарушения:", "Alarm max time:") << cells.mid(2, 2)
         << pair("Общая длительность нарушений:", "Alarm total time:") << cells.mid(4, 2);
    if (!average.isEmpty())
        rows << pair("Средняя температура:", "Average temperature:") + QLatin1Char(' ') + average;
    ScriptedLogger source;
    // The plan has no chart lengths, since fill would make up its own values. The chart with the
    // row's values is set by hand afterwards, so even the row without values has a chart, just an
    // empty one.
    fill(source, Plan{true, false, 2048, samples, {}});
    source.a.hasCharts = true;
    source.a.charts = {chartOf(1, values, 8.0, 25.0)};
    const QByteArray bytes = save(source, QStringLiteral("result.pdf"));
    QVERIFY(!bytes.isEmpty());
    const QStringList t = pdffiles::pageTexts(pdffiles::pageContents(bytes).first());
    // The table is found by its heading, so this test does not depend on how many texts the blocks
    // above it have.
    const int at = t.indexOf(pair("Результаты измерений температуры", "Temperature measurement result"));
    QVERIFY(at > 0);
    QCOMPARE(t.mid(at + 1, rows.size()), rows);
    // The chart follows only when there are values; its value axis is the temperature's.
    QCOMPARE(t.contains(pair("Температура [°C]", "Temperature [°C]")), !values.isEmpty());
}

void TestPdfReport::chartColours_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<QByteArray>("curve");
    QTest::newRow("temperature in colour") << 1 << false << QByteArray("1.00 0.50 0.00 RG");
    QTest::newRow("humidity in colour") << 1 << true << QByteArray("0.00 0.00 1.00 RG");
    QTest::newRow("black and white") << 0 << false << QByteArray("0.00 0.00 0.00 RG");
}

void TestPdfReport::chartColours()
{
    QFETCH(int, colour);
    QFETCH(bool, humidity);
    QFETCH(QByteArray, curve);
    // The setting has to be in place before the save, because the report's line colours follow
    // from it.
    Settings::instance().setPdfColour(colour);
    ScriptedLogger source;
    // One of the two channels is set, so fill makes a single chart of the matching kind and the
    // first page is its result page.
    fill(source, Plan{!humidity, humidity, 2048, 50, {50}});
    const QByteArray page = pdffiles::pageContents(save(source, QStringLiteral("colour.pdf"))).first();
    // Curve (solid), low threshold, high threshold: each a width-10 line with its colour.
    const QByteArray low = colour ? "0.00 0.00 0.50 RG" : "0.00 0.00 0.00 RG";
    const QByteArray high = colour ? "0.50 0.00 0.00 RG" : "0.00 0.00 0.00 RG";
    const int c = page.indexOf("10 w\n" + curve + "\n");
    QVERIFY(c > 0);
    // A curve has no dash operator close behind its colour, whereas the two thresholds carry the
    // pattern [42].
    QVERIFY(page.mid(c, 200).contains(" m\n") && !page.mid(c, 40).contains("] 0 d"));
    // Each search starts one byte past the previous hit. In black and white all three lines have
    // the same colour, and without that step the high threshold would be found at the place of the
    // low one.
    const int l = page.indexOf("10 w\n" + low + "\n[42] 0 d\n", c + 1);
    QVERIFY(l > c);
    QVERIFY(page.indexOf("10 w\n" + high + "\n[42] 0 d\n", l + 1) > l);
}

void TestPdfReport::waitingMissionStart_data()
{
    QTest::addColumn<QDateTime>("missionStart");
    QTest::addColumn<QString>("shown");
    // The logger's own clock stands at 1 June 07:08:09. A start at 06:00 is behind it, so the 600
    // second delay is added and 06:10 is shown, while 09:00 is still ahead and shown unchanged.
    QTest::newRow("start passed: plus the delay") << QDateTime(QDate(2024, 6, 1), QTime(6, 0), Qt::UTC) << "01.06.2024 06:10";
    QTest::newRow("start ahead: as it is") << QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC) << "01.06.2024 09:00";
}

void TestPdfReport::waitingMissionStart()
{
    QFETCH(QDateTime, missionStart);
    QFETCH(QString, shown);
    ScriptedLogger source;
    // No samples in a running mission is what makes the report call it waiting. The measurement
    // start is cleared below, since nothing has been measured yet.
    fill(source, Plan{true, false, 2048, 0, {}});
    source.a.missionStart = missionStart;
    source.a.startDelay = 600;
    source.a.measurementStart = QDateTime();
    const QStringList t = pdffiles::pageTexts(pdffiles::pageContents(save(source, QStringLiteral("wait.pdf"))).first());
    const int state = t.indexOf(QStringLiteral("Состояние миссия:"));
    QVERIFY(state > 0);
    QCOMPARE(t.at(state + 1), QStringLiteral("Ожидание"));
    const int start = t.indexOf(QStringLiteral("Начало изммерений:"));
    QVERIFY(start > 0);
    QCOMPARE(t.at(start + 1), shown);

    // A stopped mission shows the measurement start (here none: an empty text).
    source.a.missionRunning = false;
    // If a caption were missing, indexOf would give -1 and the text compared would be the first
    // one, the page number, so the check would still fail. An empty cell equals a null QString in
    // this comparison.
    const QStringList s = pdffiles::pageTexts(pdffiles::pageContents(save(source, QStringLiteral("stop.pdf"))).first());
    QCOMPARE(s.at(s.indexOf(QStringLiteral("Состояние миссия:")) + 1), QStringLiteral("Остановлена"));
    QCOMPARE(s.at(s.indexOf(QStringLiteral("Начало изммерений:")) + 1), QString());
}

// Counter 2, three entries below the low threshold at 10 minutes: the mission block and the
// result table span the three entries, 20 minutes, all of the log.
void TestPdfReport::missionStartedUponAlarm()
{
    const std::unique_ptr<TabletDevice> logger = alarmstart::logger();
    QVERIFY(logger);
    const QByteArray bytes = save(*logger, QStringLiteral("alarm.pdf"));
    QVERIFY(!bytes.isEmpty());
    const QStringList t = pdffiles::pageTexts(pdffiles::pageContents(bytes).first());
    // A missing caption comes back as a text that names it, so the failed comparison tells which
    // caption was not found.
    const auto after = [&t](const QString &caption, int count) {
        const int at = t.indexOf(caption);
        return at < 0 ? QStringList{QStringLiteral("no ") + caption} : t.mid(at + 1, count);
    };
    // Three entries enclose two intervals, so at 10 minutes each the duration is 20 minutes and
    // not 30.
    QCOMPARE(after(QStringLiteral("Длительность измерений:"), 1), QStringList{QStringLiteral("20м 00с")});
    QCOMPARE(after(QStringLiteral("Количество измерений:"), 1), QStringList{QStringLiteral("3 из 8192")});
    // All three entries are below the low threshold, so the longest run and the total both cover
    // the whole 20 minutes, which is 100.0%. The second cell of each pair is the high threshold,
    // which was not crossed.
    QCOMPARE(after(QStringLiteral("Максимальная длительность нарушения:"), 2),
             (QStringList{QStringLiteral("20м 00с"), QStringLiteral("00с")}));
    QCOMPARE(after(QStringLiteral("Общая длительность нарушений:"), 2),
             (QStringList{QStringLiteral("20м 00с (100.0%)"), QStringLiteral("00с (0.0%)")}));
}

void TestPdfReport::tableRows_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("charts");
    QTest::addColumn<int>("samples");
    // 700 rows take three pages of 340, 340 and 20. With two values, 600 rows take three of 255,
    // 255 and 90. Both make the row numbers run on across page breaks.
    QTest::newRow("one value") << QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC) << 600 << 1 << 700;
    QTest::newRow("two values") << QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC) << 600 << 2 << 600;
    // Local times just before the changes: the rows go on in the logger's wall time, no hour
    // skipped or repeated.
    QTest::newRow("spring forward, local start") << QDateTime(QDate(2024, 3, 31), QTime(1, 50), Qt::LocalTime) << 600 << 1 << 30;
    QTest::newRow("fall back, local start") << QDateTime(QDate(2024, 10, 27), QTime(2, 40), Qt::LocalTime) << 600 << 2 << 30;
    // A start without daylight saving, walking past 02:00 in one minute steps: 20 rows run from
    // 01:55 to 02:14.
    QTest::newRow("spring forward, zone-free start") << QDateTime(QDate(2024, 3, 31), QTime(1, 55), Qt::UTC) << 60 << 1 << 20;
}

void TestPdfReport::tableRows()
{
    QFETCH(QDateTime, start);
    QFETCH(int, interval);
    QFETCH(int, charts);
    QFETCH(int, samples);
    ScriptedLogger source;
    // Two charts go with both channel flags, so the number of result pages equals the number of
    // charts. The loop over the table pages depends on that.
    fill(source, Plan{true, charts == 2, 8192, samples, charts == 2 ? QVector<int>{samples, samples} : QVector<int>{samples}});
    source.a.interval = interval;
    source.a.measurementStart = start;
    source.a.measurementEnd = start.addSecs(qint64(samples - 1) * interval);
    const QByteArray bytes = save(source, QStringLiteral("rows.pdf"));
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(pdffiles::qpdfCheck(file(QStringLiteral("rows.pdf"))), QString());
    const QVector<QByteArray> pages = pdffiles::pageContents(bytes);

    // The data rows of all table pages, in drawing order, after each group's header row.
    const QDateTime fields(start.date(), start.time(), Qt::UTC);
    // A row has its number, its time and one or two values, which makes 3 or 4 text objects. The
    // header row has the same width, so both advance the index alike.
    const int width = charts == 2 ? 4 : 3;
    const QString dateCaption = QStringLiteral("Дата и время");
    int row = 0;
    // One result page per chart stands in front, so the first table page has the index charts.
    for (int p = charts; p < pages.size(); ++p) {
        const QStringList t = pdffiles::pageTexts(pages.at(p));
        QCOMPARE(t.at(0), QStringLiteral("%1 / %2").arg(p + 1).arg(pages.size()));
        QVERIFY(t.at(1).startsWith(QStringLiteral("Отчёт с регистратора DS1923")));
        // The first two texts are the page number and the title checked just above. The cells
        // start behind them.
        int i = 2;
        while (i < t.size()) {
            // Each group of rows opens with its own header, so it can turn up several times on a
            // page. It is stepped over without counting, and the row number goes on where the
            // group before stopped.
            if (t.at(i) == QStringLiteral("№")) {
                QCOMPARE(t.at(i + 1), dateCaption);
                QCOMPARE(t.at(i + 2), QStringLiteral("°C"));
                if (charts == 2)
                    QCOMPARE(t.at(i + 3), QStringLiteral("%"));
                i += width;
                continue;
            }
            ++row;
            QCOMPARE(t.at(i), QString::number(row));
            // The expected time is counted in UTC from the start's own date and time, so no clock
            // change can enter. At 10 minutes, row 3 after 01:50 must read 02:10.
            QCOMPARE(t.at(i + 1), fields.addSecs(qint64(row - 1) * interval).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
            const double v = source.a.charts.at(0).values.at(row - 1);
            QCOMPARE(t.at(i + 2), fourDecimals(v));
            if (charts == 2)
                QCOMPARE(t.at(i + 3), fourDecimals(source.a.charts.at(1).values.at(row - 1)));
            i += width;
        }
    }
    // Together with the running number checked in every row, this shows that no sample was lost or
    // listed twice.
    QCOMPARE(row, samples);
    // A row of pdftotext's own reading shows the same times.
    const QStringList text = pdffiles::pdftotextPages(file(QStringLiteral("rows.pdf")));
    // The second row of the first table page, read this time through pdftotext, so the fonts'
    // mapping back to text is tested as well as the drawing operators.
    QVERIFY(text.at(charts).contains(fields.addSecs(interval).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    if (start.timeSpec() == Qt::LocalTime && start.date().month() == 3)
        QVERIFY(text.at(charts).contains(QStringLiteral("31.03.2024 02:10:00")));
    // 02:40 is followed by 02:50 and then 03:00. The hour that the clocks repeat that night must
    // not make 02:50 appear a second time.
    if (start.timeSpec() == Qt::LocalTime && start.date().month() == 10)
        QCOMPARE(text.at(charts).count(QStringLiteral("27.10.2024 02:50:00")), 1);
}

void TestPdfReport::tableCellsAsTheFormatters_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QVector<double>>("values");
    const QDateTime may(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    const double inf = std::numeric_limits<double>::infinity();
    // Values on both sides of half a unit in the fourth decimal, with either sign, where rounding
    // and the minus of a value near zero are easiest to get wrong.
    QTest::newRow("rounding at the fourth decimal")
        << may
        << QVector<double>{0.0, 0.00004, 0.00005, -0.00004, -0.00005, 99.99995, -0.06249, 12.34565, -273.15};
    // Scaled by 10000, the last two values are 2147483647 and -2147483648, the very limits of a
    // 32-bit int. The ones before them are far beyond it or not finite.
    QTest::newRow("beyond the value range")
        << may << QVector<double>{1e12, -1e12, inf, -inf, std::nan(""), 214748.3647, -214748.3648};
    // The last second the date formatter shows, then its error text.
    QTest::newRow("the end of 2099") << QDateTime(QDate(2099, 12, 31), QTime(23, 40), Qt::UTC)
                                     << QVector<double>{1.0, 2.0, 3.0, 4.0};
    // 2028 is a leap year, so the rows read 28 February 23:50, then 29 February 00:00 and 00:10.
    QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 28), QTime(23, 50), Qt::UTC)
                              << QVector<double>{1.0, 2.0, 3.0};
}

void TestPdfReport::tableCellsAsTheFormatters()
{
    // The table prints its cells in place; they are what the number, date and value
    // formatters give for every value and moment.
    QFETCH(QDateTime, start);
    QFETCH(QVector<double>, values);
    ScriptedLogger source;
    fill(source, Plan{true, false, 8192, values.size(), {values.size()}});
    // fill made a chart of the right length. Its values are replaced here, while the stored counts
    // stay in step with them.
    source.a.charts[0].values = values;
    source.a.measurementStart = start;
    source.a.measurementEnd = start.addSecs(qint64(values.size() - 1) * 600);
    const QVector<QByteArray> pages = pdffiles::pageContents(save(source, QStringLiteral("cells.pdf")));
    QCOMPARE(pages.size(), 2);
    const QStringList t = pdffiles::pageTexts(pages.at(1));
    // Page number and title, then three cells for the header and for each value. Four values give
    // 2 + 3 x 5 = 17 texts.
    QCOMPARE(t.size(), 2 + 3 * (1 + values.size()));
    const VTDDMMCCYYhhmmss date;
    const MyPdf::VT_Temperature4 value;
    // The moment is kept as unsigned seconds since 2000 and advanced by the 600 second interval
    // that fill set. The leading :: is needed because the test slot of the same name hides the
    // function.
    std::uint32_t moment = ::secondsSince2000(start);
    for (int row = 0; row < values.size(); ++row, moment += 600) {
        // The header takes indices 2 to 4, so the first row starts at 5, the second at 8.
        const int at = 2 + 3 * (row + 1);
        QCOMPARE(t.at(at), QString::number(row + 1));
        // The formatters return Windows-1251 bytes, which are converted before they are compared
        // with the Unicode text from the page.
        QCOMPARE(t.at(at + 1), fromCp1251(QByteArray::fromStdString(date.toString(moment))));
        QCOMPARE(t.at(at + 2), fromCp1251(QByteArray::fromStdString(value.toString(values.at(row)))));
    }
}

void TestPdfReport::tableHeaders_data()
{
    QTest::addColumn<QVector<int>>("kinds");
    QTest::addColumn<QStringList>("header");
    QTest::newRow("one temperature chart") << QVector<int>{1} << QStringList{"№", "Date and time", "°C"};
    QTest::newRow("one humidity chart") << QVector<int>{2} << QStringList{"№", "Date and time", "%"};
    // With two charts the columns are °C and % by position, not by kind: the first chart here has
    // kind 2 and the second kind 7.
    QTest::newRow("two charts, whatever their kinds") << QVector<int>{2, 7} << QStringList{"№", "Date and time", "°C", "%"};
}

void TestPdfReport::tableHeaders()
{
    QFETCH(QVector<int>, kinds);
    QFETCH(QStringList, header);
    reportInEnglish = 1;
    ScriptedLogger source;
    // Without channel flags there is no result page, so the table is on the first and only page.
    // 87 rows are just enough to pass the 85 of one group and open a second.
    fill(source, Plan{false, false, 500, 87, {}});
    source.a.hasCharts = true;
    for (int k : kinds)
        source.a.charts << chartOf(k, series(87), 8, 25);
    const QByteArray bytes = save(source, QStringLiteral("headers.pdf"));
    const QVector<QByteArray> pages = pdffiles::pageContents(bytes);
    QCOMPARE(pages.size(), 1);
    const QStringList t = pdffiles::pageTexts(pages.first());
    QCOMPARE(t.mid(2, header.size()), header);
    // The 86th row opens the second group, with its own header row, at its place.
    const int second = t.indexOf(QStringLiteral("№"), 3);
    QCOMPARE(t.mid(second, header.size()), header);
    QCOMPARE(t.at(second + header.size()), QStringLiteral("86"));
    // A page holds four groups of 85 rows with one value, 340 in all, but three wider ones with
    // two values, 255 in all. The second group therefore starts further to the right when there
    // are two charts.
    const QByteArray x = kinds.size() >= 2 ? "2106 " : "1657 "; // group x plus the cell padding
    QVERIFY(pages.first().contains("1 0 0 1 " + x + "-380 Tm\n"));
}

void TestPdfReport::chartStaysInside_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("drawn"); // points of the curve
    const QDateTime s(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("ordinary") << s << s.addSecs(4 * 600) << 600 << QVector<double>{20, 21, 22, 21, 20} << 5;
    // Start and end are the same moment and the values do not vary, so neither gives a length to
    // scale by. All three points still have to be drawn inside the frame.
    QTest::newRow("flat series, start equals end") << s << s << 600 << QVector<double>{20, 20, 20} << 3;
    QTest::newRow("invalid start") << QDateTime() << s << 600 << QVector<double>{20, 21, 22} << 3;
    QTest::newRow("invalid end") << s << QDateTime() << 600 << QVector<double>{20, 21, 22} << 3;
    QTest::newRow("both invalid") << QDateTime() << QDateTime() << 600 << QVector<double>{20, 21} << 2;
    QTest::newRow("end before start") << s.addDays(30) << s << 600 << QVector<double>{20, 21} << 2;
    QTest::newRow("start at 2000") << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC) << s << 600 << QVector<double>{1, 2} << 2;
    // Two steps of this interval already pass the range of a signed 32-bit int, so the third point
    // tests the arithmetic on times.
    QTest::newRow("longest interval") << s << s.addSecs(600) << std::numeric_limits<int>::max() << QVector<double>{1, 2, 3} << 3;
    QTest::newRow("negative interval") << s << s.addSecs(600) << std::numeric_limits<int>::min() << QVector<double>{1, 2, 3} << 3;
    QTest::newRow("values beyond int when scaled") << s << s.addSecs(1200) << 600 << QVector<double>{1e9, -1e9, 5e300} << 3;
    // Of the four values only 20 is finite. The curve is then a single move without any line.
    QTest::newRow("not finite values are left out") << s << s.addSecs(1800) << 600 << QVector<double>{20, nan, inf, -inf} << 1;
}

void TestPdfReport::chartStaysInside()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(int, interval);
    QFETCH(QVector<double>, values);
    QFETCH(int, drawn);
    ScriptedLogger source;
    // The count matches the values, but the chart is made by hand below, with thresholds 18 and
    // 24, since fill would supply its own series.
    fill(source, Plan{true, false, 2048, values.size(), {}});
    source.a.interval = interval;
    source.a.measurementStart = start;
    source.a.measurementEnd = end;
    source.a.hasCharts = true;
    ChartData c = chartOf(1, values, 18, 24);
    source.a.charts = {c};
    const QByteArray bytes = save(source, QStringLiteral("chart.pdf"));
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(pdffiles::qpdfCheck(file(QStringLiteral("chart.pdf"))), QString());
    const QVector<QByteArray> pages = pdffiles::pageContents(bytes);
    // Every rule and line point of every page lies in the text area above the footer.
    for (const QByteArray &page : pages) {
        for (const auto &p : pdffiles::pathPoints(page)) {
            // Left and right edges are those of the tables, 300 and 5640. A point past 8110 would
            // run into the footer, and one that overflowed on conversion would most likely land
            // far outside these bounds.
            QVERIFY2(p.first >= 300 && p.first <= 5640 && p.second >= 0 && p.second <= 8110,
                     qPrintable(QStringLiteral("%1 %2").arg(p.first).arg(p.second)));
        }
    }
    // The curve: one move and a line to each further finite value.
    const QByteArray &first = pages.first();
    // The width and the temperature colour mark the curve. This relies on init having switched
    // colour on.
    const int curve = first.indexOf("10 w\n1.00 0.50 0.00 RG\n");
    QVERIFY(curve > 0);
    // The path ends at its stroke operator, so lines drawn later on the page are not counted as
    // points. The underscore keeps the name apart from the fetched column.
    const int end_ = first.indexOf(" S\n", curve);
    const QByteArray path = first.mid(curve, end_ - curve);
    QCOMPARE(path.count(" m\n") + path.count(" l\n"), drawn);
}

void TestPdfReport::oneDeflateStream()
{
    // Chunks from the one reset stream hold the very bytes a fresh compression gives.
    ScriptedLogger source;
    fill(source, Plan{true, true, 8192, 1000, {1000, 1000}});
    const QVector<pdffiles::Chunk> chunks = pdffiles::contentChunks(save(source, QStringLiteral("deflate.pdf")));
    // The same plan gives 6 pages in pagePlan, so more than 6 chunks prove that at least one page
    // was split and the stream was used again within it.
    QVERIFY(chunks.size() > 6);
    for (const pdffiles::Chunk &c : chunks) {
        QVERIFY(c.raw.size() <= 10240 + 100);
        // compressBound gives the largest size zlib can need. n goes in as that room and comes out
        // as the length used, so the array is cut to n before it is compared with the stored
        // bytes.
        QByteArray fresh(int(compressBound(uLong(c.raw.size()))), '\0');
        uLongf n = uLongf(fresh.size());
        QCOMPARE(compress2(reinterpret_cast<Bytef *>(fresh.data()), &n, reinterpret_cast<const Bytef *>(c.raw.constData()),
                           uLong(c.raw.size()), Z_DEFAULT_COMPRESSION),
                 Z_OK);
        fresh.resize(int(n));
        QCOMPARE(c.stored, fresh);
    }
}

void TestPdfReport::sameOperators_data()
{
    QTest::addColumn<Plan>("plan");
    QTest::addColumn<int>("english");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("reference");

    // Two result pages with their charts and three table pages of two values; one result page
    // and two table pages of one value in English; the comments take every escape and a line
    // break.
    QTest::newRow("both channels, Russian") << Plan{true, true, 8192, 700, {700, 700}} << 0
                                            << QStringLiteral("Склад 7 (камера \\А\\)\tполка\r\nвторая строка")
                                            << QStringLiteral("report-operators-both-ru.zz");
    QTest::newRow("temperature, English")
        << Plan{true, false, 2048, 600, {600}} << 1 << QStringLiteral("Store (b)\b\nsecond line\n")
        << QStringLiteral("report-operators-temperature-en.zz");
}

void TestPdfReport::sameOperators()
{
    // Every operator the report draws, against the report as it was before the writer was
    // made faster: the same text, positions and graphics byte for byte.
    QFETCH(Plan, plan);
    QFETCH(int, english);
    QFETCH(QString, comment);
    QFETCH(QString, reference);
    reportInEnglish = english;
    ScriptedLogger source;
    fill(source, plan);
    source.a.comment = comment;
    const QVector<QByteArray> pages = pdffiles::pageContents(save(source, QStringLiteral("operators.pdf")));
    QVERIFY(!pages.isEmpty());
    // The pages are joined in order into one text, so a single reference file covers the whole
    // report.
    QByteArray operators;
    for (const QByteArray &page : pages)
        operators += page;
    // The version changes with every release; the layout does not.
    operators.replace(QByteArray(" v") + programinfo::version + " [", QByteArray(" v@version@ ["));

    // With this variable set to a folder, the current operators are written there under the
    // reference's name, before the comparison. A run whose layout changed on purpose still fails
    // but leaves the new reference behind.
    const QString out = qEnvironmentVariable("VL_REPORT_OPERATORS_OUT");
    if (!out.isEmpty())
        QVERIFY(writeBytes(out + QLatin1Char('/') + reference, qCompress(operators, 9)));
    // A missing or damaged reference unpacks to nothing. The check below keeps that apart from a
    // difference in the layout.
    const QByteArray expected = qUncompress(fileBytes(QStringLiteral(VL_TEST_DATA_DIR "/") + reference));
    QVERIFY(!expected.isEmpty());
    // The first differing line is named in place of dumping two whole reports. If one text is just
    // the beginning of the other, the line lies past the end of the shorter one, and value() then
    // gives an empty text where at() would be out of range.
    if (operators != expected) {
        const QList<QByteArray> got = operators.split('\n');
        const QList<QByteArray> want = expected.split('\n');
        int line = 0;
        while (line < got.size() && line < want.size() && got.at(line) == want.at(line))
            ++line;
        QFAIL(qPrintable(QStringLiteral("line %1: \"%2\", expected \"%3\"")
                             .arg(line + 1)
                             .arg(QString::fromLatin1(got.value(line)), QString::fromLatin1(want.value(line)))));
    }
}

void TestPdfReport::everySaveTheSameBytes()
{
    // Saving one snapshot again numbered its pages on from the earlier save: each file came
    // out larger, and after some hundred saves of a long report none could be written.
    ScriptedLogger source;
    fill(source, Plan{true, true, 8192, 300, {300, 300}});
    // One snapshot serves all the saves, since the point is the state it keeps from one save to
    // the next. A new snapshot each time would hide it.
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    QVERIFY(snap);
    const QString path = file(QStringLiteral("again.pdf"));
    QCOMPARE(snap->savePdf(path), QString());
    const QByteArray first = fileBytes(path);
    for (int save = 2; save <= 300; ++save) {
        QCOMPARE(snap->savePdf(path), QString());
        QVERIFY2(fileBytes(path) == first, qPrintable(QStringLiteral("save %1 differs from the first").arg(save)));
    }
    QCOMPARE(pdffiles::qpdfCheck(path), QString());
    // 300 rows at 255 a page take 2 table pages, and the two channels add 2 result pages. The
    // count is still 4 after the last save.
    QCOMPARE(pdffiles::pdfinfoPages(path), 4);
}

void TestPdfReport::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    // Text starts at the largest unit that is not zero, and every smaller unit follows with two
    // digits, even as 00. Days have no padding.
    QTest::newRow("0") << qint64(0) << "00s" << "00с";
    QTest::newRow("59") << qint64(59) << "59s" << "59с";
    QTest::newRow("300") << qint64(300) << "05m 00s" << "05м 00с";
    QTest::newRow("3600") << qint64(3600) << "01h 00m 00s" << "01ч 00м 00с";
    QTest::newRow("86400") << qint64(86400) << "1d 00h 00m 00s" << "1д 00ч 00м 00с";
    QTest::newRow("90061") << qint64(90061) << "1d 01h 01m 01s" << "1д 01ч 01м 01с";
    QTest::newRow("172799") << qint64(172799) << "1d 23h 59m 59s" << "1д 23ч 59м 59с";
    // A negative duration is shown by its size, without a sign.
    QTest::newRow("-300") << qint64(-300) << "05m 00s" << "05м 00с";
    // The product is 8051589180 seconds, beyond 32 bits. 93189 days leave 59580, which is 16 hours
    // and 33 minutes. A product formed in int would be wrong before it reached the formatter.
    QTest::newRow("beyond 32 bits: 8191 x 982980") << qint64(8191) * 982980 << "93189d 16h 33m 00s" << "93189д 16ч 33м 00с";
    QTest::newRow("largest int times largest count")
        << qint64(std::numeric_limits<int>::max()) * std::numeric_limits<quint32>::max() << "106751991092735d 05h 47m 45s"
        << "106751991092735д 05ч 47м 45с";
    // The size of this value, 2 to the power of 63, does not fit into qint64, so simply negating
    // it would overflow.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "106751991167300d 15h 30m 08s"
                                   << "106751991167300д 15ч 30м 08с";
}

void TestPdfReport::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // One row checks both languages: the function reads reportInEnglish when it is called, so it
    // is switched between the two calls.
    reportInEnglish = 1;
    QCOMPARE(fromCp1251(QByteArray::fromStdString(pdfDurationText(seconds))), english);
    reportInEnglish = 0;
    QCOMPARE(fromCp1251(QByteArray::fromStdString(pdfDurationText(seconds))), russian);
}

void TestPdfReport::secondsSince2000_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<quint32>("seconds");
    QTest::newRow("2000-01-01") << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC) << quint32(0);
    // January and the 29 days of February make 60 days, and 60 x 86400 is 5184000. Leaving out the
    // leap day would give 5097600.
    QTest::newRow("2000-03-01, after the leap day") << QDateTime(QDate(2000, 3, 1), QTime(0, 0), Qt::UTC) << quint32(5184000);
    QTest::newRow("2001-01-01") << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC) << quint32(31622400);
    QTest::newRow("2024-01-01 12:00") << QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC) << quint32(757425600);
    // Larger than a signed 32-bit int can hold, so the result has to stay unsigned.
    QTest::newRow("2099-12-31 23:59:59") << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC) << quint32(3155759999u);
    // The clock reads 01:00, hence 3600. The instant itself lies an hour before 2000 in UTC and
    // would give a different number.
    QTest::newRow("own fields, not the instant") << QDateTime(QDate(2000, 1, 1), QTime(1, 0), Qt::OffsetFromUTC, 7200) << quint32(3600);
    // 1 July is 182 days after 1 January in the leap year 2024. The constant stands for 12:00, so
    // two hours come off to reach 10:00, and summer time changes nothing.
    QTest::newRow("local time during summer time") << QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::LocalTime)
                                                   << quint32(757425600 + 182 * 86400 - 2 * 3600);
    // The years since 2000 behave as an eight-bit number here, so 256 becomes 0 and the five
    // seconds are left.
    QTest::newRow("year 2256 counts as 2000") << QDateTime(QDate(2256, 1, 1), QTime(0, 0, 5), Qt::UTC) << quint32(5);
    // One year before 2000 becomes 255 in eight bits. 255 years with 64 leap days are 93139 days
    // or 8047209600 seconds, and taking off 2 to the power of 32 leaves 3752242304.
    QTest::newRow("year 1999 wraps") << QDateTime(QDate(1999, 1, 1), QTime(0, 0), Qt::UTC) << quint32(3752242304u);
    QTest::newRow("invalid") << QDateTime() << quint32(0xFFFFFFFFu);
}

void TestPdfReport::secondsSince2000()
{
    QFETCH(QDateTime, time);
    QFETCH(quint32, seconds);
    QCOMPARE(quint32(::secondsSince2000(time)), seconds);
}

void TestPdfReport::streamBuffer()
{
    QTemporaryDir dir;
    const QByteArray earlier("earlier");
    const QString path = earlierFile(dir, "s.bin", earlier);
    QVERIFY(!path.isEmpty());
    QByteArray all;
    {
        MyStream s;
        QCOMPARE(s.size(), 0u);
        QVERIFY(s.open(path));
        // An empty write takes nothing and leaves the size at 0.
        QCOMPARE(s.write("x", 0), 0u);
        QCOMPARE(s.size(), 0u);
        const QByteArray block(512, 'a');
        // 512 bytes fill the buffer exactly and stay in it. The single byte after them forces the
        // full buffer out and is then the one byte left waiting.
        QCOMPARE(s.write(block.constData(), 512), 512u);
        QCOMPARE(s.size(), 512u);
        QCOMPARE(s.bufferedBytes(), 512u);
        QCOMPARE(s.write("b", 1), 1u);
        QCOMPARE(s.size(), 513u);
        QCOMPARE(s.flushedBytes(), 512u);
        QCOMPARE(s.bufferedBytes(), 1u);
        all = block + "b";
        // A long write goes out in pieces of 512 and the size stays the count handed over.
        QByteArray big(5000, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        QCOMPARE(s.writeAgain(big.constData(), quint32(big.size())), quint32(big.size()));
        all += big;
        QCOMPARE(s.size(), quint32(all.size()));
        // Data leaves in whole buffers. 513 + 5000 = 5513 bytes have been handed over, so the rest
        // that fills no complete piece is still held until the close.
        QCOMPARE(qint64(s.flushedBytes()) % 512, qint64(0));
        QCOMPARE(fileBytes(path), earlier); // nothing replaced before the close
        QVERIFY(s.close());
        QVERIFY(s.close()); // the same verdict, nothing more written
    }
    QCOMPARE(fileBytes(path), all);
    // The new content was gathered outside the target until the close. No helper file may stay in
    // the folder afterwards.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("s.bin")});

    // A buffer that just filled up is not written yet: with room for 511 bytes only, 512
    // bytes are still taken, and the write that follows them fails.
    {
        // One byte less than a buffer, so the very first flush cannot succeed. The limit ends with
        // this block and does not disturb the checks after it.
        FileSizeLimit limit(511);
        QVERIFY(limit.ok());
        MyStream s;
        QVERIFY(s.open(path));
        const QByteArray block(512, 'c');
        s.write(block.constData(), 512);
        QVERIFY(s.isOk());
        // This byte triggers the flush of the full buffer, and that is where the error appears.
        // Nothing counts as flushed, and the close reports the failure and keeps the earlier file.
        s.write("d", 1);
        QVERIFY(!s.isOk());
        QCOMPARE(s.flushedBytes(), 0u);
        QVERIFY(!s.close());
    }
    QCOMPARE(fileBytes(path), all);

    // A stream that is destroyed or discarded without a close leaves the earlier file.
    {
        // Even bytes that were flushed do not reach the target when the stream goes out of scope
        // without a close.
        MyStream s;
        QVERIFY(s.open(path));
        s.write("zzz", 3);
        s.flush();
    }
    QCOMPARE(fileBytes(path), all);
    MyStream d;
    QVERIFY(d.open(path));
    d.write("zzz", 3);
    // After a discard the close reports failure, so a caller cannot mistake a dropped file for a
    // saved one.
    d.discard();
    QVERIFY(!d.close());
    QCOMPARE(fileBytes(path), all);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("s.bin")});
}

void TestPdfReport::streamFaults()
{
    QTemporaryDir dir;
    MyStream s;
    QVERIFY(!s.open(dir.filePath(QStringLiteral("missing/x.pdf"))));
    QVERIFY(!s.isOk());
    // A failed stream still answers with the full count, so the return value of write says nothing
    // about the disk. Callers have to ask isOk or close.
    QCOMPARE(s.write("abc", 3), 3u);
    QVERIFY(!s.close());
    QVERIFY(!s.close());
    // A new successful open clears the failure.
    QVERIFY(s.open(dir.filePath(QStringLiteral("x.pdf"))));
    QVERIFY(s.isOk());
    QCOMPARE(s.write("abc", 3), 3u);
    QVERIFY(s.close());
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("x.pdf"))), QByteArray("abc"));

    // A short write fails the stream for good: later bytes are taken and dropped.
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    {
        // Four writes of 600 are 2400 bytes. The first 512 fit under the limit, but the second
        // piece would end at 1024 and is cut short, which fails the stream.
        FileSizeLimit limit(1000);
        QVERIFY(limit.ok());
        QVERIFY(s.open(path));
        const QByteArray block(600, 'q');
        for (int i = 0; i < 4; ++i)
            QCOMPARE(s.write(block.constData(), 600), 600u);
        QVERIFY(!s.isOk());
        // Bytes offered after the failure are accepted and dropped, and the close still answers
        // false. The file with abc from the earlier open stays as it was.
        QCOMPARE(s.write(block.constData(), 600), 600u);
        QVERIFY(!s.close());
    }
    QCOMPARE(fileBytes(path), QByteArray("abc"));
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("x.pdf")});
}

void TestPdfReport::missingFolder()
{
    ScriptedLogger source;
    fill(source, Plan{true, false, 2048, 10, {10}});
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    const QString folder = m_dir.filePath(QStringLiteral("missing"));
    // savePdf passes the failure on as a text for the user. It does not create the folder to make
    // the save work.
    QCOMPARE(snap->savePdf(folder + QStringLiteral("/a.pdf")), QStringLiteral("Ошибка при записи файла"));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestPdfReport::fullDisk()
{
    QTemporaryDir dir;
    const QByteArray earlier("%PDF-1.4 an earlier report\n");
    const QString path = earlierFile(dir, "full.pdf", earlier);
    QVERIFY(!path.isEmpty());
    ScriptedLogger source;
    fill(source, Plan{true, true, 8192, 1000, {1000, 1000}});
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    QString error;
    {
        // Less than this report needs, so the write breaks off part way. The error is kept in a
        // variable outside the block, and the comparisons run once the limit is lifted.
        FileSizeLimit limit(16384);
        QVERIFY(limit.ok());
        error = snap->savePdf(path);
    }
    QCOMPARE(error, QStringLiteral("Ошибка при записи файла"));
    QCOMPARE(fileBytes(path), earlier);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("full.pdf")});
    // The same snapshot saves whole once there is room.
    QCOMPARE(snap->savePdf(path), QString());
    // A valid file from the same snapshot shows that the failed attempt left nothing in it that
    // spoils the next one.
    QCOMPARE(pdffiles::qpdfCheck(path), QString());
}

void TestPdfReport::writerFailure()
{
    // The writer answers false (here: compression fails) while every byte reached the disk:
    // the earlier report stays.
    QTemporaryDir dir;
    const QByteArray earlier("%PDF-1.4 an earlier report\n");
    const QString path = earlierFile(dir, "w.pdf", earlier);
    QVERIFY(!path.isEmpty());
    ScriptedLogger source;
    fill(source, Plan{true, false, 2048, 10, {10}});
    // Built directly and not through create, so that the overriding compression is the one savePdf
    // uses.
    FailingCompression snap(&source);
    QCOMPARE(snap.savePdf(path), QStringLiteral("Ошибка при записи файла"));
    QCOMPARE(fileBytes(path), earlier);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("w.pdf")});
}

// The report needs no window system, so the runner starts a plain QCoreApplication. The moc output
// is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPdfReport)
#include "tst_pdfreport.moc"
