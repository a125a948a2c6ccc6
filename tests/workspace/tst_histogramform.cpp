// The histogram view: the 64 bins of a DS1921 read on the emulated bus against the chip's
// own histogram registers, the axis ranges with their alternating lower end, picks, labels
// in °F, and a logger without bins after one with them.

#include "workspace/histogramform.h"

#include "foundation/temperatureformat.h"
#include "tests/support/viewfixtures.h"
#include "tests/support/windowgrab.h"

#include <qwt_plot.h>
#include <qwt_plot_histogram.h>
#include <qwt_scale_div.h>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using onewire::emu::Ds1921Chip;

namespace {

// The name must be the object name of a QLineEdit inside the form: findChild gives null for any
// other, and the text is read straight from its result.
QString textOf(HistogramForm &form, const char *name)
{
    return form.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
}

QPair<double, double> xRange(HistogramForm &form)
{
    const QwtInterval i = form.plotWidget()->axisInterval(QwtPlot::xBottom);
    return qMakePair(i.minValue(), i.maxValue());
}

QPair<double, double> yRange(HistogramForm &form)
{
    const QwtInterval i = form.plotWidget()->axisInterval(QwtPlot::yLeft);
    return qMakePair(i.minValue(), i.maxValue());
}

// Looks at what is attached to the plot, so it also answers for a form that was never shown on
// screen.
bool barsShown(HistogramForm &form)
{
    return !form.plotWidget()->itemList(QwtPlotItem::Rtti_PlotHistogram).isEmpty();
}

// Bins of 2 °C from 0 °C, counts chosen by the test.
views::ScriptedViewLogger *binsLogger(const QVector<double> &counts, bool live = false)
{
    // The caller owns the logger; the tests here put it into a unique_ptr before they hand the
    // bare pointer to the form.
    auto *logger = new views::ScriptedViewLogger(7, live);
    logger->withHistogram = true;
    logger->bins = counts;
    // Each range ends half a degree short of the next one: bin 5 gets 10.0 to 11.5 and bin 6
    // starts at 12.0, so a text built from the wrong neighbour shows.
    for (int j = 0; j < counts.size(); ++j)
        logger->ranges.append(qMakePair(2.0 * j, 2.0 * j + 1.5));
    return logger;
}

} // namespace

// Qt Test runs the private slots itself. A slot whose name ends in _data runs before the slot it
// is named after, which is then called once for each row.
class TestHistogramForm : public QObject
{
    Q_OBJECT

private slots:
    void binsOfAnEmulatedDs1921();
    void axisRanges_data();
    void axisRanges();
    void picks_data();
    void picks();
    void labelsInFahrenheit();
    void tickLabelsOutsideTheBins_data();
    void tickLabelsOutsideTheBins();
    void nothingStaleAfterAnotherLogger_data();
    void nothingStaleAfterAnotherLogger();
    void secondLoggerWithTheSameBinCountRelabels();
};

void TestHistogramForm::binsOfAnEmulatedDs1921()
{
    emulated::Logger logger;
    QCOMPARE(logger.run(views::ds1921Mission(30 * kHourMs)), QString());
    // A failed cast gives null, and the QVERIFY after it leaves the test before the chip is used.
    auto chip = std::dynamic_pointer_cast<Ds1921Chip>(logger.chip());
    QVERIFY(chip);
    // The chip's histogram registers: 64 little-endian 16-bit counts at 0x800.
    const QByteArray registers = chip->memory(0x800, 128);
    QVector<double> expected;
    // The casts to uchar keep bytes from 0x80 up from turning negative. Low byte 0x2C with high
    // byte 0x01 gives 44 + 256 = 300.
    for (int j = 0; j < 64; ++j)
        expected.append(uchar(registers.at(2 * j)) | (uchar(registers.at(2 * j + 1)) << 8));
    // And they count what the chip logged: bin j holds the raw codes 4j .. 4j+3.
    QVector<double> fromSamples(64, 0.0);
    // Integer division drops the two low bits, so raw codes 68 to 71 all count in bin 17. A raw
    // code has to stay below 256 to fall within the 64 bins.
    for (const Ds1921Chip::LoggedSample &s : chip->samples())
        fromSamples[s.raw / 4] += 1.0;
    // Compares the chip with itself before the form is involved, so a mismatch here lies in the
    // emulation and not in the view.
    QCOMPARE(expected, fromSamples);

    HistogramForm form;
    form.resize(653, 484);
    form.setDevice(logger.device());
    QCOMPARE(form.binCounts(), expected);
    const double largest = *std::max_element(expected.begin(), expected.end());
    // Rules out an empty mission, for which the checks below would compare nothing but zeros.
    QVERIFY(largest > 0);
    QCOMPARE(yRange(form), qMakePair(0.0, largest + 10.0));
    // Only the upper end is compared, since the lower one depends on how many fills came before.
    QCOMPARE(xRange(form).second, 64.5);
    QVERIFY(barsShown(form));
    auto *bars = static_cast<QwtPlotHistogram *>(
        form.plotWidget()->itemList(QwtPlotItem::Rtti_PlotHistogram).first());
    QCOMPARE(int(bars->dataSize()), 64);
    // A bar is centred on its bin number: bin 0 covers -0.5 to 0.5 and bin 63 covers 62.5 to 63.5,
    // which leaves one unit free up to the axis end at 64.5.
    QCOMPARE(bars->sample(0).interval.minValue(), -0.5);
    QCOMPARE(bars->sample(63).interval.maxValue(), 63.5);
    QCOMPARE(bars->sample(17).value, expected.at(17));
    // isHidden works before the form is shown, when isVisible would still be false for every
    // child.
    QVERIFY(!form.findChild<QPushButton *>(QStringLiteral("bt_update"))->isHidden());

    // The range of a bin in the chip's own conversion: codes 4j to 4j+3.
    const int busiest = int(std::max_element(expected.begin(), expected.end()) - expected.begin());
    // Picks off the centre of the bar, which must still find the same bin. If several bins share
    // the largest count, max_element gives the first of them.
    form.do_pickerClick(QPointF(busiest + 0.3, 1.0));
    const QString from = TemperatureFormat::instance().text(Ds1921Chip::rawToCelsius(Ds1921Chip::Variant::G, 4 * busiest));
    const QString to = TemperatureFormat::instance().text(Ds1921Chip::rawToCelsius(Ds1921Chip::Variant::G, 4 * busiest + 3));
    QCOMPARE(textOf(form, "ed_info_range"), QStringLiteral("от %1 до %2 °C").arg(from, to));
    QCOMPARE(textOf(form, "ed_info_value"), QString::number(largest, 'f', 0));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    saveWindowGrab(&form, QStringLiteral("ds1921"));
}

void TestHistogramForm::axisRanges_data()
{
    QTest::addColumn<QVector<double>>("counts");
    QTest::addColumn<double>("xHigh");
    QTest::addColumn<double>("yHigh");
    // The upper ends follow from the counts: bins + 0.5 across and the largest count + 10 upwards,
    // here 64.5 and 3 + 10 = 13.
    QTest::newRow("64 bins") << QVector<double>(64, 3.0) << 64.5 << 13.0;
    QTest::newRow("all zero") << QVector<double>(10, 0.0) << 10.5 << 10.0;
    // The lower end is expected to alternate for this row too, although the list of counts is
    // empty.
    QTest::newRow("no bins") << QVector<double>{} << 0.5 << 10.0;
    QVector<double> peaked(64, 1.0);
    // The largest value a 16-bit count can hold.
    peaked[40] = 65535.0;
    QTest::newRow("full bin") << peaked << 64.5 << 65545.0;
}

void TestHistogramForm::axisRanges()
{
    QFETCH(QVector<double>, counts);
    QFETCH(double, xHigh);
    QFETCH(double, yHigh);
    // Declared before the form, so the logger outlives the form that points to it.
    std::unique_ptr<views::ScriptedViewLogger> logger(binsLogger(counts));
    HistogramForm form;
    form.setDevice(logger.get());
    // Either end may come first; what the test fixes is that the next fill takes the other one and
    // the third returns to this one.
    const double firstLow = xRange(form).first;
    QVERIFY(firstLow == -1.5 || firstLow == -1.55);
    QCOMPARE(xRange(form).second, xHigh);
    QCOMPARE(yRange(form), qMakePair(0.0, yHigh));
    // The same logger again: the other lower end, the rest unchanged.
    form.setDevice(logger.get());
    QCOMPARE(xRange(form).first, firstLow == -1.5 ? -1.55 : -1.5);
    QCOMPARE(xRange(form).second, xHigh);
    form.setDevice(logger.get());
    QCOMPARE(xRange(form).first, firstLow);
    QVERIFY(form.findChild<QPushButton *>(QStringLiteral("bt_update"))->isHidden());
}

void TestHistogramForm::picks_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("value");
    // The rows fit a pick that adds a half and cuts towards zero: -1.2 becomes -0.7 and then bin
    // 0, -1.6 becomes -1.1 and then -1, outside the bins. Likewise 7.49 gives 7 and 7.5 gives 8.
    QTest::newRow("left of bin 0, truncated to it") << -1.2 << "от 0.00 до 1.50 °C" << "0";
    QTest::newRow("before bin 0") << -1.6 << "" << "---";
    QTest::newRow("middle of bin 5") << 5.0 << "от 10.00 до 11.50 °C" << "17";
    QTest::newRow("last bin") << 7.49 << "от 14.00 до 15.50 °C" << "4";
    QTest::newRow("beyond the bins") << 7.5 << "" << "---";
    // Too large for an int, where the conversion is undefined, so the range has to be checked
    // while the value is still a double.
    QTest::newRow("far out") << 1.0e300 << "" << "---";
    QTest::newRow("far out left") << -1.0e300 << "" << "---";
    // Comparisons with NaN are false, so a check that merely asks whether x is too low or too high
    // would let it through.
    QTest::newRow("not a number") << qQNaN() << "" << "---";
    QTest::newRow("infinite") << qInf() << "" << "---";
}

void TestHistogramForm::picks()
{
    QFETCH(double, x);
    QFETCH(QString, range);
    QFETCH(QString, value);
    views::UnitScope unit(0, 2);
    // Eight bins, so 7 is the last index. Bin 0 holds a real count of zero, which must read "0"
    // and not the "---" of a pick that finds no bin.
    std::unique_ptr<views::ScriptedViewLogger> logger(binsLogger({0, 1, 2, 3, 5, 17, 9, 4}));
    HistogramForm form;
    form.setDevice(logger.get());
    form.do_pickerClick(QPointF(x, 3.0));
    QCOMPARE(textOf(form, "ed_info_range"), range);
    QCOMPARE(textOf(form, "ed_info_value"), value);
}

void TestHistogramForm::labelsInFahrenheit()
{
    views::UnitScope unit(1, 2);
    std::unique_ptr<views::ScriptedViewLogger> logger(binsLogger({4, 5, 6}));
    // -40 reads the same in both units, so the upper end proves the conversion there: -38.5 × 1.8
    // + 32 = -37.3.
    logger->ranges = {{-40.0, -38.5}, {0.0, 1.5}, {100.0, 101.5}};
    HistogramForm form;
    form.setDevice(logger.get());
    HistogramAxisCaption *caption = form.axisScaleDraw();
    // Tick labels break into two lines and leave the unit out, while the range texts for the info
    // field stay on one line and carry it.
    QCOMPARE(caption->labels, (QVector<QString>{"от -40.00\nдо -37.30", "от 32.00\nдо 34.70",
                                                "от 212.00\nдо 214.70"}));
    QCOMPARE(caption->rangeTexts.at(1), QStringLiteral("от 32.00 до 34.70 °F"));
    // A tick position is cut towards zero without the added half of a pick: 2.9 stays in bin 2.
    QCOMPARE(caption->label(2.9).text(), QStringLiteral("от 212.00\nдо 214.70"));
    form.do_pickerClick(QPointF(0.0, 1.0));
    QCOMPARE(textOf(form, "ed_info_range"), QStringLiteral("от -40.00 до -37.30 °F"));
}

void TestHistogramForm::tickLabelsOutsideTheBins_data()
{
    QTest::addColumn<double>("tick");
    QTest::newRow("negative") << -1.0;
    // With three bins the valid indexes are 0 to 2, so 3.0 is the first position without a label.
    QTest::newRow("just past the last") << 3.0;
    QTest::newRow("huge") << 1.0e30;
    QTest::newRow("huge negative") << -1.0e30;
    QTest::newRow("not a number") << qQNaN();
}

void TestHistogramForm::tickLabelsOutsideTheBins()
{
    QFETCH(double, tick);
    std::unique_ptr<views::ScriptedViewLogger> logger(binsLogger({1, 2, 3}));
    HistogramForm form;
    form.setDevice(logger.get());
    QCOMPARE(form.axisScaleDraw()->label(tick).text(), QString());
    QVERIFY(!form.axisScaleDraw()->label(-0.9).text().isEmpty()); // truncates to bin 0
}

void TestHistogramForm::nothingStaleAfterAnotherLogger_data()
{
    QTest::addColumn<int>("second"); // 0 null, 1 no histogram, 2 histogram without bins
    QTest::newRow("null") << 0;
    QTest::newRow("without histogram") << 1;
    QTest::newRow("histogram without bins or ranges") << 2;
}

void TestHistogramForm::nothingStaleAfterAnotherLogger()
{
    QFETCH(int, second);
    // A live first logger has the update button showing, so finding it hidden later is the work of
    // the second setDevice.
    std::unique_ptr<views::ScriptedViewLogger> first(binsLogger({3, 8, 1}, true));
    views::ScriptedViewLogger other(9, true);
    other.withHistogram = second == 2;
    other.withBins = false;
    other.withRanges = false;

    HistogramForm form;
    form.setDevice(first.get());
    // Fills both info fields first; otherwise their being empty after the change would prove
    // nothing.
    form.do_pickerClick(QPointF(1.0, 1.0));
    QCOMPARE(textOf(form, "ed_info_value"), QStringLiteral("8"));
    const double lowAfterFirst = xRange(form).first;

    form.setDevice(second == 0 ? nullptr : &other);
    QVERIFY(!barsShown(form));
    QVERIFY(form.binCounts().isEmpty());
    QVERIFY(form.axisScaleDraw()->labels.isEmpty());
    QVERIFY(form.axisScaleDraw()->rangeTexts.isEmpty());
    QCOMPARE(form.axisScaleDraw()->label(1.0).text(), QString());
    QCOMPARE(textOf(form, "ed_info_range"), QString());
    QCOMPARE(textOf(form, "ed_info_value"), QString());
    // A pick now finds nothing of the first logger.
    form.do_pickerClick(QPointF(1.0, 1.0));
    // With no bins loaded a pick leaves the field empty, unlike a pick beside existing bins, which
    // writes "---".
    QCOMPARE(textOf(form, "ed_info_value"), QString());
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("bt_update"))->isHidden(), second != 2);
    // Only a fill with bins turns the lower end over: the clear shows the end the next
    // fill takes.
    const double lowNow = xRange(form).first;
    // If the first fill took -1.5, the clear shows -1.55 and the refill below stays at -1.55.
    QCOMPARE(lowNow, lowAfterFirst == -1.5 ? -1.55 : -1.5);
    form.setDevice(first.get());
    QCOMPARE(xRange(form).first, lowNow);
}

// Equal bin counts give equal tick positions, and Qwt caches tick labels by position. Without
// dropping that cache the axis would go on showing the first logger's ranges, so the test compares
// drawn pictures and not just the label list.
void TestHistogramForm::secondLoggerWithTheSameBinCountRelabels()
{
    views::UnitScope unit(0, 1);
    std::unique_ptr<views::ScriptedViewLogger> first(binsLogger({3, 8, 1, 4}));
    std::unique_ptr<views::ScriptedViewLogger> second(binsLogger({5, 2, 7, 6}));
    second->ranges = {{-30.0, -20.5}, {-20.0, -10.5}, {-10.0, -0.5}, {0.0, 9.5}};

    HistogramForm form;
    QVERIFY(views::showView(form, QSize(653, 484)));
    const QVector<QImage> reused = views::axesAfter(form, {first.get(), second.get()});
    // A fresh view shown the second logger twice has the same lower end of the axis.
    HistogramForm fresh;
    QVERIFY(views::showView(fresh, QSize(653, 484)));
    // Two fills here match the two on the reused form, which puts both axes at the same lower end;
    // after a single fill the pictures would differ for that reason alone.
    const QVector<QImage> alone = views::axesAfter(fresh, {second.get(), second.get()});
    QCOMPARE(xRange(fresh), xRange(form));
    QVERIFY(reused.at(1) != reused.at(0));
    QCOMPARE(reused.at(1), alone.last());
}

QTEST_MAIN(TestHistogramForm)
#include "tst_histogramform.moc"
