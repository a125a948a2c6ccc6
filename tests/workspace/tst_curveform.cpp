// The curve view: axis ranges after show all and after a tick, zoom and scroll, picks inside
// and outside the data, thresholds of one field not left on another, times across a
// daylight-saving change, labels of a second logger with the same sample count, samples that
// are not numbers, bounded zoom, a curve of the largest log, and a DS1921 read in the panel.

#include "workspace/curveform.h"

#include "foundation/temperatureformat.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"
#include "tests/support/viewfixtures.h"
#include "tests/support/windowgrab.h"
#include "tests/workspace/panelfixture.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using Window = QPair<double, double>;

// Quiet NaN and infinity stand for samples and positions that aren't numbers. A comparison with
// NaN is false, so the tests check such samples with std::isfinite and not by equality.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The name must belong to a QLineEdit of the form. findChild gives null for an unknown name or
// another widget type, and the result is dereferenced here at once.
QString textOf(CurveForm &form, const char *name)
{
    return form.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
}

// Unlike textOf, this hands on what findChild returns, so a wrong name shows up as a null pointer
// at the caller.
QPushButton *button(CurveForm &form, const char *name)
{
    return form.findChild<QPushButton *>(QString::fromLatin1(name));
}

Window xRange(CurveForm &form)
{
    const QwtInterval i = form.plotWidget()->axisInterval(QwtPlot::xBottom);
    return qMakePair(i.minValue(), i.maxValue());
}

Window yRange(CurveForm &form)
{
    const QwtInterval i = form.plotWidget()->axisInterval(QwtPlot::yLeft);
    return qMakePair(i.minValue(), i.maxValue());
}

// For windows that were recentred or scaled, where rounding can move an end by a last digit.
// Ranges straight after a fill are compared exactly instead. A NaN or infinite end compares as not
// near.
bool near(const Window &a, const Window &b)
{
    return std::fabs(a.first - b.first) < 1e-9 && std::fabs(a.second - b.second) < 1e-9;
}

// The curves attached to the plot, the extent line first; each as its samples.
QVector<QVector<QPointF>> attachedCurves(CurveForm &form)
{
    QVector<QVector<QPointF>> list;
    // The filter on Rtti_PlotCurve is what permits the static_cast below. Tests rely on the order
    // of this list: index 0 is the extent line and index 1 the curve of the samples.
    for (QwtPlotItem *item : form.plotWidget()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        auto *curve = static_cast<QwtPlotCurve *>(item);
        QVector<QPointF> points;
        for (size_t i = 0; i < curve->dataSize(); ++i)
            points.append(curve->sample(int(i)));
        list.append(points);
    }
    return list;
}

// Builds one field. In the expected texts kind 1 is a temperature that follows the chosen unit,
// kind 2 is shown with a percent sign and kind 5 without any unit. With thresholds false the two
// limits are still stored, at 0 unless given.
ChartData series(const QVector<double> &values, int kind = 1, bool thresholds = false,
                 double low = 0.0, double high = 0.0)
{
    ChartData c;
    c.name = QStringLiteral("Температура");
    c.kind = kind;
    c.values = values;
    c.hasThresholds = thresholds;
    c.lowThreshold = low;
    c.highThreshold = high;
    // Has to come after the values are assigned, since the statistics are computed from what the
    // chart holds at this moment.
    c.calcStatistics();
    return c;
}

// A sawtooth that starts again every 200 samples, so that long logs keep a small value range. With
// the defaults sample 99 is 10 + 0.1 * 99 = 19.9, sample 199 is 29.9 and sample 200 is 10.0 again.
QVector<double> ramp(int n, double from = 10.0, double step = 0.1)
{
    QVector<double> v;
    v.reserve(n);
    for (int i = 0; i < n; ++i)
        v.append(from + step * (i % 200));
    return v;
}

// A logger with one field of values, one sample a minute from 2026-06-10 08:00.
std::unique_ptr<views::ScriptedViewLogger> curveLogger(const QVector<ChartData> &charts,
                                                       bool live = false)
{
    // The caller owns the logger while the form gets a bare pointer. The tests therefore create
    // the logger before the form, which makes the form the first of the two to be destroyed. The
    // live flag decides whether the refresh button is offered.
    auto logger = std::make_unique<views::ScriptedViewLogger>(7, live);
    logger->withCharts = true;
    logger->start = utc(2026, 6, 10, 8, 0);
    logger->intervalSeconds = 60;
    logger->charts = charts;
    return logger;
}

// Counts every question the view asks its logger.
class CountingLogger : public views::ScriptedViewLogger
{
public:
    // The comma operator counts the call and then returns the base class's answer, so the form
    // sees the same logger as in the other tests. The same pattern serves the three overrides
    // below.
    bool hasCharts() const override { return ++calls, views::ScriptedViewLogger::hasCharts(); }
    int chartCount() const override { return ++calls, views::ScriptedViewLogger::chartCount(); }
    const ChartData *chart(int index) const override
    {
        return ++calls, views::ScriptedViewLogger::chart(index);
    }
    bool isDevice() const override { return ++calls, views::ScriptedViewLogger::isDevice(); }
    // Mutable because the counted methods are const. Tests set it back to 0 after the fill, which
    // does question the logger.
    mutable int calls = 0;
};

// The canvas as drawn now, and the pixel of a plot coordinate on it.
QImage canvasImage(CurveForm &form)
{
    // Replotting first brings the axes and the items up to date. Take the image before asking
    // pixelOf for positions, so that both refer to the same scales and canvas size.
    form.plotWidget()->replot();
    return form.plotWidget()->canvas()->grab().toImage();
}

// Rounds to the nearest pixel in canvas coordinates, the same ones canvasImage uses. The result
// may lie outside the canvas if the coordinate is outside the window.
QPoint pixelOf(CurveForm &form, double x, double y)
{
    QwtPlot *plot = form.plotWidget();
    return QPoint(qRound(plot->transform(QwtPlot::xBottom, x)), qRound(plot->transform(QwtPlot::yLeft, y)));
}

// A point outside the image counts as not dark. A test that expects an empty spot must therefore
// check first that the spot is on the canvas, or it would pass for nothing. All three channels
// must be below 96, so a strongly coloured line isn't dark either.
bool dark(const QImage &image, const QPoint &p)
{
    if (!image.rect().contains(p))
        return false;
    const QColor c = image.pixelColor(p);
    return c.red() < 96 && c.green() < 96 && c.blue() < 96;
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    // The filter is installed on the widget itself, so paints of its parents or siblings aren't
    // counted. Qt drops a filter when the filter object is destroyed, so the counter may go before
    // the widget.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget; true would swallow the paint and
        // change what is being measured.
        return false;
    }
    int paints = 0;
};

} // namespace

// QtTest runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test: it supplies the rows for the slot of the same name without the suffix, which then
// runs once for each row. A new pair needs both names declared here.
class TestCurveForm : public QObject
{
    Q_OBJECT

private slots:
    void noLogger();
    void axisRanges_data();
    void axisRanges();
    void zoomAndScroll_data();
    void zoomAndScroll();
    void picks_data();
    void picks();
    void limitTexts_data();
    void limitTexts();
    void fieldWithoutThresholdsAfterOneWith();
    void faultyField();
    void daylightSavingChange_data();
    void daylightSavingChange();
    void labels_data();
    void labels();
    void secondLoggerWithTheSameCountRelabels();
    void samplesThatAreNotNumbers_data();
    void samplesThatAreNotNumbers();
    void boundedZoom_data();
    void boundedZoom();
    void tickAsksTheLoggerNothing();
    void extentLineDrawsNothing();
    void fewSamplesShowMarks_data();
    void fewSamplesShowMarks();
    void tickRedrawsOnlyWhatChanged_data();
    void tickRedrawsOnlyWhatChanged();
    void largestLog();
    void zoomButtonsHaveIcons();
    void ds1921ReadInThePanel();
};

// Fills the form first, with thresholds and a picked sample, so that the checks in the loop prove
// that old content is cleared and not merely that a new form is empty. The first round passes no
// logger, the second a logger without charts.
void TestCurveForm::noLogger()
{
    CurveForm form;
    // Before any fill the labels are empty.
    QCOMPARE(form.axisScaleDraw()->label(0.0).text(), QString());
    auto logger = curveLogger({series({1.0, 2.0, 3.0}, 1, true, 0.0, 5.0)}, true);
    form.setDevice(logger.get());
    // isHidden tells whether the button itself was hidden. isVisible would be false here in any
    // case, because the form is never shown.
    QVERIFY(!button(form, "bt_view_update")->isHidden());
    form.do_pickerClick(QPointF(1.0, 0.0));
    for (views::ScriptedViewLogger *next : {static_cast<views::ScriptedViewLogger *>(nullptr), logger.get()}) {
        // The charts are switched off before the logger is handed over again. It is still a live
        // one, so the hidden refresh button below shows that being live isn't enough without
        // charts.
        if (next)
            next->withCharts = false;
        form.setDevice(next);
        QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("cb_select"))->count(), 0);
        QCOMPARE(attachedCurves(form).size(), 1); // the extent line only
        for (const char *name : {"ed_info_get_dt", "ed_info_get_val", "ed_info_lim_h", "ed_info_lim_l"})
            QVERIFY2(textOf(form, name).isEmpty(), name);
        QVERIFY(button(form, "bt_view_update")->isHidden());
        QVERIFY(form.values().isEmpty());
    }
}

void TestCurveForm::axisRanges_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<bool>("thresholds");
    QTest::addColumn<Window>("all");
    QTest::addColumn<Window>("afterTick");
    QTest::addColumn<Window>("y");
    QTest::addColumn<double>("last");
    QVector<double> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(20.0 + (i % 10));
    QTest::newRow("100 samples") << hundred << false << Window(-5, 105) << Window(-5.5, 104.5) << Window(18, 31) << 99.0;
    QTest::newRow("100 samples, thresholds outside") << hundred << true << Window(-5, 105) << Window(-5.5, 104.5) << Window(3, 42) << 99.0;
    QTest::newRow("3 samples") << QVector<double>{5.0, 7.0, 6.0} << false << Window(-5, 8) << Window(-5.5, 7.5) << Window(3, 9) << 2.0;
    QTest::newRow("2 samples") << QVector<double>{5.0, 7.0} << false << Window(-5, 7) << Window(-5.5, 6.5) << Window(3, 9) << 1.0;
    // Without samples the extent line still runs from 0 to 1, so that its length is never zero.
    // The width is 10 and the centre 0.5, hence -4.5 to 5.5 after a tick. With no thresholds
    // either, the vertical range falls back to -1..1.
    QTest::newRow("no samples") << QVector<double>{} << false << Window(-5, 5) << Window(-4.5, 5.5) << Window(-1, 1) << 1.0;
    QTest::newRow("no samples, thresholds") << QVector<double>{} << true << Window(-5, 5) << Window(-4.5, 5.5) << Window(3, 42) << 1.0;
}

void TestCurveForm::axisRanges()
{
    QFETCH(QVector<double>, values);
    QFETCH(bool, thresholds);
    QFETCH(Window, all);
    QFETCH(Window, afterTick);
    QFETCH(Window, y);
    QFETCH(double, last);
    views::UnitScope unit(0, 1);
    auto logger = curveLogger({series(values, 1, thresholds, 5.0, 40.0)});
    CurveForm form;
    form.setDevice(logger.get());
    QCOMPARE(xRange(form), all);
    QCOMPARE(yRange(form), y);
    // Restored data: no refresh from the logger.
    QVERIFY(button(form, "bt_view_update")->isHidden());
    // The middle of the slider's travel: the zoom and scroll rows use 0 for the first sample and
    // 2048 for the last.
    QCOMPARE(form.findChild<QScrollBar *>(QStringLiteral("sb_view"))->value(), 1024);
    QCOMPARE(form.values(), values);
    const QVector<QVector<QPointF>> curves = attachedCurves(form);
    // The extent line and the data curve are there even for an empty log; thresholds add one line
    // each. Below, the threshold lines are searched with contains, so their order among the curves
    // is left open.
    QCOMPARE(curves.size(), thresholds ? 4 : 2);
    QCOMPARE(curves.first(), (QVector<QPointF>{QPointF(0, 0), QPointF(last, 0)}));
    QCOMPARE(curves.at(1).size(), values.size());
    if (thresholds) {
        QVERIFY(curves.contains(QVector<QPointF>{QPointF(0, 5.0), QPointF(last, 5.0)}));
        QVERIFY(curves.contains(QVector<QPointF>{QPointF(0, 40.0), QPointF(last, 40.0)}));
    }
    form.tick();
    // Compared with a tolerance, since the tick computes the ends from a centre and a width.
    QVERIFY2(near(xRange(form), afterTick), qPrintable(QStringLiteral("%1 .. %2").arg(xRange(form).first).arg(xRange(form).second)));
    QCOMPARE(yRange(form), y);
}

// Zoom in multiplies the width by 0.8 and zoom out by 1.2, both about the window's centre. From
// -5..105, width 110 and centre 50, one press in gives 88, so 6..94. A press out after it gives
// 105.6, so -2.8..102.8: the two don't cancel. The slider puts the centre at position / 2048 of
// the extent line, so after a zoom in 2048 gives 99 - 44 = 55 to 143.
void TestCurveForm::zoomAndScroll_data()
{
    // Steps: 'i' zoom in, 'o' zoom out, 'a' show all, a digit string "sN" the slider dragged
    // to N, 't' a tick.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Window>("window");
    QTest::newRow("in") << QStringList{"i"} << Window(6, 94);
    QTest::newRow("in, out") << QStringList{"i", "o"} << Window(-2.8, 102.8);
    QTest::newRow("out") << QStringList{"o"} << Window(-16, 116);
    QTest::newRow("slider at 0") << QStringList{"s0"} << Window(-55, 55);
    QTest::newRow("slider at 2048") << QStringList{"s2048"} << Window(44, 154);
    QTest::newRow("slider at 1024") << QStringList{"s1024"} << Window(-5.5, 104.5);
    QTest::newRow("in, slider at 0") << QStringList{"i", "s0"} << Window(-44, 44);
    QTest::newRow("in, slider at 2048, tick") << QStringList{"i", "s2048", "t"} << Window(55, 143);
    QTest::newRow("in, show all") << QStringList{"i", "a"} << Window(-5, 105);
}

void TestCurveForm::zoomAndScroll()
{
    QFETCH(QStringList, steps);
    QFETCH(Window, window);
    auto logger = curveLogger({series(ramp(100))});
    CurveForm form;
    form.setDevice(logger.get());
    QCOMPARE(xRange(form), Window(-5, 105));
    auto *slider = form.findChild<QScrollBar *>(QStringLiteral("sb_view"));
    for (const QString &step : steps) {
        if (step == QLatin1String("i")) {
            QTest::mouseClick(button(form, "bt_view_in"), Qt::LeftButton);
        } else if (step == QLatin1String("o")) {
            QTest::mouseClick(button(form, "bt_view_out"), Qt::LeftButton);
        } else if (step == QLatin1String("a")) {
            QTest::mouseClick(button(form, "bt_view_all"), Qt::LeftButton);
        } else if (step == QLatin1String("t")) {
            form.tick();
        } else {
            const int position = step.mid(1).toInt();
            // setValue emits valueChanged but not sliderMoved, which Qt sends only while the user
            // drags. The slot is called directly to complete the imitation of a drag, after the
            // value is in place.
            slider->setValue(position);
            form.on_sb_view_sliderMoved(position);
        }
    }
    QVERIFY2(near(xRange(form), window), qPrintable(QStringLiteral("%1 .. %2").arg(xRange(form).first).arg(xRange(form).second)));
}

// A position is truncated towards zero to give the sample index, so both -0.7 and 0.7 mean sample
// 0, while -1.2 means -1 and lies before the data. Outside the data the time is still extrapolated
// from the start and interval, 160 minutes after 08:00 being 10:40, but the value becomes dashes.
// Positions for which no time can be given leave the time empty.
void TestCurveForm::picks_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("value");
    QTest::newRow("sample 0") << 0.0 << "2026-06-10 08:00" << "10.0 °C";
    QTest::newRow("-0.7 is sample 0") << -0.7 << "2026-06-10 08:00" << "10.0 °C";
    QTest::newRow("sample 2.9") << 2.9 << "2026-06-10 08:02" << "10.2 °C";
    QTest::newRow("last") << 99.5 << "2026-06-10 09:39" << "19.9 °C";
    QTest::newRow("-1.2, before the data") << -1.2 << "2026-06-10 07:59" << "--- °C";
    QTest::newRow("beyond the data") << 160.0 << "2026-06-10 10:40" << "--- °C";
    QTest::newRow("a day beyond") << 1540.0 << "2026-06-11 09:40" << "--- °C";
    QTest::newRow("not a number") << kNaN << "" << "--- °C";
    QTest::newRow("infinite") << kInf << "" << "--- °C";
    // 1e12 doesn't fit a 32-bit int, and converting a double that is out of range to an integer is
    // undefined in C++. The position has to be checked before the conversion.
    QTest::newRow("past any int") << 1e12 << "" << "--- °C";
    QTest::newRow("past any date") << -1e300 << "" << "--- °C";
}

void TestCurveForm::picks()
{
    QFETCH(double, x);
    QFETCH(QString, time);
    QFETCH(QString, value);
    views::UnitScope unit(0, 1);
    auto logger = curveLogger({series(ramp(100), 1, true, 12.0, 18.0)});
    CurveForm form;
    form.setDevice(logger.get());
    form.do_pickerClick(QPointF(x, 15.0));
    QCOMPARE(textOf(form, "ed_info_get_dt"), time);
    QCOMPARE(textOf(form, "ed_info_get_val"), value);
    // Picking while nothing is plotted changes nothing.
    form.setDevice(nullptr);
    // With the logger gone there is no start, interval or unit to form a text from, so even the
    // dashes shown for a pick outside the data must not appear.
    form.do_pickerClick(QPointF(x, 15.0));
    QCOMPARE(textOf(form, "ed_info_get_dt"), QString());
    QCOMPARE(textOf(form, "ed_info_get_val"), QString());
}

void TestCurveForm::limitTexts_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<Window>("y");
    QTest::newRow("°C") << 0 << 1 << 1 << "8.0 °C" << "-2.0 °C" << "3.0 °C" << Window(-4, 10);
    QTest::newRow("°F") << 1 << 1 << 1 << "46.4 °F" << "28.4 °F" << "37.4 °F" << Window(26.4, 48.4);
    QTest::newRow("K, 2 decimals") << 2 << 2 << 1 << "281.15 K" << "271.15 K" << "276.15 K" << Window(269.15, 283.15);
    QTest::newRow("°C, 4 decimals") << 0 << 4 << 1 << "8.0000 °C" << "-2.0000 °C" << "3.0000 °C" << Window(-4, 10);
    QTest::newRow("humidity") << 1 << 1 << 2 << "8.00 %" << "-2.00 %" << "3.00 %" << Window(-4, 10);
    QTest::newRow("generic") << 1 << 1 << 5 << "8.00 " << "-2.00 " << "3.00 " << Window(-4, 10);
}

void TestCurveForm::limitTexts()
{
    QFETCH(int, unit);
    QFETCH(int, decimals);
    QFETCH(int, kind);
    QFETCH(QString, high);
    QFETCH(QString, low);
    QFETCH(QString, picked);
    QFETCH(Window, y);
    views::UnitScope scope(unit, decimals);
    auto logger = curveLogger({series({3.0, 3.0, 3.0}, kind, true, -2.0, 8.0)});
    CurveForm form;
    form.setDevice(logger.get());
    QCOMPARE(textOf(form, "ed_info_lim_h"), high);
    QCOMPARE(textOf(form, "ed_info_lim_l"), low);
    // The vertical position of the pick has no part in the result: 0 is far from the curve in the
    // °F and K rows, and sample 1 is still the one reported.
    form.do_pickerClick(QPointF(1.0, 0.0));
    QCOMPARE(textOf(form, "ed_info_get_val"), picked);
    QVERIFY(near(yRange(form), y));
}

// The second field's range shows whether limits were carried over: its data 50..60 gives 48..62,
// whereas the old limits of 5 and 40 would stretch it down to 3. The pick made on the first field
// must go too, since its text belongs to a different quantity.
void TestCurveForm::fieldWithoutThresholdsAfterOneWith()
{
    views::UnitScope unit(0, 1);
    auto logger = curveLogger({series({20.0, 21.0, 22.0}, 1, true, 5.0, 40.0),
                               series({50.0, 60.0, 55.0}, 2, false)});
    CurveForm form;
    form.setDevice(logger.get());
    QCOMPARE(attachedCurves(form).size(), 4);
    QCOMPARE(yRange(form), Window(3, 42));
    form.do_pickerClick(QPointF(1.0, 0.0));
    QCOMPARE(textOf(form, "ed_info_get_val"), QStringLiteral("21.0 °C"));
    form.findChild<QComboBox *>(QStringLiteral("cb_select"))->setCurrentIndex(1);
    // Only the extent line and the humidity curve; no threshold line or text of the first.
    const QVector<QVector<QPointF>> curves = attachedCurves(form);
    QCOMPARE(curves.size(), 2);
    QCOMPARE(curves.at(1).size(), 3);
    QCOMPARE(curves.at(1).at(1), QPointF(1, 60.0));
    QCOMPARE(yRange(form), Window(48, 62));
    for (const char *name : {"ed_info_get_dt", "ed_info_get_val", "ed_info_lim_h", "ed_info_lim_l"})
        QVERIFY2(textOf(form, name).isEmpty(), name);
    form.do_pickerClick(QPointF(1.0, 0.0));
    QCOMPARE(textOf(form, "ed_info_get_val"), QStringLiteral("60.00 %"));
}

void TestCurveForm::faultyField()
{
    auto logger = curveLogger({series({20.0, 21.0, 22.0}), series({1.0, 2.0})});
    // Index 1 still counts as a field, but asking for its chart yields null. The selection list
    // therefore has to keep an entry for it, under a substitute name with its index, so that the
    // list positions and chart indexes stay the same.
    logger->nullCharts = {1};
    CurveForm form;
    form.setDevice(logger.get());
    auto *combo = form.findChild<QComboBox *>(QStringLiteral("cb_select"));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("Ошибочное поле 1"));
    combo->setCurrentIndex(1);
    // Choosing the faulty field leaves the earlier curve and its values in place; it neither
    // clears the plot nor reads through the null chart.
    QCOMPARE(form.values(), (QVector<double>{20.0, 21.0, 22.0}));
    QCOMPARE(attachedCurves(form).size(), 2);
}

// The logger's clock knows nothing of daylight saving, so its times advance by 30 minutes a sample
// with no hour skipped in spring or repeated in autumn. The result must be the same whether the
// start is a UTC time that carries the logger's fields or a local time. Adding seconds to a local
// time would jump at the change.
void TestCurveForm::daylightSavingChange_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QStringList>("times");
    const QStringList spring{"2026-03-29 01:00", "2026-03-29 01:30", "2026-03-29 02:00",
                             "2026-03-29 02:30", "2026-03-29 03:00", "2026-03-29 03:30"};
    const QStringList autumn{"2026-10-25 01:30", "2026-10-25 02:00", "2026-10-25 02:30",
                             "2026-10-25 03:00", "2026-10-25 03:30", "2026-10-25 04:00"};
    QTest::newRow("spring, logger fields") << utc(2026, 3, 29, 1, 0) << spring;
    QTest::newRow("spring, local start") << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::LocalTime) << spring;
    QTest::newRow("autumn, logger fields") << utc(2026, 10, 25, 1, 30) << autumn;
    QTest::newRow("autumn, local start") << QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::LocalTime) << autumn;
}

void TestCurveForm::daylightSavingChange()
{
    QFETCH(QDateTime, start);
    QFETCH(QStringList, times);
    auto logger = curveLogger({series(ramp(times.size()))});
    logger->start = start;
    logger->intervalSeconds = 1800;
    CurveForm form;
    form.setDevice(logger.get());
    for (int k = 0; k < times.size(); ++k) {
        // Half a step past the sample, so the index comes from truncation to k; rounding could
        // report the next sample.
        form.do_pickerClick(QPointF(k + 0.5, 0.0));
        QCOMPARE(textOf(form, "ed_info_get_dt"), times.at(k));
        QCOMPARE(form.axisScaleDraw()->label(k).text(), QString(times.at(k)).replace(' ', '\n'));
    }
}

// Labels truncate like picks: 59.9 gives minute 59 and -0.5 gives 0. 525600 minutes are 365 days.
// 1e19 exceeds the largest signed 64-bit integer, about 9.22e18. 1e15 fits as an index, but as
// minutes it comes to 6e19 milliseconds, which doesn't. Such ticks get an empty label.
void TestCurveForm::labels_data()
{
    QTest::addColumn<double>("tick");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0.0 << "2026-06-10\n08:00";
    QTest::newRow("59.9") << 59.9 << "2026-06-10\n08:59";
    QTest::newRow("-0.5 truncates to 0") << -0.5 << "2026-06-10\n08:00";
    QTest::newRow("-5") << -5.0 << "2026-06-10\n07:55";
    QTest::newRow("a year beyond") << 525600.0 << "2027-06-10\n08:00";
    QTest::newRow("not a number") << kNaN << "";
    QTest::newRow("infinite") << -kInf << "";
    QTest::newRow("past 64 bits") << 1e19 << "";
    QTest::newRow("past any date") << 1e15 << "";
}

void TestCurveForm::labels()
{
    QFETCH(double, tick);
    QFETCH(QString, label);
    auto logger = curveLogger({series(ramp(60))});
    CurveForm form;
    form.setDevice(logger.get());
    QCOMPARE(form.axisScaleDraw()->label(tick).text(), label);
}

// Qwt's scale draw caches the label texts by tick value. Both logs have 50 samples, so the ticks
// are identical and a cache that isn't dropped would go on showing the first logger's times.
void TestCurveForm::secondLoggerWithTheSameCountRelabels()
{
    auto first = curveLogger({series(ramp(50))});
    auto second = curveLogger({series(ramp(50, 30.0))});
    second->start = utc(2025, 1, 2, 13, 17);
    second->intervalSeconds = 600;

    // No tick between: the same window and ticks, only the times differ.
    CurveForm form;
    QVERIFY(views::showView(form, QSize(639, 508)));
    // One image of the axes after each logger in turn. The last image must differ from the first,
    // and must equal what a form that never saw the first logger draws. Both forms have the same
    // size, since the pictures are compared pixel by pixel.
    const QVector<QImage> reused = views::axesAfter(form, {first.get(), second.get()});
    CurveForm fresh;
    QVERIFY(views::showView(fresh, QSize(639, 508)));
    const QVector<QImage> alone = views::axesAfter(fresh, {second.get()});
    QCOMPARE(xRange(fresh), xRange(form));
    QVERIFY(reused.at(1) != reused.at(0));
    QCOMPARE(reused.at(1), alone.last());
}

// Samples that aren't finite are left out of the curve and of the vertical range: 20, NaN, 24, 22
// plots three points and gives 18..26. With no finite sample at all the range is that of an empty
// log, either -1..1 or the thresholds with their margin.
void TestCurveForm::samplesThatAreNotNumbers_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<bool>("thresholds");
    QTest::addColumn<Window>("y");
    QTest::addColumn<int>("plotted");
    QTest::newRow("one NaN") << QVector<double>{20.0, kNaN, 24.0, 22.0} << false << Window(18, 26) << 3;
    QTest::newRow("NaN first and infinities") << QVector<double>{kNaN, kInf, 21.0, -kInf, 23.0} << false << Window(19, 25) << 2;
    QTest::newRow("NaN with thresholds") << QVector<double>{20.0, kNaN, 24.0} << true << Window(3, 42) << 2;
    QTest::newRow("only NaN") << QVector<double>{kNaN, kNaN, kNaN} << false << Window(-1, 1) << 0;
    QTest::newRow("only NaN, thresholds") << QVector<double>{kNaN, kNaN, kNaN} << true << Window(3, 42) << 0;
}

void TestCurveForm::samplesThatAreNotNumbers()
{
    QFETCH(QVector<double>, values);
    QFETCH(bool, thresholds);
    QFETCH(Window, y);
    QFETCH(int, plotted);
    views::UnitScope unit(0, 1);
    auto logger = curveLogger({series(values, 1, thresholds, 5.0, 40.0)});
    CurveForm form;
    form.resize(639, 508);
    form.setDevice(logger.get());
    QCOMPARE(yRange(form), y);
    QCOMPARE(attachedCurves(form).at(1).size(), plotted);
    form.tick();
    QVERIFY(std::isfinite(xRange(form).first) && std::isfinite(xRange(form).second));
    for (int k = 0; k < values.size(); ++k) {
        // Picks go by the sample's index in the log and not by its place among the plotted points.
        // In 20, NaN, 24, 22 the position 2.25 must read 24, although 24 is the second point
        // plotted.
        form.do_pickerClick(QPointF(k + 0.25, 0.0));
        if (std::isfinite(values.at(k)))
            QCOMPARE(textOf(form, "ed_info_get_val"), QStringLiteral("%1 °C").arg(values.at(k), 0, 'f', 1));
        else
            QCOMPARE(textOf(form, "ed_info_get_val"), QStringLiteral("--- °C"));
    }
    // The plot draws the finite part (its bounding rectangle stays finite).
    const QRectF bounds = static_cast<QwtPlotCurve *>(form.plotWidget()->itemList(QwtPlotItem::Rtti_PlotCurve).at(1))->boundingRect();
    QVERIFY(plotted == 0 || (std::isfinite(bounds.top()) && std::isfinite(bounds.height())));
}

void TestCurveForm::boundedZoom_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("100 samples") << 100;
    QTest::newRow("2 samples") << 2;
    QTest::newRow("no samples") << 0;
    QTest::newRow("125440 samples") << 125440;
}

// Presses each zoom button 200 times. Unbounded, 0.8 to the power of 200 is about 4e-20, too
// narrow for doubles near 50 to tell the two ends apart, and 1.2 to the power of 200 is about
// 7e15. The out run starts from the narrow window the in run leaves, so it has to pass through the
// whole range.
void TestCurveForm::boundedZoom()
{
    QFETCH(int, count);
    auto logger = curveLogger({series(ramp(count))});
    CurveForm form;
    form.setDevice(logger.get());
    auto width = [&] { return xRange(form).second - xRange(form).first; };
    auto sound = [&] {
        const Window w = xRange(form);
        return std::isfinite(w.first) && std::isfinite(w.second) && w.second > w.first;
    };
    // The width after show all, taken before any press, is the yardstick for the upper bound
    // below.
    const double all = width();
    for (const char *name : {"bt_view_in", "bt_view_out"}) {
        // QByteArray compares the characters; comparing the two literals directly would compare
        // their addresses.
        const bool in = name == QByteArray("bt_view_in");
        double previous = width();
        for (int i = 0; i < 200; ++i) {
            QTest::mouseClick(button(form, name), Qt::LeftButton);
            // A tick now and then recentres the window on the slider, which must not undo the
            // bound or produce an empty window.
            if (i % 40 == 0)
                form.tick();
            QVERIFY2(sound(), qPrintable(QStringLiteral("%1 press %2").arg(name).arg(i)));
            const double slack = 1e-9 * previous; // a recentred window rounds its width
            // At the bound further presses leave the width as it is, so equality must pass; only a
            // step in the wrong direction fails.
            QVERIFY2(in ? width() <= previous + slack : width() >= previous - slack,
                     qPrintable(QStringLiteral("%1 press %2: %3 after %4").arg(name).arg(i).arg(width()).arg(previous)));
            previous = width();
        }
        if (in) {
            // No narrower than about a sample, and one press the other way widens it again.
            QVERIFY(width() >= 1.0 && width() < 2.0);
            QTest::mouseClick(button(form, "bt_view_out"), Qt::LeftButton);
            QVERIFY(width() > previous);
        } else {
            // Not wider than a fixed multiple of the whole log, and zoom in narrows it again.
            QVERIFY(width() > 10 * all && width() <= 25 * all);
            QTest::mouseClick(button(form, "bt_view_in"), Qt::LeftButton);
            QVERIFY(width() < previous);
        }
        form.tick();
        QVERIFY(sound());
        // Labels at the window's ends are made or left empty, never from an overflow.
        const QString left = form.axisScaleDraw()->label(xRange(form).first).text();
        QVERIFY(left.isEmpty() || left.contains('\n'));
    }
}

void TestCurveForm::tickAsksTheLoggerNothing()
{
    CountingLogger logger;
    logger.withCharts = true;
    logger.charts = {series(ramp(10))};
    CurveForm form;
    form.setDevice(&logger);
    // The fill may question the logger as it likes; only calls from here on count.
    logger.calls = 0;
    form.tick();
    QCOMPARE(logger.calls, 0);
    // The user's own actions use the view's copies too.
    form.do_pickerClick(QPointF(3.0, 0.0));
    QTest::mouseClick(button(form, "bt_view_in"), Qt::LeftButton);
    QCOMPARE(logger.calls, 0);
}

void TestCurveForm::extentLineDrawsNothing()
{
    // A log around 1 °C: the view shows 0 °C, where the extent line lies.
    views::UnitScope unit(0, 1);
    // Fifty samples of 1.0 give a vertical range of -1..3, so the row of 0 °C lies well inside the
    // canvas and a drawn extent line would show.
    auto logger = curveLogger({series(QVector<double>(50, 1.0))});
    CurveForm form;
    QVERIFY(views::showView(form, QSize(800, 500)));
    form.setDevice(logger.get());
    form.tick();
    const QImage image = canvasImage(form);
    const int zeroRow = pixelOf(form, 0.0, 0.0).y();
    // Without this check the loop below could pass on a row outside the image, where dark is
    // false.
    QVERIFY(zeroRow > 0 && zeroRow < image.height() - 1);
    QVERIFY(dark(image, pixelOf(form, 25.0, 1.0))); // the data line is drawn
    // Stops one position short of either end of the extent line, 1 to 48 of 0 to 49, and looks at
    // each pixel between.
    for (int x = pixelOf(form, 1.0, 0.0).x(); x <= pixelOf(form, 48.0, 0.0).x(); ++x)
        QVERIFY2(!dark(image, QPoint(x, zeroRow)), qPrintable(QString::number(x)));
    // The line still spans the samples: the scroll bar maps onto it.
    QCOMPARE(attachedCurves(form).first(), (QVector<QPointF>{QPointF(0, 0), QPointF(49, 0)}));
}

// A line needs two points, so a single sample would leave no trace without a mark, and two make
// only a short stroke. In the third row the log has two samples but just one can be drawn. The
// values are equal so that the line is level and can't reach the probed pixel.
void TestCurveForm::fewSamplesShowMarks_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<bool>("marks");
    QTest::newRow("one sample") << QVector<double>{5.0} << true;
    QTest::newRow("two samples") << QVector<double>{5.0, 5.0} << true;
    QTest::newRow("two samples, one not a number")
        << QVector<double>{5.0, std::numeric_limits<double>::quiet_NaN()} << true;
    QTest::newRow("three samples: a line") << QVector<double>{5.0, 5.0, 5.0} << false;
}

void TestCurveForm::fewSamplesShowMarks()
{
    QFETCH(QVector<double>, values);
    QFETCH(bool, marks);
    views::UnitScope unit(0, 1);
    auto logger = curveLogger({series(values)});
    CurveForm form;
    QVERIFY(views::showView(form, QSize(800, 500)));
    form.setDevice(logger.get());
    form.tick();
    const QImage image = canvasImage(form);
    for (int i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values.at(i)))
            continue;
        // Three pixels above the sample: inside a mark, outside a level line of width 2.
        const QPoint above = pixelOf(form, i, values.at(i)) - QPoint(0, 3);
        QCOMPARE(dark(image, above), marks);
    }
    QVERIFY(saveWindowGrab(&form, QStringLiteral("samples-%1").arg(values.size())));
}

// Each row names one action between two ticks and whether the next tick has to repaint the canvas.
// Only the first row, where nothing happens, expects no paint.
void TestCurveForm::tickRedrawsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("redraw");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("zoom in") << "in" << true;
    QTest::newRow("zoom out") << "out" << true;
    QTest::newRow("scroll bar moved") << "scroll" << true;
    QTest::newRow("show all after a zoom") << "all" << true;
    QTest::newRow("the other field") << "field" << true;
    QTest::newRow("the logger again") << "logger" << true;
    QTest::newRow("narrower view") << "resize" << true;
}

// Works in three stages: ticks on a settled view paint nothing, the first tick after a change
// paints if the change calls for it, and the tick after that is idle again. A missing repaint
// would leave a stale curve; a needless one would redraw 2000 samples on every tick.
void TestCurveForm::tickRedrawsOnlyWhatChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, redraw);
    views::UnitScope unit(0, 1);
    auto logger = curveLogger({series(ramp(2000)), series(ramp(2000, -5.0, 0.3), 2)});
    CurveForm form;
    QVERIFY(views::showView(form, QSize(900, 500)));
    form.setDevice(logger.get());
    // Starts from a zoomed window, so that show all has something to change. The tick and
    // processEvents that follow use up the pending paints before counting begins.
    QTest::mouseClick(button(form, "bt_view_in"), Qt::LeftButton);
    form.tick();
    QCoreApplication::processEvents();
    PaintCounter counter(form.plotWidget()->canvas());
    for (int i = 0; i < 3; ++i) {
        form.tick();
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.paints, 0);

    auto *scroll = form.findChild<QScrollBar *>(QStringLiteral("sb_view"));
    if (change == QLatin1String("in") || change == QLatin1String("out") || change == QLatin1String("all"))
        QTest::mouseClick(button(form, qPrintable(QStringLiteral("bt_view_") + change)), Qt::LeftButton);
    else if (change == QLatin1String("scroll"))
        scroll->setValue(scroll->value() / 2); // keys and the trough emit no sliderMoved
    else if (change == QLatin1String("field"))
        form.findChild<QComboBox *>(QStringLiteral("cb_select"))->setCurrentIndex(1);
    else if (change == QLatin1String("logger"))
        form.setDevice(logger.get());
    else if (change == QLatin1String("resize"))
        form.resize(300, 500);
    QCoreApplication::processEvents();
    // Paints caused by the action itself have been delivered by now and are dropped, so the count
    // below belongs to the tick alone.
    counter.paints = 0;
    form.tick();
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints > 0, redraw);
    // Then idle again.
    counter.paints = 0;
    form.tick();
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
}

// The ramp runs from -10 to -10 + 0.25 * 199 = 39.75, which with the margin of 2 gives -12..41.75;
// the thresholds 0 and 30 lie inside and add nothing. The last index 125439 is 39 within its
// period of 200, so its value is -10 + 9.75 = -0.25.
void TestCurveForm::largestLog()
{
    views::UnitScope unit(0, 2);
    const int n = 125440;
    auto logger = curveLogger({series(ramp(n, -10.0, 0.25), 1, true, 0.0, 30.0)}, true);
    logger->intervalSeconds = 600;
    CurveForm form;
    form.resize(1000, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.setDevice(logger.get());
    QCOMPARE(form.values().size(), n);
    // Each sample is on the curve; a long log isn't thinned out for drawing.
    QCOMPARE(attachedCurves(form).at(1).size(), n);
    QCOMPARE(xRange(form), Window(-5, n + 5));
    QCOMPARE(yRange(form), Window(-12, 41.75));
    form.tick();
    QVERIFY(near(xRange(form), Window(-5.5, n + 4.5)));
    form.do_pickerClick(QPointF(n - 1, 0.0));
    QCOMPARE(textOf(form, "ed_info_get_dt"),
             logger->start.addSecs(qint64(n - 1) * 600).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QCOMPARE(textOf(form, "ed_info_get_val"), QStringLiteral("-0.25 °C"));
    QVERIFY(saveWindowGrab(&form, QStringLiteral("125440")));
}

void TestCurveForm::zoomButtonsHaveIcons()
{
    CurveForm form;
    for (const char *name : {"bt_view_in", "bt_view_out"}) {
        const QIcon icon = button(form, name)->icon();
        QVERIFY2(!icon.isNull(), name);
        // A QIcon built from a file that can't be loaded need not be null, but its pixmap is. Both
        // checks are needed to prove that there is a picture.
        QVERIFY2(!icon.pixmap(16, 16).isNull(), name);
    }
    // Not the same picture.
    QVERIFY(button(form, "bt_view_in")->icon().pixmap(16, 16).toImage()
            != button(form, "bt_view_out")->icon().pixmap(16, 16).toImage());
}

// The whole path with a simulated chip: start a mission, let the clock run, select the row so the
// panel reads the logger, and compare the curve page with what the device then holds. The reading
// must be complete before the page's values mean anything.
void TestCurveForm::ds1921ReadInThePanel()
{
    panel::Fixture f;
    f.addIdChip();
    auto chip = f.addDs1921(0x11);
    DeviceForm &deviceForm = f.makePanel();
    f.startMission(f.deviceOf(chip->rom()));
    f.clock->advanceMs(5 * kHourMs);
    f.clickRow(0);
    TabletDevice *device = deviceForm.selectedDevice();
    QVERIFY(device && device->isReadComplete());
    deviceForm.showPage(4);
    CurveForm *form = deviceForm.curvePage();
    const ChartData *chart = device->chart(0);
    // Five hours at one sample a minute make about 300; the bound allows for one fewer at the edge
    // of the period.
    QVERIFY(chart && chart->values.size() >= 299);
    QVector<double> expected;
    // The form's values are in the display unit while the chart holds them unconverted, so the
    // expectation takes the same conversion.
    for (double v : chart->values)
        expected.append(TemperatureFormat::instance().toDisplay(v));
    QCOMPARE(form->values(), expected);
    // The chip logged its samples one a minute from the mission start.
    QCOMPARE(chart->values.size(), chip->samples().size());
    QCOMPARE(form->axisScaleDraw()->start, device->chartStart());
    QCOMPARE(form->axisScaleDraw()->interval, 60);
    QVERIFY(!form->findChild<QPushButton *>(QStringLiteral("bt_view_update"))->isHidden());
    QCOMPARE(xRange(*form), Window(-5, expected.size() + 5));
    deviceForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&deviceForm));
    form->tick();
    QVERIFY(saveWindowGrab(&deviceForm, QStringLiteral("curve")));

    // The button asks the panel to read the logger again.
    int steps = 0;
    // Reading moves the progress dialog, so more than one step proves that the button started a
    // real read and didn't just redraw the copy at hand. The values stay as they were.
    deviceForm.progressDialog()->setStepHook([&](int) { ++steps; });
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("bt_view_update")), Qt::LeftButton);
    QVERIFY(steps > 1);
    QCOMPARE(form->values(), expected);
}

// Supplies main with a QApplication, which the widgets need, and runs the slots of the class. The
// moc include after it is required because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(TestCurveForm)
#include "tst_curveform.moc"
