// The PDF report of a snapshot: the page plan, the page frame and header blocks, the result
// pages with their charts, the measurement tables, and the save into a file.

#include "documents/pdfreport.h"

#include "documents/mystream.h"
#include "documents/tabletdevice_data.h"
#include "foundation/bytes.h"
#include "foundation/core/wallclock.h"
#include "foundation/pdf/chart.h"
#include "foundation/pdf/digits.h"
#include "foundation/pdf/polyline.h"
#include "foundation/pdf/table.h"
#include "foundation/programinfo.h"
#include "foundation/settings.h"
#include "foundation/vt/datetimefields.h"
#include "foundation/vt/vt_dat1.h"
#include "foundation/vt/vt_humidity1.h"
#include "foundation/vt/vt_humidity4.h"
#include "foundation/vt/vt_temperature1.h"
#include "foundation/vt/vt_temperature4.h"
#include "foundation/vt/vtddmmccyyhhmm.h"
#include "foundation/vt/vtddmmccyyhhmmss.h"
#include "foundation/vt/vtddmmhhmm.h"
#include "foundation/vt/vtdec.h"
#include "foundation/vt/vtltext.h"

#include <QObject>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

const char *const kDateFormat = "dd.MM.yyyy HH:mm";
// The left edge of the blocks. The tables of blockTable are 5340 wide and so end at 5640, which
// leaves the same 300 free on the right of a page 5940 wide.
const int kLeft = 300;
const int kFooterY = 8140;
const int kPageNumberX = 5340;
const std::uint32_t kSaveBuffer = 10240;

// A caption pair, Russian first, in the report's language.
std::string caption(const char *russian, const char *english)
{
    return VTLText(QStringList{QString::fromUtf8(russian), QString::fromUtf8(english)})
        .toString(std::uint32_t(reportInEnglish != 0 ? 1 : 0));
}

std::string cp1251(const QString &text)
{
    return toCp1251String(text);
}

// VTDec takes 32 bits, so a negative number is passed as its two's complement pattern. A number
// outside the int range goes through std::to_string instead of being cut.
std::string wholeNumber(qint64 n)
{
    if (n >= INT32_MIN && n <= INT32_MAX)
        return VTDec().toString(std::uint32_t(std::int32_t(n)));
    return std::to_string(n);
}

// An invalid date gives an empty text, as QDateTime::toString does, so its cell stays blank.
std::string dateText(const QDateTime &t)
{
    return cp1251(t.toString(QLatin1String(kDateFormat)));
}

// A number with its formatter's unit right after it.
std::string withUnit(const MyPdf::VT_Double &format, double v)
{
    return format.toString(v) + format.suffixText;
}

std::string yesNo(bool yes)
{
    return yes ? caption("Да", "Yes") : caption("Нет", "No");
}

// A value times 10000, cut toward zero and saturated into int; a value that is not a number
// gives 0.
qint64 scaledValue(double v)
{
    const double s = std::trunc(v * 10000.0);
    if (std::isnan(s))
        return 0;
    if (s <= double(INT32_MIN))
        return INT32_MIN;
    if (s >= double(INT32_MAX))
        return INT32_MAX;
    return qint64(s);
}

// Any setting other than 1 gives black. The threshold lines then still differ from the curve by
// their dash value, 42 against 0.
PdfColour colour(PdfColour coloured)
{
    return Settings::instance().pdfColour == 1 ? coloured : PdfColour{0, 0, 0};
}

} // namespace

// Leading parts that are zero are left out, but once a larger part is printed every smaller one
// follows it. 3600 gives hours, minutes and seconds; 45 gives the seconds alone; 90061 gives 1
// day, 1 hour, 1 minute and 1 second. The sign is dropped, so -45 reads like 45.
std::string pdfDurationText(qint64 seconds)
{
    // The magnitude in unsigned 64 bits, so that the most negative count is representable.
    const quint64 a = seconds < 0 ? quint64(0) - quint64(seconds) : quint64(seconds);
    const quint64 days = a / 86400;
    const quint64 hours = (a / 3600) % 24;
    const quint64 minutes = (a / 60) % 60;
    const quint64 secs = a % 60;
    const auto two = [](quint64 v) { return VTDec(0, 1, 2).toString(std::uint32_t(v)); };
    std::string text;
    if (days != 0)
        text += std::to_string(days) + caption("д ", "d ");
    if (days != 0 || hours != 0)
        text += two(hours) + caption("ч ", "h ");
    if (days != 0 || hours != 0 || minutes != 0)
        text += two(minutes) + caption("м ", "m ");
    text += two(secs) + caption("с", "s");
    return text;
}

std::uint32_t secondsSince2000(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0xFFFFFFFFu;
    static const std::uint32_t before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    const std::uint32_t yy = std::uint8_t(d.year() - 2000);
    const int month = d.month();
    // (yy + 3) / 4 counts the leap years before this one: 0 for 2000, 1 for 2001 to 2004, 2 for
    // 2005. The year's own leap day is added below, from March on. For 1 March 2004 this line
    // gives 1460 + 1 + 59 + 1 - 1 = 1520, and the leap day makes it 1521.
    std::uint32_t days = yy * 365 + (yy + 3) / 4 + before[month - 1] + std::uint32_t(d.day()) - 1;
    if (yy % 4 == 0 && month > 2)
        days += 1;
    return days * 86400u + std::uint32_t(t.hour()) * 3600u + std::uint32_t(t.minute()) * 60u
           + std::uint32_t(t.second());
}

// In pdfChart the first colour is the high threshold's, the second the humidity curve's, the third
// the temperature curve's and the fourth the low threshold's.
PdfColour pdfCurveColour1() { return colour({50, 0, 0}); }
PdfColour pdfCurveColour2() { return colour({0, 0, 100}); }
PdfColour pdfCurveColour3() { return colour({100, 50, 0}); }
PdfColour pdfCurveColour4() { return colour({0, 0, 50}); }

PdfTableLayout PdfTableLayout::forCharts(int chartCount)
{
    PdfTableLayout l;
    l.twoValues = chartCount >= 2;
    // The width must follow the columns of setUpTable: 980 for number and date, then 2 * 383 for
    // two values (1746) or 317 for one (1297). limitX is the last x of a group that may still be
    // followed by another on the same page.
    l.groupWidth = l.twoValues ? 1746 : 1297;
    l.limitX = l.twoValues ? 3841 : 4290;
    return l;
}

int PdfTableLayout::rowsPerGroup() const
{
    // The header row, then data rows while the group's y is at most the limit.
    const int rowHeight = fontSize + 2 * cellPadding;
    const int firstRow = top + rowHeight;
    // Must agree with pdfTableHeader, which lets a row start as long as table.y is at most
    // rowLimit. The division counts the further row steps that fit below the first data row; the 1
    // is that first row.
    return (rowLimit - firstRow) / rowHeight + 1;
}

int PdfTableLayout::groupsPerPage() const
{
    // Walks the same x positions as pdfTableHeader: each group starting at or before limitX is
    // followed by one more. A change to the step or the comparison there has to be made here too,
    // or the planned page count goes wrong.
    int groups = 1;
    for (int x = firstX; x <= limitX; x += groupWidth + gap)
        ++groups;
    return groups;
}

qint64 PdfTableLayout::pages(qint64 rows) const
{
    // A log without rows to print still takes a page, because pdfTablePages draws its frame before
    // it looks at the charts.
    if (rows <= 0)
        return 1;
    const qint64 perPage = rowsPerPage();
    // Rounds up: with 100 rows to a page, 100 rows give 199 / 100 = 1 page and 101 rows give 200 /
    // 100 = 2.
    return (rows + perPage - 1) / perPage;
}

// ---- page plan and frame ----

qint64 TabletDevice_Data::pdfTableRows() const
{
    const QVector<ChartData> &c = m_fields.charts;
    // A row prints both channels side by side, so the shorter one sets the count; pdfTablePages
    // relies on this when it indexes both value lists with the same row number.
    if (c.size() >= 2)
        return std::min(c.at(0).values.size(), c.at(1).values.size());
    if (c.size() == 1)
        return c.at(0).values.size();
    return 0;
}

// A mission started upon alarm logs its alarm sample before the counter counts one.
bool TabletDevice_Data::hasLoggedSamples() const
{
    return m_fields.missionSampleCount > 0 || m_fields.logSampleCount > 0;
}

int TabletDevice_Data::pdfPlannedPages() const
{
    // Counted from what the drawing draws, so that "k / N" always ends on N / N.
    qint64 pages = (m_fields.hasTemperature ? 1 : 0) + (m_fields.hasHumidity ? 1 : 0);
    if (hasLoggedSamples())
        pages += PdfTableLayout::forCharts(m_fields.charts.size()).pages(pdfTableRows());
    if (pages == 0)
        pages = 1; // the summary page
    return int(std::min<qint64>(pages, INT32_MAX));
}

void TabletDevice_Data::render()
{
    // The page total is fixed before the first page is drawn, since every page prints it. The
    // conditions below must therefore stay the same as those in pdfPlannedPages.
    pageNumber = 0;
    pageCount = pdfPlannedPages();
    if (m_fields.hasTemperature)
        pdfResultPage(true);
    if (m_fields.hasHumidity)
        pdfResultPage(false);
    if (hasLoggedSamples())
        pdfTablePages();
    // pageNumber is raised by pdfPageFrame alone, so 0 here means that none of the branches above
    // drew a page.
    if (pageNumber == 0) {
        // No channel and no samples: one page with the head of the report.
        pdfPageFrame();
        textLine(kLeft, kFooterY, pdfProgramLine());
        int y = pdfTitle(300);
        y = pdfDeviceBlock(y);
        pdfMissionBlock(y);
    }
}

void TabletDevice_Data::pdfPageFrame()
{
    // Set anew for each page, because pdfTableFrame leaves the smaller table sizes behind.
    fontSize = 100;
    cellPadding = 30;
    newPage(5940, 8410);
    setStrokeColor(0, 0, 0);
    setFillColor(0, 0, 0);
    putInt(4);
    put(" w\n");
    // Raised before the text is written, so the first page reads 1 and not 0.
    pageNumber += 1;
    textLine(kPageNumberX, kFooterY, wholeNumber(pageNumber) + caption(" / ", " / ") + wholeNumber(pageCount));
}

std::string TabletDevice_Data::pdfProgramLine() const
{
    return std::string(programinfo::name) + caption(" v", " v") + programinfo::version
           + caption(" [Дата сборки:", " [Build:") + programinfo::buildDate + caption("] ", "]");
}

std::string TabletDevice_Data::pdfTitleText() const
{
    std::string text = caption("Отчёт с регистратора", "Report from registrator");
    text += cp1251(QStringLiteral(" %1 [%2] ").arg(m_fields.modelName, romString()));
    text += caption("Файл создан:", "File created:") + " ";
    if (documentDate.isValid())
        text += VTDDMMCCYYhhmm().toString(secondsSince2000(documentDate));
    else
        text += caption(" --", " --");
    return text;
}

int TabletDevice_Data::pdfTitle(int y)
{
    bold = true;
    textLine(kLeft, y, pdfTitleText());
    bold = false;
    return y + 200;
}

namespace {

void boldCaption(DynamicPdf::Document &d, int y, const std::string &text)
{
    d.bold = true;
    d.textLine(kLeft, y, text);
    d.bold = false;
}

int tableBottom(const DynamicPdf::Table &t)
{
    // t.y is wider than int. The 1000 kept free below INT32_MAX lets callers add their spacing, at
    // most a few hundred, without overflow.
    return int(std::clamp<std::int64_t>(t.y, INT32_MIN, INT32_MAX - 1000));
}

// A table of equal columns (after the given explicit edges) begun at (left margin, y).
DynamicPdf::Table blockTable(DynamicPdf::Document *d, int y, std::uint32_t columns, int columnWidth,
                             std::vector<int> edges = {})
{
    DynamicPdf::Table t;
    t.document = d;
    // The count has to be read before the edges are moved out on the next line; afterwards the
    // vector could be empty. The columns argument includes these explicit ones.
    t.explicitColumns = std::uint32_t(edges.size());
    t.edges = std::move(edges);
    t.columns = columns;
    t.columnWidth = columnWidth;
    t.begin(kLeft, y);
    return t;
}

// One row: the cells in column order, then the end of the row.
void tableRow(DynamicPdf::Table &t, std::initializer_list<std::string> cells)
{
    std::uint32_t column = 0;
    for (const std::string &cell : cells)
        t.cell(column++, cell);
    t.endRow();
}

} // namespace

// Takes the y of its heading and returns the y where the next block begins, so that blocks chain
// in render and pdfResultPage and a taller table pushes down what follows it.
int TabletDevice_Data::pdfDeviceBlock(int y)
{
    boldCaption(*this, y, caption("Информация по регистратору", "Registrator description"));
    DynamicPdf::Table t = blockTable(this, y + 130, 2, 2670);
    tableRow(t, {caption("Тип регистратора:", "Registrator type:"), cp1251(m_fields.modelName)});
    tableRow(t, {caption("Серийный номер:", "Serial number:"), cp1251(romString())});
    tableRow(t, {caption("Общее количество измерений:", "Total measurement count:"), wholeNumber(m_fields.totalSampleCount)});
    t.end();
    return tableBottom(t) + 100;
}

int TabletDevice_Data::pdfMissionBlock(int y)
{
    const Fields &f = m_fields;
    const qint64 n = f.logSampleCount;
    // The time from the first sample to the last: n samples have n - 1 intervals between them. 10
    // samples at 60 seconds give 540 seconds; one sample or none gives 0. The product is taken in
    // 64 bits.
    const qint64 d = n > 0 ? (n - 1) * qint64(f.interval) : 0;

    boldCaption(*this, y, caption("Состояние миссии", "Mission status"));
    DynamicPdf::Table t = blockTable(this, y + 130, 4, 1335);
    const auto row = [&t](const std::string &a, const std::string &b, const std::string &c, const std::string &e) {
        tableRow(t, {a, b, c, e});
    };

    // A running mission counts as waiting until something is logged. This picks the state text and
    // also the start shown below: the measured start once there are samples or the mission has
    // stopped, a planned one before that.
    const bool waiting = f.missionRunning && !hasLoggedSamples();
    const std::string state = !f.missionRunning ? caption("Остановлена", "Stop")
                              : waiting          ? caption("Ожидание", "Wait")
                                                 : caption("Выполняется", "Run");
    std::string start;
    if (!waiting) {
        start = dateText(f.measurementStart);
    } else {
        // Waiting for its first sample: a start already passed is delayed by the start delay.
        QDateTime t0 = f.missionStart;
        if (t0 < f.deviceTime)
            t0 = t0.addSecs(f.startDelay);
        start = dateText(t0);
    }

    row(caption("Состояние миссия:", "Mission status:"), state, caption("Интервал измерений:", "Interval:"),
        pdfDurationText(f.interval));
    row(caption("Режим измерений:", "Measurement mode:"),
        f.rollover ? caption("Циклический", "Cycle") : caption("Однократный", "No cycle"),
        caption("Длительность измерений:", "Duration time:"), pdfDurationText(d));
    row(caption("Количество измерений:", "Measurement count:"),
        wholeNumber(n) + caption(" из ", " of ") + wholeNumber(f.capacity), caption("Начало изммерений:", "Start time:"),
        start);
    row(caption("Переполнение:", "Overflow:"), yesNo(f.overflow), caption("Конец измерений:", "Finish time:"),
        dateText(f.measurementEnd));
    // Range with one decimal, resolution with four, each followed by its unit.
    const auto rangeRow = [&row](const std::string &rangeCaption, const std::string &resolutionCaption,
                                 const Range &range, const MyPdf::VT_Double &one, const MyPdf::VT_Double &four) {
        row(rangeCaption, one.toString(range.min) + caption(" / ", " / ") + withUnit(one, range.max), resolutionCaption,
            withUnit(four, range.resolution));
    };
    if (f.hasTemperature)
        rangeRow(caption("Диапазон температуры:", "Temperature range:"),
                 caption("Точность температуры:", "Temperature accuracy:"), f.temperatureRange,
                 MyPdf::VT_Temperature1(), MyPdf::VT_Temperature4());
    if (f.hasHumidity)
        rangeRow(caption("Диапазон влажности:", "Humidity range:"), caption("Точность влажности:", "Humidity accuracy:"),
                 f.humidityRange, MyPdf::VT_Humidity1(), MyPdf::VT_Humidity4());

    // A caption and its value share one framed box: rules at the outer edges and between
    // the two pairs only.
    const int bottom = tableBottom(t);
    // Edges 0, 2 and 4 of the four 1335 columns lie at 0, 2670 and 5340 from the margin. Unlike
    // the other tables here, this one gets no t.end() call; its vertical rules are these three.
    for (std::uint32_t c : {0u, 2u, 4u}) {
        const std::int64_t x = kLeft + t.edge(c);
        rule(x, t.top, x, bottom);
    }

    beginText(kLeft, bottom + 30);
    writeText(caption("Комментарий:", "Comment:"));
    writeText(" ");
    writeText(cp1251(f.comment));
    endText();
    return bottom + 230;
}

// ---- result pages and charts ----

void TabletDevice_Data::pdfResultPage(bool temperature)
{
    const Fields &f = m_fields;
    pdfPageFrame();
    textLine(kLeft, kFooterY, pdfProgramLine());
    int y = pdfTitle(300);
    y = pdfDeviceBlock(y);
    y = pdfMissionBlock(y);

    const MyPdf::VT_Temperature4 temperatureFormat;
    const MyPdf::VT_Humidity4 humidityFormat;
    const MyPdf::VT_Double &format = temperature ? static_cast<const MyPdf::VT_Double &>(temperatureFormat)
                                                 : static_cast<const MyPdf::VT_Double &>(humidityFormat);
    const Range &range = temperature ? f.temperatureRange : f.humidityRange;
    const Alarms alarms = temperature ? f.temperatureAlarms : f.humidityAlarms;
    // Charts stand in channel order, temperature first, so humidity is at 1 when there is a
    // temperature channel and at 0 when it is alone.
    const int index = temperature ? 0 : (f.hasTemperature ? 1 : 0);
    const int kind = temperature ? ChannelTemperature : ChannelHumidity;
    const ChartData *chart = nullptr;
    // The kind is compared as well as the index, so a chart of the other channel is never printed
    // under this heading. With no match the page keeps its blocks and the threshold rows, without
    // results or curve.
    if (hasCharts() && index < f.charts.size() && f.charts.at(index).kind == kind)
        chart = &f.charts.at(index);

    boldCaption(*this, y,
                temperature ? caption("Результаты измерений температуры", "Temperature measurement result")
                            : caption("Результаты измерений влажности", "Humidity measurement result"));

    // A caption column of 2670, then the low and high columns.
    DynamicPdf::Table t = blockTable(this, y + 130, 3, 1335, {2670});
    const auto row = [&t](const std::string &a, const std::string &b, const std::string &c) { tableRow(t, {a, b, c}); };
    row(std::string(), caption("Нижний порог", "Down"), caption("Верхний порог", "Up"));
    row(caption("Аварийный порог:", "Alarm limit:"), withUnit(format, range.thresholdValue(alarms.low)),
        withUnit(format, range.thresholdValue(alarms.high)));

    if (chart) {
        const ChartData &c = *chart;
        const bool hasValues = !c.values.isEmpty();
        // Built cell by cell and not with the row helper: a chart without values has no peak, and
        // its two value cells are left unwritten while the row is still ended.
        t.cell(0, caption("Предельное зафиксированное значение:", "Measured peak:"));
        if (hasValues) {
            t.cell(1, withUnit(format, c.min));
            t.cell(2, withUnit(format, c.max));
        }
        t.endRow();
        row(caption("Нарушение порога:", "Alarm:"), yesNo(c.lowEpisodes != 0), yesNo(c.highEpisodes != 0));
        // Each sample beyond a threshold counts for a whole interval, so a run of 3 samples at 600
        // seconds lasts 1800 seconds. The mission's duration above counts the gaps between samples
        // instead.
        const qint64 step = f.interval;
        row(caption("Максимальная длительность нарушения:", "Alarm max time:"),
            pdfDurationText(qint64(c.longestLowRun) * step), pdfDurationText(qint64(c.longestHighRun) * step));
        const double pLow = ChartData::sharePercent(c.totalLow, f.logSampleCount);
        const double pHigh = ChartData::sharePercent(c.totalHigh, f.logSampleCount);
        // Only %1 is a placeholder; the percent sign before the bracket stays in the text.
        const auto share = [](double p) { return cp1251(QStringLiteral(" (%1%)").arg(p, 0, 'f', 1)); };
        row(caption("Общая длительность нарушений:", "Alarm total time:"),
            pdfDurationText(qint64(c.totalLow) * step) + share(pLow),
            pdfDurationText(qint64(c.totalHigh) * step) + share(pHigh));
        // y moves below the table here, and both the average line and the chart's top are placed
        // from it. The chart starts 200 lower, which leaves room for the average.
        y = tableBottom(t) + 30;
        if (hasValues) {
            beginText(kLeft, y);
            writeText(temperature ? caption("Средняя температура:", "Average temperature:")
                                  : caption("Средняя влажность:", "Average humidity:"));
            writeText(" ");
            writeText(withUnit(format, c.average));
            endText();
        }
    }
    t.end();
    if (chart && !chart->values.isEmpty())
        pdfChart(y + 200, chart);
}

// Draws the axes first, then the curve and the two threshold lines over them. Times are seconds
// since 2000 and values are multiplied by 10000, for the axes and the lines alike, so both must go
// through the same conversions.
int TabletDevice_Data::pdfChart(int top, const ChartData *chart)
{
    const Fields &f = m_fields;
    // Worked in 64 bits and brought into what the axes hold, so that no stored start, end,
    // interval or value can overflow; every point is kept inside the axes' ranges.
    const qint64 t0 = secondsSince2000(f.measurementStart);
    const qint64 t1 = secondsSince2000(f.measurementEnd);
    // The stored end may lie before the start, and an invalid date comes as 0xFFFFFFFF; sorting
    // the two keeps the span from turning negative.
    const qint64 tLow = std::min(t0, t1), tHigh = std::max(t0, t1);
    const qint64 dt = tHigh - tLow;
    // A margin of 1/32 of the span on each side, at least 1 so that a single moment still has a
    // width. For a day of 86400 seconds it is 2700, and the axis spans 91800; for equal start and
    // end it spans 2.
    const qint64 padX = std::max<qint64>(dt / 32, 1);
    const qint64 timeMin = std::clamp<qint64>(tLow - padX, 0, 0xFFFFFFFFLL);
    const qint64 timeSpan = std::clamp<qint64>(tHigh + padX - timeMin, 1, INT32_MAX);

    qint64 lo = scaledValue(chart->axisMin());
    qint64 hi = scaledValue(chart->axisMax());
    if (hi < lo)
        std::swap(lo, hi);
    const qint64 span = hi - lo;
    // The same margin for the values: an axis from 20 to 30 is 200000 to 300000 here, gets 3125 on
    // each side and spans 106250. A flat line, with span 0, gets 1 on each side.
    const qint64 padY = std::max<qint64>(span / 32, 1);
    const qint64 valueMin = std::clamp<qint64>(lo - padY, INT32_MIN, INT32_MAX);
    const qint64 valueSpan = std::clamp<qint64>(hi + padY - valueMin, 1, INT32_MAX);

    const bool humidity = chart->kind == ChannelHumidity;
    const PdfColour curveColour = humidity ? pdfCurveColour2() : pdfCurveColour3();

    DynamicPdf::Chart c;
    c.document = this;
    c.x = kLeft;
    c.y = top;
    c.width = 5340;
    // The chart's box always ends at 8110, just above the footer at 8140, and takes whatever
    // height the blocks above leave. The plot area lies 6 inside the box on all four sides: 306 to
    // 5634 across, top + 6 to 8104 down.
    c.height = 8110 - top;
    c.plotLeft = 306;
    c.plotTop = top + 6;
    c.plotRight = 5634;
    c.plotBottom = 8104;
    const VTDDMMhhmm timeType;
    const MyPdf::VT_Dat1 valueType;
    DynamicPdf::Axis *timeAxis = c.addAxis(700, &timeType, std::string(), false);
    DynamicPdf::Axis *valueAxis =
        c.addAxis(500, &valueType,
                  humidity ? caption("Влажность [%]", "Humidity [%]") : caption("Температура [°C]", "Temperature [°C]"),
                  true);
    timeAxis->minimum = int(std::uint32_t(timeMin));
    timeAxis->setSpan(int(timeSpan));
    valueAxis->minimum = int(valueMin);
    valueAxis->setSpan(int(valueSpan));
    c.draw();

    // Limits a point to the axis range, so a sample or threshold outside it is drawn on the border
    // of the plot and not beyond it.
    const auto point = [&](DynamicPdf::Polyline &line, qint64 x, qint64 y) {
        line.point(double(std::clamp(x, timeMin, timeMin + timeSpan)),
                   double(std::clamp(y, valueMin, valueMin + valueSpan)));
    };
    const auto makeLine = [&](PdfColour colour, std::uint32_t dash) {
        DynamicPdf::Polyline line;
        line.chart = &c;
        line.red = std::uint8_t(colour.red);
        line.green = std::uint8_t(colour.green);
        line.blue = std::uint8_t(colour.blue);
        line.width = 10;
        line.dash = dash;
        line.xAxis = timeAxis;
        line.yAxis = valueAxis;
        return line;
    };

    DynamicPdf::Polyline curve = makeLine(curveColour, 0);
    const qint64 step = f.interval;
    for (int i = 0; i < chart->values.size(); ++i) {
        const double v = chart->values.at(i);
        if (!std::isfinite(v))
            continue; // a value that is no number has no place on the chart
        // The time comes from the index, so values skipped above do not shift the later ones: with
        // a step of 600, index 3 is at t0 + 1800 either way.
        point(curve, t0 + qint64(i) * step, scaledValue(v));
    }
    curve.end();

    // A threshold is a level line of two points, from the measurement start to its end; the
    // margins at the sides stay free of it.
    DynamicPdf::Polyline low = makeLine(pdfCurveColour4(), 42);
    point(low, t0, scaledValue(chart->lowThreshold));
    point(low, t1, scaledValue(chart->lowThreshold));
    low.end();
    DynamicPdf::Polyline high = makeLine(pdfCurveColour1(), 42);
    point(high, t0, scaledValue(chart->highThreshold));
    point(high, t1, scaledValue(chart->highThreshold));
    high.end();

    // The lines hold pointers to the chart and to its axes, so all three are ended before the axes
    // are cleared.
    c.clearAxes();
    return 8110;
}

// ---- measurement tables ----

namespace {

// The cells of a measurement row, the same texts as the row number's, the date's and the
// value's formatters give, printed in place: a long log has a hundred thousand rows.
class RowCells
{
public:
    // Returns a reference to a member that the next call overwrites, so it must be used or copied
    // before then. Number, date and value have a string each, so one of each can be held at once,
    // and their storage is reused from row to row.
    const std::string &number(qint64 n)
    {
        if (n < 0 || n > INT32_MAX)
            return m_number = wholeNumber(n);
        char text[24];
        m_number.assign(text, DynamicPdf::appendDigits(text, std::uint64_t(n)));
        return m_number;
    }

    // "DD.MM.20YY hh:mm:ss".
    const std::string &date(std::uint32_t t)
    {
        // Past this limit the fields are not worked out here; the formatter decides what such a
        // time looks like.
        if (t > kVtDateTimeLimit)
            return m_date = m_dateFormat.toString(t);
        const DateTimeFields f = dateFromSeconds(t);
        // The text is 19 characters long whatever the fields hold, since each of them is cut to
        // two digits; no terminating zero is written.
        char text[20];
        char *end = text;
        const auto two = [&end](unsigned v, char after) {
            *end++ = char('0' + v / 10 % 10);
            *end++ = char('0' + v % 10);
            if (after)
                *end++ = after;
        };
        two(f.day, '.');
        two(f.month, '.');
        *end++ = '2';
        *end++ = '0';
        two(f.year, ' ');
        two(f.hour, ':');
        two(f.minute, ':');
        two(f.second, 0);
        m_date.assign(text, end);
        return m_date;
    }

    // Four decimals of the value, rounded as the value formatter rounds.
    const std::string &value(double v)
    {
        const std::int32_t k = roundToInt(v * 10000.0);
        // Negated as unsigned, so that INT32_MIN, which has no positive int, keeps its magnitude.
        const std::uint32_t magnitude = k < 0 ? std::uint32_t(0) - std::uint32_t(k) : std::uint32_t(k);
        char text[24];
        char *end = text;
        // The sign is written apart from the digits because the whole part alone would lose it:
        // -0.5 gives k = -5000, whole part 0 and remainder 5000, printed as -0.5000. The padding
        // to four digits matters as well: 21.05 has the remainder 500 and must read 21.0500.
        if (k < 0)
            *end++ = '-';
        end = DynamicPdf::appendDigits(end, magnitude / 10000);
        *end++ = '.';
        end = DynamicPdf::appendPadded(end, magnitude % 10000, 4);
        m_value.assign(text, end);
        return m_value;
    }

private:
    const VTDDMMCCYYhhmmss m_dateFormat;
    std::string m_number;
    std::string m_date;
    std::string m_value;
};

void setUpTable(DynamicPdf::Table &table, DynamicPdf::Document *document, const PdfTableLayout &layout)
{
    table.document = document;
    // The first two edges end the number column at 300 and the date column at 980, measured from
    // the group's left side; the value columns after them share one width. The sums are the
    // groupWidth values of PdfTableLayout::forCharts.
    table.explicitColumns = 2;
    table.edges = {300, 980};
    table.columns = layout.twoValues ? 4 : 3;
    table.columnWidth = layout.twoValues ? 383 : 317;
}

} // namespace

void TabletDevice_Data::pdfTableFrame()
{
    pdfPageFrame();
    // The footer is written while the page frame's font size still holds. The table sizes are set
    // only after it, and after pdfPageFrame, which would reset them.
    textLine(kLeft, kFooterY, pdfTitleText());
    fontSize = PdfTableLayout::fontSize;
    cellPadding = PdfTableLayout::cellPadding;
}

void TabletDevice_Data::pdfTableHeaderRow(DynamicPdf::Table &table)
{
    const QVector<ChartData> &c = m_fields.charts;
    const std::string celsius = cp1251(QStringLiteral("°C"));
    const std::string percent = "%";
    table.cell(0, cp1251(QStringLiteral("№")));
    table.cell(1, caption("Дата и время", "Date and time"));
    if (c.size() >= 2) {
        table.cell(2, celsius);
        table.cell(3, percent);
    } else {
        // With a single chart its kind decides the unit. With two, the first value column is
        // Celsius and the second percent, the order in which pdfTablePages prints the charts.
        table.cell(2, !c.isEmpty() && c.at(0).kind == ChannelTemperature ? celsius : percent);
    }
    table.endRow();
}

void TabletDevice_Data::pdfTablePages()
{
    const Fields &f = m_fields;
    // The frame comes before the test for charts, so that logged samples without any chart still
    // produce the one page that pdfPlannedPages counted for them.
    pdfTableFrame();
    std::uint32_t t = secondsSince2000(f.measurementStart);
    if (f.charts.isEmpty())
        return;
    const PdfTableLayout layout = PdfTableLayout::forCharts(f.charts.size());
    DynamicPdf::Table table;
    setUpTable(table, this, layout);
    table.begin(PdfTableLayout::firstX, PdfTableLayout::top);
    pdfTableHeaderRow(table);

    const qint64 rows = pdfTableRows();
    RowCells cells;
    const QVector<double> &first = f.charts.at(0).values;
    const QVector<double> *second = layout.twoValues ? &f.charts.at(1).values : nullptr;
    for (qint64 i = 1; i <= rows; ++i) {
        // Called before each row and not after it, so a last row that exactly fills a page does
        // not open an empty one; PdfTableLayout::pages counts on that.
        pdfTableHeader(table);
        table.cell(0, cells.number(i));
        table.cell(1, cells.date(t));
        table.cell(2, cells.value(first.at(int(i - 1))));
        if (second)
            table.cell(3, cells.value(second->at(int(i - 1))));
        table.endRow();
        // Times are not stored per sample: row i is at the measurement start plus i - 1 intervals.
        t += std::uint32_t(f.interval);
    }
    table.end();
}

void TabletDevice_Data::pdfTableHeader(DynamicPdf::Table &table)
{
    // table.y is where the next row would start. At the limit itself a row is still placed, which
    // rowsPerGroup counts in the same way.
    if (table.y <= PdfTableLayout::rowLimit)
        return;
    // The full group is finished first, while its own page is still the current one and table.x
    // and table.y still describe it.
    table.end();
    const PdfTableLayout layout = PdfTableLayout::forCharts(m_fields.charts.size());
    // Room to the right: the next group starts at the top of the same page, one group width and
    // one gap further on. Otherwise a new page begins at the first x. Either way the column
    // headings are repeated.
    if (table.x <= layout.limitX) {
        table.begin(table.x + layout.groupWidth + PdfTableLayout::gap, PdfTableLayout::top);
    } else {
        pdfTableFrame();
        table.begin(PdfTableLayout::firstX, PdfTableLayout::top);
    }
    pdfTableHeaderRow(table);
}

// ---- the file ----

QString TabletDevice_Data::savePdf(const QString &path)
{
    // Set before anything is written, because the title on the result pages and the footer of the
    // table pages print it as the creation time.
    documentDate = vl::localNow();
    const QString failure = QObject::tr("Ошибка при записи файла");
    MyStream out;
    if (!out.open(path))
        return failure;
    // The writer answers false on memory, compression or a refused byte: its bytes are then
    // no document and must not replace an earlier report.
    if (!save(&out, kSaveBuffer)) {
        out.discard();
        return failure;
    }
    // MyStream::write takes every byte even after the disk has refused one, so save does not
    // notice a failed write; it comes out here, where close flushes the rest, commits and gives
    // the verdict. Success is reported as an empty string.
    if (!out.close())
        return failure;
    return QString();
}
