/*
 * Checks the drawing of tables, axes, charts and lines by what it leaves in the PDF. Most drawing
 * tests hand a lambda to pageContent, which runs it inside a real save and returns the page's
 * inflated operators, so whole strings can be compared; others read the results straight from a
 * table, chart or axis. Coordinates are tenths of a point with y growing downwards, and the
 * operators carry y negated. The order of calls matters: addAxis takes room from the plot area,
 * setSpan then chooses the steps, and values a test wants to force are assigned after it. The last
 * test renders a page with outside tools and probes pixels.
 */
#include "pdftesttools.h"

#include "foundation/bytes.h"
#include "foundation/pdf/axis.h"
#include "foundation/pdf/chart.h"
#include "foundation/pdf/font/vlsansfont.h"
#include "foundation/pdf/polyline.h"
#include "foundation/pdf/table.h"
#include "foundation/vt/vt.h"
#include "foundation/vt/vtdec.h"
#include "foundation/vt/vtsteps.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace DynamicPdf;

namespace {

// A value type with a chosen step table; labels are plain decimals.
class StepVT : public VT
{
public:
    // Keeps the pointer, not a copy, so the table must outlive the object.
    StepVT(const uint32_t *table, bool isSigned) : table(table), signedValues(isSigned) {}
    std::string toString(uint32_t value) const override
    {
        // The raw 32 bits are read as the axis would read them: 4294967295 is labelled -1 when
        // signed and 4294967295 when not.
        return signedValues ? std::to_string(int32_t(value)) : std::to_string(value);
    }
    const uint32_t *steps() const override { return table; }
    bool isSigned() const override { return signedValues; }

private:
    const uint32_t *table;
    bool signedValues;
};

// A lone zero is a table with no step to choose, which leaves the axis to find a step by itself.
const uint32_t emptySteps[1] = {0};

// Must run before the first page is saved. With no other font added it takes object numbers 4 to
// 7, so the first page becomes object 8, the number pageContent asks for.
void addSans(Document &doc)
{
    doc.addTrueTypeFont("VLSans", VLSans::program, VLSans::programLength, VLSans::programRawLength,
                        VLSans::widths, VLSans::unicodes, 256);
}

// Saves a one-page document drawn by draw and answers the page's content.
QByteArray pageContent(const std::function<void(DrawnDocument &)> &draw)
{
    DrawnDocument doc;
    addSans(doc);
    // The references captured here and in the callers' lambdas stay valid because save runs the
    // drawing before pageContent returns.
    doc.draw = [&draw](DrawnDocument &d) {
        d.font = d.fontAt(0);
        d.fontSize = 100;
        d.newPage(5940, 8410);
        draw(d);
    };
    MemorySink sink;
    // A failed save gives an empty array, the same as a page on which nothing was drawn.
    if (!doc.save(&sink, 10240))
        return QByteArray();
    PdfFile pdf(sink.bytes);
    QByteArray all;
    // A page's content may be split over several streams, so they are joined in the order the page
    // lists them.
    for (const quint32 c : pdf.contents(8))
        all += pdf.inflatedStream(c);
    // Cuts the scaling line that opens the page, so that expected strings begin with the test's
    // own operators.
    return all.mid(int(qstrlen("0.1 0 0 0.1 0 0 cm\n")));
}

// An axis on a chart whose plot area gives it the extent asked for.
struct AxisFixture
{
    Chart chart;
    Axis *axis;
    AxisFixture(const VT *vt, int extent, bool vertical = false)
    {
        // With the chart's corner at 0 and the plot starting at 100, there is already more than
        // the 56 units an axis with labels asks for, so addAxis leaves the extent as given. The
        // axis itself takes a size of 0 for the same reason.
        chart.x = 0;
        chart.y = 0;
        chart.plotLeft = 100;
        chart.plotTop = 100;
        chart.plotRight = 100 + extent;
        chart.plotBottom = 100 + extent;
        axis = chart.addAxis(0, vt, "", vertical);
    }
};

// A line on two axes spanning 10 units over a 1000 by 1000 plot area at (100, 100).
struct LineFixture
{
    Chart chart;
    Polyline line;
    // With length 1000 over a span of 10, one value step is 100 units: the point (1, 2) lands at x
    // = 100 + 100 = 200 and y = 1101 - 200 = 901. The line points at the chart beside it, so a
    // copied fixture would still draw on the first one's chart.
    LineFixture(DrawnDocument &d, const VT *vt)
    {
        chart.document = &d;
        chart.plotLeft = 100;
        chart.plotTop = 100;
        chart.plotRight = 1101;
        chart.plotBottom = 1101;
        Axis *x = chart.addAxis(0, vt, "", false);
        Axis *y = chart.addAxis(0, vt, "", true);
        x->setSpan(10);
        y->setSpan(10);
        // Set after setSpan, so that the scale is a round 100 units per value whatever the plot
        // area gave.
        x->length = 1000;
        y->length = 1000;
        line.chart = &chart;
        line.xAxis = x;
        line.yAxis = y;
    }
};

} // namespace

class TestPdfCharts : public QObject
{
    Q_OBJECT

private slots:
    void columnEdges();
    void tableOperators();
    void cellHeights();
    void colours();
    void stepChoice_data();
    void stepChoice();
    void stepChoiceOverAllSpans_data();
    void stepChoiceOverAllSpans();
    void roundUpToStep_data();
    void roundUpToStep();
    void positionRounding();
    void axisWithoutValueType();
    void labelsAndGrid();
    void axisNarrowsPlotArea();
    void polylineOperators();
    void nonFinitePointsAreSkipped();
    void hugeSpanDrawsBoundedAxis();
    void pathShapes();
    void pageWithTableAndChart();
};

// Edges are measured from the table's left side. The first two columns end where the list says,
// and later ones add columnWidth to the last listed edge: 980 + 383 = 1363, then 1746. Without a
// list the width alone counts, 2 * 2670 = 5340.
void TestPdfCharts::columnEdges()
{
    Table t;
    t.explicitColumns = 2;
    t.columns = 4;
    t.columnWidth = 383;
    t.edges = {300, 980};
    QList<qint64> edges;
    for (std::uint32_t c = 0; c <= t.columns; ++c)
        edges << t.edge(c);
    QCOMPARE(edges, (QList<qint64>{0, 300, 980, 1363, 1746}));

    Table plain;
    plain.columns = 2;
    plain.columnWidth = 2670;
    QCOMPARE(plain.edge(2), qint64(5340));
}

// The row is as high as its tallest cell: two lines of 100 plus a padding of 20 above and below
// make 240, so its rule lies at 400 + 240 = 640. The first baseline is at 400 + 20 + 100 = 520.
// The column rules come after the bottom rule, since the height is known only when the row ends.
void TestPdfCharts::tableOperators()
{
    const QByteArray content = pageContent([](DrawnDocument &d) {
        d.cellPadding = 20;
        Table t;
        t.document = &d;
        t.columns = 2;
        t.columnWidth = 2670;
        t.begin(300, 400);
        t.cell(0, "A");
        t.cell(1, "B\nC");
        t.endRow();
        t.end();
    });
    QCOMPARE(content, QByteArray("300 -400 m 5640 -400 l S\n"
                                 "BT\n/F0 100 Tf\n100 TL\n1 0 0 1 320 -520 Tm\n(A) Tj\nET\n"
                                 "BT\n/F0 100 Tf\n100 TL\n1 0 0 1 2990 -520 Tm\n(B) Tj T*\n(C) Tj\nET\n"
                                 "300 -640 m 5640 -640 l S\n"
                                 "300 -400 m 300 -640 l S\n"
                                 "2970 -400 m 2970 -640 l S\n"
                                 "5640 -400 m 5640 -640 l S\n"));
}

// Cells may come in any column order, and the row keeps the greatest height seen: "one\ntwo" needs
// 2 * 90 + 30 = 210, and the later one-line cell does not lower it. An empty cell still needs its
// padding of 30. Ending a row without cells leaves y where it is, so no empty band appears.
void TestPdfCharts::cellHeights()
{
    pageContent([](DrawnDocument &d) {
        d.fontSize = 90;
        d.cellPadding = 15;
        Table t;
        t.document = &d;
        t.columns = 3;
        t.columnWidth = 100;
        t.begin(0, 1000);
        t.cell(0, "");
        QCOMPARE(t.rowHeight, qint64(30));
        t.endRow();
        QCOMPARE(t.y, qint64(1030));
        t.cell(2, "one\ntwo");
        QCOMPARE(t.rowHeight, qint64(2 * 90 + 30));
        t.cell(1, "x");
        QCOMPARE(t.rowHeight, qint64(2 * 90 + 30));
        t.endRow();
        QCOMPARE(t.y, qint64(1030 + 210));
        t.endRow();
        QCOMPARE(t.y, qint64(1030 + 210));
    });
}

// Colours are given in percent and written as fractions with two decimals; rg sets the fill and RG
// the stroke.
void TestPdfCharts::colours()
{
    const QByteArray content = pageContent([](DrawnDocument &d) {
        d.setFillColor(50, 50, 50);
        d.setStrokeColor(80, 0, 100);
    });
    QCOMPARE(content, QByteArray("0.50 0.50 0.50 rg\n0.80 0.00 1.00 RG\n"));
}

// A row gives the extent first and the span second, the reverse of names such as "600 over 2000".
void TestPdfCharts::stepChoice_data()
{
    QTest::addColumn<int>("extent");
    QTest::addColumn<int>("span");
    QTest::addColumn<qint64>("major");
    QTest::addColumn<qint64>("minor");

    // 1-2-5 steps: the smallest step with at most extent / 100 - 2 steps over the span.
    QTest::newRow("600 over 2000") << 2000 << 600 << qint64(50) << qint64(10);
    // Extent 2000 allows 2000 / 100 - 2 = 18 steps. A span of 360 makes just 18 steps of 20, while
    // 380 would make 19 and so moves on to 50.
    QTest::newRow("exactly maxTicks") << 2000 << 360 << qint64(20) << qint64(10);
    // The division is by whole steps, so the limit is passed only when one more full step fits
    // into the span.
    QTest::newRow("one over maxTicks") << 2000 << 380 << qint64(50) << qint64(10);
    QTest::newRow("small span") << 2000 << 10 << qint64(1) << qint64(1);
    QTest::newRow("major 2") << 2000 << 30 << qint64(2) << qint64(1);
    QTest::newRow("major 100") << 2000 << 1500 << qint64(100) << qint64(50);
    // Extent 250 gives maxTicks 0: only a step beyond the span qualifies.
    QTest::newRow("maxTicks 0") << 250 << 1000 << qint64(2000) << qint64(1000);
    // Too many ticks even for the coarsest step: a multiple of the coarsest, never the finest.
    QTest::newRow("coarsest too fine") << 250 << 2147483647 << qint64(2500000000LL) << qint64(2500000000LL);
    // Here 50 / 100 - 2 is negative and counts as 0, so the step must exceed the span, as
    // 1000000000 does 700000000.
    QTest::newRow("no room") << 50 << 700000000 << qint64(1000000000) << qint64(1000000000);
}

// The steps are read right after setSpan, which chooses them from the plot area's extent; nothing
// is drawn.
void TestPdfCharts::stepChoice()
{
    QFETCH(int, extent);
    QFETCH(int, span);
    QFETCH(qint64, major);
    QFETCH(qint64, minor);
    const VTDec dec;
    AxisFixture f(&dec, extent);
    f.axis->setSpan(span);
    QCOMPARE(f.axis->majorStep, major);
    QCOMPARE(f.axis->minorStep, minor);
}

// The number in a row is an index into the array of tables in the test, so the two must keep the
// same order.
void TestPdfCharts::stepChoiceOverAllSpans_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<bool>("isSigned");
    QTest::newRow("decimal") << 0 << true;
    QTest::newRow("date and time") << 1 << false;
    QTest::newRow("hexadecimal") << 2 << false;
    QTest::newRow("unit") << 3 << true;
    QTest::newRow("empty table") << 4 << true;
}

// Checks rules rather than exact steps: both are at least 1, so a drawing loop advances; the major
// step is a multiple of the minor one, so long ticks fall on short ones; and the number of ticks
// is bounded by the room.
void TestPdfCharts::stepChoiceOverAllSpans()
{
    QFETCH(int, table);
    QFETCH(bool, isSigned);
    const uint32_t *tables[] = {vtDecSteps, vtDateTimeSteps, vtHexSteps, vtUnitSteps, emptySteps};
    const StepVT vt(tables[table], isSigned);

    QList<qint64> spans{0, 1, 2, 3};
    // Spans lie on and around the powers of two, where 32-bit arithmetic would go wrong. From bit
    // 31 on they exceed int and are cut to its maximum below.
    for (int bit = 2; bit <= 31; ++bit) {
        const qint64 p = qint64(1) << bit;
        spans << p - 1 << p << p + 1 << p * 3 / 2;
    }
    for (const int extent : {0, 150, 250, 1000, 2000, 4800, 100000}) {
        const qint64 maxTicks = std::max<qint64>(extent / 100 - 2, 0);
        for (const qint64 wanted : spans) {
            const int span = int(std::min<qint64>(wanted, std::numeric_limits<int>::max()));
            AxisFixture f(&vt, extent);
            f.axis->setSpan(span);
            const qint64 major = f.axis->majorStep;
            const qint64 minor = f.axis->minorStep;
            const QString where = QString("extent %1 span %2: major %3 minor %4").arg(extent).arg(span).arg(major).arg(minor);
            QVERIFY2(major >= 1 && minor >= 1, qPrintable(where));
            QVERIFY2(major % minor == 0 || minor == 1, qPrintable(where));
            if (table != 4)
                QVERIFY2(qint64(f.axis->span) / major <= maxTicks, qPrintable(where));
            // The empty table is left out of the check above, as it offers no major step to pick,
            // but the bound here holds for it too. An extent of 1000 allows max(100, 5 * 8 + 5) =
            // 100 minor steps; an extent of 0 still allows 5.
            QVERIFY2(qint64(f.axis->span) / minor <= std::max<qint64>(std::max<qint64>(extent / 10, 1), 5 * maxTicks + 5),
                     qPrintable(where));
        }
    }
}

// Rounding goes towards larger values, not away from zero, so -7 by 5 gives -5 and exact multiples
// stay. In the last row the next multiple of 2^31 after 4294967295 is 2^32, which no longer fits
// 32 bits; the result has to be 64 bits wide.
void TestPdfCharts::roundUpToStep_data()
{
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("expected");
    for (const bool s : {true, false}) {
        const char *kind = s ? "signed" : "unsigned";
        QTest::addRow("%s 10 by 5", kind) << s << qint64(10) << qint64(5) << qint64(10);
        QTest::addRow("%s 11 by 5", kind) << s << qint64(11) << qint64(5) << qint64(15);
        QTest::addRow("%s 0 by 7", kind) << s << qint64(0) << qint64(7) << qint64(0);
    }
    QTest::newRow("signed -7 by 5") << true << qint64(-7) << qint64(5) << qint64(-5);
    QTest::newRow("signed -10 by 5") << true << qint64(-10) << qint64(5) << qint64(-10);
    QTest::newRow("unsigned near the top") << false << qint64(4294967295LL) << qint64(1u << 31) << qint64(4294967296LL);
}

void TestPdfCharts::roundUpToStep()
{
    QFETCH(bool, isSigned);
    QFETCH(qint64, value);
    QFETCH(qint64, step);
    QFETCH(qint64, expected);
    const StepVT vt(vtDecSteps, isSigned);
    AxisFixture f(&vt, 1000);
    QCOMPARE(f.axis->roundUpToStep(value, step), expected);
}

// positionOf takes an offset from the axis's minimum, as valueOf gives it, and scales it by length
// over span. With 6 over 4, an offset of 1 is 1.5 and becomes 2, and 3 is 4.5 and becomes 5.
void TestPdfCharts::positionRounding()
{
    const StepVT signedVt(vtDecSteps, true), unsignedVt(vtDecSteps, false);
    AxisFixture s(&signedVt, 1000), u(&unsignedVt, 1000);
    for (Axis *a : {s.axis, u.axis}) {
        a->minimum = 0;
        a->setSpan(4);
        a->length = 6; // offsets of 1.5 per unit
    }
    // Halves go away from zero for signed types, up for unsigned ones.
    QCOMPARE(s.axis->positionOf(qint64(1)), qint64(2));
    QCOMPARE(s.axis->positionOf(qint64(-1)), qint64(-2));
    QCOMPARE(s.axis->positionOf(qint64(3)), qint64(5));
    QCOMPARE(u.axis->positionOf(qint64(1)), qint64(2));
    QCOMPARE(u.axis->positionOf(qint64(3)), qint64(5));
    // A raw value below an unsigned axis's minimum wraps, as the raw value does.
    u.axis->minimum = 2;
    u.axis->length = 4;
    // The offset 1 - 2 wraps to 4294967295; at one unit per value the position would be as large,
    // and is cut to 2^30.
    QCOMPARE(u.axis->positionOf(u.axis->valueOf(1)), qint64(1073741824));
    // The extremes of the raw range neither overflow nor leave the range of PDF numbers.
    s.axis->minimum = std::numeric_limits<int>::min();
    s.axis->setSpan(1);
    s.axis->length = std::numeric_limits<int>::max();
    // The offset is 4294967295 and the scale 2147483647, a product just below 2^63. The position
    // is cut to 2^30 here too.
    QCOMPARE(s.axis->positionOf(s.axis->valueOf(std::numeric_limits<int>::max())), qint64(1) << 30);
}

// An axis with a null value type still takes its room, 300 from the bottom and 400 from the right,
// but does not push the left and top edges in for labels. It keeps its span, has a step of 1 and
// draws nothing.
void TestPdfCharts::axisWithoutValueType()
{
    Chart chart;
    chart.plotLeft = 10;
    chart.plotTop = 10;
    chart.plotRight = 3000;
    chart.plotBottom = 2000;
    Axis *bottom = chart.addAxis(300, nullptr, "x", false);
    Axis *right = chart.addAxis(400, nullptr, "y", true);
    QCOMPARE(chart.plotBottom, 1700);
    QCOMPARE(chart.plotRight, 2600);
    QCOMPARE(chart.plotLeft, 10);
    QCOMPARE(chart.plotTop, 10);
    QCOMPARE(bottom->position, 1700);
    QCOMPARE(right->position, 2600);
    bottom->setSpan(500);
    QCOMPARE(bottom->span, 500);
    QCOMPARE(bottom->majorStep, qint64(1));

    const QByteArray content = pageContent([&chart](DrawnDocument &d) {
        chart.document = &d;
        for (const auto &a : chart.axes)
            a->draw();
    });
    QCOMPARE(content, QByteArray());
}

// The axis takes 500 from the right edge, 2200 - 500 = 1700, and one value is 1000 / 100 = 10
// units. So value 25 lies at 1101 - 250 = 851, and its tick, 8 high, runs from 847 to 855.
void TestPdfCharts::labelsAndGrid()
{
    const VTDec dec;
    const QByteArray content = pageContent([&dec](DrawnDocument &d) {
        Chart chart;
        chart.document = &d;
        chart.x = 0;
        chart.y = 0;
        chart.plotLeft = 200;
        chart.plotTop = 100;
        chart.plotRight = 2200;
        chart.plotBottom = 1101;
        Axis *a = chart.addAxis(500, &dec, "T", true);
        a->minimum = 0;
        a->setSpan(100);
        // setSpan has picked steps of its own, so the wanted ones must be set after it.
        a->majorStep = 50;
        a->minorStep = 25;
        a->draw();
    });
    // length = 1101 - 100 - 1 = 1000, position 1700; labels one font size above their value.
    QCOMPARE(content.count(" Tj\n"), 4); // labels 0, 50, 100 and the caption
    QVERIFY(content.contains("1 0 0 1 1768 -1161 Tm\n(0) Tj\n"));
    QVERIFY(content.contains("1 0 0 1 1768 -661 Tm\n(50) Tj\n"));
    QVERIFY(content.contains("1 0 0 1 1768 -161 Tm\n(100) Tj\n"));
    QVERIFY(content.contains("0 1 -1 0 2100 -1101 Tm\n(T) Tj\n"));
    // Ticks: long at 0, 50 and 100, short at 25 and 75.
    QVERIFY(content.contains("1708 -1097 40 -8 re\n f\n"));
    QVERIFY(content.contains("1708 -847 20 -8 re\n f\n"));
    QVERIFY(content.contains("1708 -597 40 -8 re\n f\n"));
    QVERIFY(content.contains("1708 -97 40 -8 re\n f\n"));
    // One grid line, at 50.
    const int grid = content.indexOf("0.80 0.80 0.80 rg\n");
    QVERIFY(grid > 0);
    // The grid line spans the plot from 200 to 1700, centred on 601. The major values 0 and 100
    // lie on the plot's edges and get none.
    QCOMPARE(content.mid(grid), QByteArray("0.80 0.80 0.80 rg\n200 -600 1500 -2 re\n f\n"));
}

// An axis with a value type keeps at least 56 units between the chart's corner and the start of
// the plot along its own direction: the bottom axis moves the left edge from 1010 to 1056, the
// right one the top edge from 2010 to 2056.
void TestPdfCharts::axisNarrowsPlotArea()
{
    const VTDec dec;
    Chart chart;
    chart.x = 1000;
    chart.y = 2000;
    chart.plotLeft = 1010;
    chart.plotTop = 2010;
    chart.plotRight = 5000;
    chart.plotBottom = 6000;
    Axis *bottom = chart.addAxis(300, &dec, "", false);
    QCOMPARE(chart.plotLeft, 1056);
    QCOMPARE(chart.plotBottom, 5700);
    QCOMPARE(bottom->position, 5700);
    Axis *right = chart.addAxis(400, &dec, "", true);
    QCOMPARE(chart.plotTop, 2056);
    QCOMPARE(chart.plotRight, 4600);
    QCOMPARE(right->position, 4600);
    QCOMPARE(chart.axisCount(), 2);
    chart.clearAxes();
    QCOMPARE(chart.axisCount(), 0);
}

// The first point of a line writes width, colour and dash and moves there; end strokes the path
// and restores a solid line if it was dashed. A single point still makes a path, and an end with
// no points since the last one writes nothing.
void TestPdfCharts::polylineOperators()
{
    const VTDec dec;
    const QByteArray content = pageContent([&dec](DrawnDocument &d) {
        LineFixture f(d, &dec);
        Polyline &line = f.line;
        line.red = 100;
        line.width = 7;
        line.dash = 30;
        line.point(0, 0);
        line.end();
        line.dash = 0;
        line.point(1, 2);
        line.point(3, 4);
        line.end();
        line.end();
    });
    QCOMPARE(content, QByteArray("7 w\n1.00 0.00 0.00 RG\n[30] 0 d\n100 -1101 m\n S\n[] 0 d\n"
                                 "7 w\n1.00 0.00 0.00 RG\n200 -901 m\n400 -701 l\n S\n"));
}

// A skipped point neither starts the line nor breaks it: the two at the front leave (2.5, 5) as
// the starting point, and the line goes on across the infinite one. The finite 1e300 is kept, with
// its offset cut to 2^30, so x is 100 + 1073741824 = 1073741924.
void TestPdfCharts::nonFinitePointsAreSkipped()
{
    const VTDec dec;
    const QByteArray content = pageContent([&dec](DrawnDocument &d) {
        LineFixture f(d, &dec);
        Polyline &line = f.line;
        line.width = 1;
        const double inf = std::numeric_limits<double>::infinity();
        line.point(std::nan(""), 1.0);
        line.point(1.0, inf);
        line.point(2.5, 5.0);
        line.point(-inf, 5.0);
        line.point(1e300, 1e300);
        line.point(3.0, 4.0);
        line.end();
    });
    QCOMPARE(content, QByteArray("1 w\n0.00 0.00 0.00 RG\n350 -601 m\n1073741924 1073740723 l\n400 -701 l\n S\n"));
}

// After both axes the plot is 4700 units each way, which allows 4700 / 100 - 2 = 45 major steps.
// Two axes with up to 46 labels and a caption each stay below 100 texts.
void TestPdfCharts::hugeSpanDrawsBoundedAxis()
{
    // The unit step table over the whole raw range: ticks and labels stay within the room.
    const StepVT unit(vtUnitSteps, true);
    int rectangles = 0, labels = 0;
    const QByteArray content = pageContent([&unit](DrawnDocument &d) {
        Chart chart;
        chart.document = &d;
        chart.plotLeft = 100;
        chart.plotTop = 100;
        chart.plotRight = 5100;
        chart.plotBottom = 5100;
        Axis *x = chart.addAxis(300, &unit, "x", false);
        Axis *y = chart.addAxis(300, &unit, "y", true);
        x->minimum = std::numeric_limits<int>::min();
        y->minimum = std::numeric_limits<int>::min();
        x->setSpan(std::numeric_limits<int>::max());
        y->setSpan(std::numeric_limits<int>::max());
        chart.draw();
    });
    rectangles = content.count(" re\n");
    labels = content.count(" Tj\n");
    QVERIFY2(rectangles < 200, qPrintable(QString::number(rectangles)));
    QVERIFY2(labels < 100, qPrintable(QString::number(labels)));
}

// The first number selects the shape and the last argument scales it, 10000 being full size. Shape
// 1 is an ellipse of four curves whose control points lie 0.5523 of the radius out, 552 for 1000.
// For shape 3 at half size, 100 becomes 50, so x is 10 + 50 = 60; the last 7 has no partner and
// adds no point.
void TestPdfCharts::pathShapes()
{
    MemorySink sink;
    DrawnDocument doc;
    doc.pathShape({1, 1000, 500}, &sink, 100, 200, 10000);
    QCOMPARE(sink.bytes, QByteArray("1100 -200 m 1100 -476 652 -700 100 -700 c -452 -700 -900 -476 -900 -200 c "
                                    "-900 76 -452 300 100 300 c 652 300 1100 76 1100 -200 c \n"));
    sink.bytes.clear();
    doc.pathShape({3, 0, 0, 100, 0, 100, 200, 7}, &sink, 10, 20, 5000);
    QCOMPARE(sink.bytes, QByteArray("10 -20 m 60 -20 l 60 -120 l \n"));
}

// A row is 80 + 2 * 20 = 120 high, which puts the rules at 500, 620 and 740. The third column has
// no listed edge and ends at 3000 + 1500 = 4500 from the table's left side.
void TestPdfCharts::pageWithTableAndChart()
{
    const VTDec dec;
    DrawnDocument doc;
    addSans(doc);
    doc.draw = [&dec](DrawnDocument &d) {
        d.font = d.fontAt(0);
        d.fontSize = 80;
        d.cellPadding = 20;
        d.newPage(5940, 8410);
        d.put("10 w\n0 0 0 RG\n");
        Table t;
        t.document = &d;
        t.explicitColumns = 2;
        t.edges = {1500, 3000};
        t.columns = 3;
        t.columnWidth = 1500;
        t.begin(500, 500);
        t.cell(0, toCp1251String(QStringLiteral("Канал")));
        t.cell(1, "Min");
        t.cell(2, "Max");
        t.endRow();
        t.cell(0, toCp1251String(QStringLiteral("Температура, °C")));
        t.cell(1, "-10.0");
        t.cell(2, "+25.5");
        t.endRow();
        t.end();

        Chart chart;
        chart.document = &d;
        chart.x = 500;
        chart.y = 1500;
        chart.width = 5000;
        chart.height = 3000;
        chart.plotLeft = 600;
        chart.plotTop = 1600;
        chart.plotRight = 5400;
        chart.plotBottom = 4400;
        Axis *x = chart.addAxis(400, &dec, "N", false);
        Axis *y = chart.addAxis(500, &dec, toCp1251String(QStringLiteral("Значение")), true);
        x->minimum = 0;
        x->setSpan(100000);
        y->minimum = -1000;
        y->setSpan(2000);
        chart.draw();
        Polyline line;
        line.chart = &chart;
        line.xAxis = x;
        line.yAxis = y;
        line.red = 100;
        line.width = 10;
        for (int i = 0; i < 100000; ++i)
            line.point(i, int(std::lround(900 * std::sin(2 * M_PI * i / 25000.0))));
        line.end();
        chart.clearAxes();
    };
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    // The 100000 samples share 4300 units of width, about 23 to a unit; the limit keeps the file
    // from growing out of proportion.
    QVERIFY(sink.bytes.size() < 2000000);
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.pdf");
    {
        // The block closes the file, so that the tools below read it complete.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(sink.bytes), qint64(sink.bytes.size()));
    }
    VL_RUN_TOOL(check, "qpdf", "--check", path);
    QVERIFY2(check.exitCode == 0 && check.err.isEmpty(), check.out + check.err);

    // 288 dpi: 0.4 pixels per unit.
    VL_RUN_TOOL(render, "pdftoppm", "-png", "-r", "288", "-singlefile", path, dir.filePath("chart"));
    QVERIFY2(render.exitCode == 0, render.err.constData());
    QImage image(dir.filePath("chart.png"));
    QVERIFY(!image.isNull());
    if (qEnvironmentVariableIsSet("VL_KEEP_PDF"))
        image.save(qEnvironmentVariable("VL_KEEP_PDF"));
    // 288 dpi is 4 pixels a point, and a unit is a tenth of a point. Probes take x and y in page
    // units, as the drawing did.
    auto px = [&image](double ux, double uy) { return image.pixel(int(ux * 0.4), int(uy * 0.4)); };
    auto dark = [&](double ux, double uy) { return qGray(px(ux, uy)) < 100; };
    auto red = [&](double ux, double uy) {
        const QRgb c = px(ux, uy);
        return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
    };

    // Table rules: top at y 500, under the rows at 620 and 740, columns at 500, 2000, 3500, 5000.
    for (const int ry : {500, 620, 740})
        QVERIFY2(dark(1200, ry), qPrintable(QString::number(ry)));
    for (const int rx : {500, 2000, 3500, 5000})
        QVERIFY2(dark(rx, 560), qPrintable(QString::number(rx)));
    // A blank spot right of the short text in the last cell shows that the probes above do not
    // pass on a page that is dark throughout.
    QVERIFY(!dark(4800, 680));

    // Plot area after the axes: left 600, top 1600, right 4900, bottom 4000. x: length 4299,
    // steps 5000 / 1000; y: minimum -1000, length 2399, steps 100 / 50.
    // Bottom axis bar and ticks below the plot: long tick at 5000 (offset 215), short at 1000.
    QVERIFY(dark(2000, 4004));
    // Ticks start 8 units off the axis and are 40 or 20 long, so 4020 meets both kinds and 4040
    // only the long ones. Offset 22 lies midway between the ticks at 0 and 43 and must be blank.
    QVERIFY(dark(600 + 215, 4040));
    QVERIFY(dark(600 + 43, 4020));
    QVERIFY(!dark(600 + 43, 4040));
    QVERIFY(!dark(600 + 22, 4020));
    // Value axis: long tick at 0 (offset 1200 above the bottom), short at -950 (offset 60).
    QVERIFY(dark(4940, 4000 - 1200));
    QVERIFY(dark(4920, 4000 - 60));
    QVERIFY(!dark(4940, 4000 - 60));
    // The plot frame just outside the plot area.
    QVERIFY(dark(597, 3000));
    QVERIFY(dark(3000, 1597));
    // The curve: its crest at sample 6250 (x offset 269, y 900 -> offset 2279), its trough at
    // 18750 (x 806, y -900 -> offset 120), its zero crossing at 12500 (x 537, offset 1200).
    QVERIFY(red(600 + 269, 4000 - 2279));
    QVERIFY(red(600 + 806, 4000 - 120));
    QVERIFY(red(600 + 537, 4000 - 1200));
    // The crest's column is clear at zero height and the trough's column at the crest's height, so
    // the red found above is the curve and not a filled area.
    QVERIFY(!red(600 + 269, 4000 - 1200));
    QVERIFY(!red(600 + 806, 4000 - 2279));
}

QTEST_GUILESS_MAIN(TestPdfCharts)
#include "tst_pdfcharts.moc"
