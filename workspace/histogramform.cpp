/*
 * Draws a logger's histogram as bars and shows the range and count of the bar under the picker.
 * Bin j is centred on the x coordinate j, and that one index links the bar, its axis label, its
 * range text and its count. setDevice() is the way in: it leads to fill() or clear(), which both
 * replace the counts and texts before the plot is redrawn. Picker events then read only those
 * stored copies, not the logger.
 */
#include "workspace/histogramform.h"

#include "devices/tabletdevice.h"
#include "foundation/channelformat.h"
#include "workspace/viewparts.h"
#include "ui_histogramform.h"

#include <qwt_interval.h>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_histogram.h>
#include <qwt_plot_picker.h>
#include <qwt_samples.h>

#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

// The bin under a plot coordinate, or -1 when the coordinate is not a number or lies too far
// out for an int.
int binAt(double x)
{
    // Bar j spans j - 0.5 to j + 0.5, so half a bin is added before truncating: x = 2.7 gives 3.2
    // and so bin 3.
    const double shifted = x + 0.5;
    // Tested before the cast, because converting a double that doesn't fit an int is undefined
    // behaviour.
    if (!std::isfinite(shifted) || shifted <= -1.0 || shifted >= 2147483647.0)
        return -1;
    return static_cast<int>(shifted); // truncation toward zero
}

} // namespace

HistogramAxisCaption::HistogramAxisCaption() = default;
HistogramAxisCaption::~HistogramAxisCaption() = default;

QwtText HistogramAxisCaption::label(double value) const
{
    // Only values whose truncation is a valid index name a bin; everything else (negative,
    // beyond the bins, not a number) gets the empty text.
    if (!std::isfinite(value) || value <= -1.0 || value >= static_cast<double>(labels.size()))
        return QwtText(emptyText);
    const int k = static_cast<int>(value); // truncation toward zero
    if (k < 0 || k >= labels.size())
        return QwtText(emptyText);
    return QwtText(labels.at(k));
}

void HistogramAxisCaption::invalidate()
{
    // The base class keeps this call protected; the form needs it whenever it replaces the label
    // texts.
    invalidateCache();
}

HistogramForm::HistogramForm(QWidget *parent) : QWidget(parent), ui(new Ui::HistogramForm)
{
    ui->setupUi(this);

    plot = new QwtPlot(this);
    ui->vLay->addWidget(plot);
    auto *picker = setUpPlot(plot);
    // Both signals lead to one slot, so the fields are filled at the first point and follow while
    // the picker moves.
    connect(picker, qOverload<const QPointF &>(&QwtPlotPicker::appended), this,
            &HistogramForm::do_pickerClick);
    connect(picker, qOverload<const QPointF &>(&QwtPlotPicker::moved), this,
            &HistogramForm::do_pickerClick);

    // Stays unattached until fill() has bins to show.
    histogram = new QwtPlotHistogram(QString());
    histogram->setPen(QPen(QBrush(QColor(0, 0, 0)), 1, Qt::SolidLine));
    histogram->setBrush(QBrush(QColor(127, 127, 255), Qt::SolidPattern));

    // The plot takes ownership of the scale draw, so the destructor doesn't delete it; the pointer
    // is kept for changing the texts.
    axisCaption = new HistogramAxisCaption;
    plot->setAxisScaleDraw(QwtPlot::xBottom, axisCaption);
}

HistogramForm::~HistogramForm()
{
    // Detached first so that the plot, a child widget destroyed later, has no item left to delete
    // a second time.
    histogram->detach();
    delete histogram;
    delete ui;
}

void HistogramForm::setDevice(TabletDevice *newDevice)
{
    device = newDevice;
    if (device && device->hasHistogram())
        fill();
    else
        clear();
}

void HistogramForm::fill()
{
    // Needs a non-null device, which setDevice() checks before calling.
    ui->bt_update->setVisible(device->isDevice());

    const QVector<double> *bins = device->histogramBins();
    if (!bins) {
        // Nothing of an earlier logger may stay on screen: no bars, no counts for the picker.
        counts.clear();
        histogram->detach();
        plot->setAxisScale(QwtPlot::xBottom, lowerBoundFlip ? -1.5 : -1.55, 1.0, 0.0);
    } else {
        counts = *bins;
        QVector<QwtIntervalSample> samples;
        samples.reserve(counts.size());
        // Starting at 0 gives a y axis of 0 to 10 when there are no bins or all are zero; a
        // highest count of 12 gives 0 to 22.
        double max = 0.0;
        for (int j = 0; j < counts.size(); ++j) {
            const double count = counts.at(j);
            samples.append(QwtIntervalSample(
                count, QwtInterval(j - 0.5, j + 0.5, QwtInterval::IncludeBorders)));
            if (count > max)
                max = count;
        }
        histogram->setSamples(samples);
        histogram->attach(plot);
        // The lower bound alternates between -1.55 and -1.5 from one filled histogram to the next,
        // so the scale differs even when the bin count is the same; Qwt's scale widget lays its
        // labels out again only for a changed scale. Four bins give -1.55 to 4.5 at first. The
        // step 0.0 lets Qwt choose the tick distance.
        plot->setAxisScale(QwtPlot::xBottom, lowerBoundFlip ? -1.5 : -1.55, counts.size() + 0.5,
                           0.0);
        plot->setAxisScale(QwtPlot::yLeft, 0.0, max + 10.0, 0.0);
        lowerBoundFlip = !lowerBoundFlip;
    }

    const int kind = device->histogramKind();
    const QVector<QPair<double, double>> *ranges = device->histogramRanges();
    axisCaption->labels.clear();
    axisCaption->rangeTexts.clear();
    // Without ranges both lists stay empty: the bars are still drawn, but ticks and picker get the
    // empty text.
    if (ranges) {
        const QString unit = channelUnitText(kind);
        for (const QPair<double, double> &range : *ranges) {
            const QString a = channelValueText(range.first, kind);
            const QString b = channelValueText(range.second, kind);
            axisCaption->labels.append(QObject::tr("от %1\nдо %2").arg(a, b));
            axisCaption->rangeTexts.append(QObject::tr("от %1 до %2 %3").arg(a, b, unit));
        }
    }
    // The labels changed under possibly the same ticks: drop what the scale draw cached.
    axisCaption->invalidate();
    // A range and count picked earlier would describe the previous contents.
    clearPick();
    plot->updateAxes();
    plot->replot();
}

void HistogramForm::clear()
{
    axisCaption->labels.clear();
    axisCaption->rangeTexts.clear();
    axisCaption->invalidate();
    plot->setAxisScale(QwtPlot::xBottom, lowerBoundFlip ? -1.5 : -1.55, 1.0, 0.0);
    counts.clear();
    histogram->detach();
    clearPick();
    plot->updateAxes();
    plot->replot();
    // When setDevice() leads here the button is always hidden, since the device is null or has no
    // histogram.
    ui->bt_update->setVisible(device && device->isDevice() && device->hasHistogram());
}

void HistogramForm::clearPick()
{
    ui->ed_info_range->clear();
    ui->ed_info_value->clear();
}

void HistogramForm::do_pickerClick(const QPointF &fPos)
{
    if (counts.isEmpty())
        return;
    const int k = binAt(fPos.x());
    // Range texts and counts are bounded separately, as the ranges may be absent while counts
    // exist.
    ui->ed_info_range->setText(k >= 0 && k < axisCaption->rangeTexts.size()
                                   ? axisCaption->rangeTexts.at(k)
                                   : axisCaption->emptyText);
    ui->ed_info_value->setText(k >= 0 && k < counts.size()
                                   ? QString::number(counts.at(k), 'f', 0)
                                   : QStringLiteral("---"));
}

void HistogramForm::on_bt_update_clicked()
{
    emit sg_updateDevice();
}
