#include "workspace/curveform.h"

#include "devices/chartdata.h"
#include "devices/tabletdevice.h"
#include "foundation/channelformat.h"
#include "foundation/datetimeformats.h"
#include "workspace/viewparts.h"
#include "ui_curveform.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimerEvent>

#include <cmath>
#include <limits>

namespace {

// Seconds from the chart start beyond which no label is made: far past any date a logger can
// hold, and small enough that the products below stay exact in a double and in 64 bits.
constexpr double kMaxOffsetSeconds = 1.0e12;

// The narrowest window zooming in leaves, in samples, and how many times the width of the
// whole log (with its margins) zooming out may reach.
constexpr double kMinWindow = 1.0;
constexpr double kMaxWindowFactor = 20.0;

// Start plus k times interval seconds, on the logger's own clock (no time-zone rule applies),
// or an invalid time when the tick is not a number or lies absurdly far out.
QDateTime sampleTime(const QDateTime &start, int interval, double x)
{
    if (!start.isValid() || !std::isfinite(x))
        return QDateTime();
    const double k = std::trunc(x);
    const double offset = k * static_cast<double>(interval);
    if (!(std::fabs(offset) < kMaxOffsetSeconds))
        return QDateTime();
    const QDateTime fields(start.date(), start.time(), Qt::UTC);
    return fields.addSecs(static_cast<qint64>(k) * static_cast<qint64>(interval));
}

// The sample under a plot coordinate, or -1 when there is none (not a number, negative, or
// beyond count).
int sampleAt(double x, int count)
{
    if (!std::isfinite(x) || x <= -1.0 || x >= static_cast<double>(count))
        return -1;
    const int k = static_cast<int>(x); // truncation toward zero
    return k < count ? k : -1;
}

QVector<QPointF> line(double last, double y)
{
    return QVector<QPointF>{QPointF(0.0, y), QPointF(last, y)};
}

// A line needs two points and shows two only as a stroke: up to this many samples each is
// also drawn as a mark.
constexpr int kMarkedSamples = 2;

// Two bounds of an axis that differ by no more than the rounding of a recentring.
bool sameBound(double a, double b, double width)
{
    return std::fabs(a - b) <= 1.0e-9 * (std::fabs(width) + 1.0);
}

} // namespace

CurveAxisCaption::CurveAxisCaption() = default;
CurveAxisCaption::~CurveAxisCaption() = default;

QwtText CurveAxisCaption::label(double value) const
{
    const QDateTime time = sampleTime(start, interval, value);
    if (!time.isValid())
        return QwtText(QString());
    return QwtText(time.toString(dateTimeFormatTwoLines()));
}

void CurveAxisCaption::setTimeBase(const QDateTime &newStart, int newInterval)
{
    start = newStart;
    interval = newInterval;
    invalidate();
}

void CurveAxisCaption::invalidate()
{
    invalidateCache();
}

CurveForm::CurveForm(QWidget *parent) : QWidget(parent), ui(new Ui::CurveForm)
{
    // The zoom icons live in this static library's resources, which the linker keeps only
    // when something refers to them.
    Q_INIT_RESOURCE(curveicons);
    ui->setupUi(this);

    plot = new QwtPlot(this);
    ui->vLay->addWidget(plot);
    auto *picker = setUpPlot(plot);
    connect(picker, qOverload<const QPointF &>(&QwtPlotPicker::appended), this,
            &CurveForm::do_pickerClick);
    connect(picker, qOverload<const QPointF &>(&QwtPlotPicker::moved), this,
            &CurveForm::do_pickerClick);

    // The extent line only spans the range the scroll bar maps onto; drawn, it would look
    // like readings of zero.
    extentCurve = new QwtPlotCurve(QString());
    extentCurve->setPen(QPen(Qt::NoPen));
    extentCurve->setSamples(line(1.0, 0.0));
    extentCurve->attach(plot);

    dataCurve = new QwtPlotCurve(QString());
    dataCurve->setPen(QPen(QBrush(QColor(0, 0, 0)), 2, Qt::SolidLine));
    lowCurve = new QwtPlotCurve(QString());
    lowCurve->setPen(QPen(QBrush(QColor(0, 0, 255)), 2, Qt::SolidLine));
    highCurve = new QwtPlotCurve(QString());
    highCurve->setPen(QPen(QBrush(QColor(255, 0, 0)), 2, Qt::SolidLine));

    axisCaption = new CurveAxisCaption;
    plot->setAxisScaleDraw(QwtPlot::xBottom, axisCaption);

    startTimer(1000, Qt::CoarseTimer);
}

CurveForm::~CurveForm()
{
    for (QwtPlotCurve *curve : {extentCurve, dataCurve, lowCurve, highCurve}) {
        curve->detach();
        delete curve;
    }
    delete ui;
}

void CurveForm::setDevice(TabletDevice *newDevice)
{
    device = newDevice;
    showing = device && device->hasCharts();
    if (showing)
        fill();
    else
        clear();
}

void CurveForm::resetContent()
{
    ++m_content;
    dataCurve->detach();
    dataCurve->setSamples(QVector<QPointF>());
    dataCurve->setSymbol(nullptr);
    lowCurve->detach();
    highCurve->detach();
    yValues.clear();
    unitText.clear();
    kind = 0;
    ui->ed_info_get_dt->clear();
    ui->ed_info_get_val->clear();
    ui->ed_info_lim_h->clear();
    ui->ed_info_lim_l->clear();
}

void CurveForm::fill()
{
    // A fill starts from an empty plot and empty texts: nothing of an earlier logger stays.
    ui->cb_select->clear();
    resetContent();
    axisCaption->setTimeBase(device->chartStart(), device->chartInterval());
    fitTimeTicks();
    // The time labels have two lines from now on: the axis grows to hold them at once, not
    // only when the plot happens to lay itself out again.
    plot->updateLayout();
    plot->axisWidget(QwtPlot::xBottom)->update();
    ui->bt_view_update->setVisible(device->isDevice());

    const int count = device->chartCount();
    for (int i = 0; i < count; ++i) {
        const ChartData *chart = device->chart(i);
        ui->cb_select->addItem(chart ? chart->name
                                     : QObject::tr("Ошибочное поле %1").arg(i));
    }
    on_bt_view_all_clicked();
}

void CurveForm::clear()
{
    ui->cb_select->clear();
    resetContent();
    redraw();
    ui->bt_view_update->setVisible(device && device->isDevice() && device->hasCharts());
}

void CurveForm::on_cb_select_currentIndexChanged(int index)
{
    if (!device || !device->hasCharts() || index < 0 || index >= device->chartCount())
        return;
    const ChartData *chart = device->chart(index);
    if (!chart)
        return;

    resetContent();
    kind = chart->kind;
    unitText = channelUnitText(kind);

    const int n = chart->values.size();
    yValues.reserve(n);
    QVector<QPointF> points;
    points.reserve(n);
    // The y range comes from the finite samples only; a sample that is not a number is kept
    // in the values (the picker shows the dash text for it) but left out of the curve.
    double minY = std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        const double y = channelToDisplay(chart->values.at(i), kind);
        yValues.append(y);
        if (std::isfinite(y)) {
            points.append(QPointF(i, y));
            minY = qMin(minY, y);
            maxY = qMax(maxY, y);
        }
    }
    dataCurve->setSamples(points);
    if (points.size() <= kMarkedSamples) {
        dataCurve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::black), QPen(Qt::black), QSize(7, 7)));
    }
    dataCurve->attach(plot);

    extentLast = n >= 3 ? n - 1 : 1;
    extentCurve->setSamples(line(extentLast, 0.0));

    if (chart->hasThresholds) {
        const double hi = channelToDisplay(chart->highThreshold, kind);
        const double lo = channelToDisplay(chart->lowThreshold, kind);
        for (const auto &limit : {std::make_pair(hi, highCurve), std::make_pair(lo, lowCurve)}) {
            if (!std::isfinite(limit.first))
                continue;
            limit.second->setSamples(line(extentLast, limit.first));
            limit.second->attach(plot);
            minY = qMin(minY, limit.first);
            maxY = qMax(maxY, limit.first);
        }
        ui->ed_info_lim_h->setText(QStringLiteral("%1 %2").arg(channelRawText(hi, kind), unitText));
        ui->ed_info_lim_l->setText(QStringLiteral("%1 %2").arg(channelRawText(lo, kind), unitText));
    }

    if (minY > maxY) {
        // Neither a finite sample nor a threshold: the range of an empty series, -1 .. 1.
        minY = 1.0;
        maxY = -1.0;
    }
    plot->setAxisScale(QwtPlot::yLeft, minY - 2.0, maxY + 2.0, 0.0);
    plot->updateAxes();
}

void CurveForm::on_bt_view_all_clicked()
{
    ui->sb_view->setValue(ui->sb_view->maximum() / 2);
    plot->setAxisScale(QwtPlot::xBottom, -5.0, yValues.size() + 5.0, 0.0);
    plot->updateAxes();
}

double CurveForm::widestWindow() const
{
    return kMaxWindowFactor * (extentLast + 10.0);
}

void CurveForm::setWindow(double centre, double width)
{
    width = qBound(kMinWindow, width, widestWindow());
    plot->setAxisScale(QwtPlot::xBottom, centre - width / 2, centre + width / 2, 0.0);
    plot->updateAxes();
}

void CurveForm::zoom(double factor)
{
    const QwtInterval shown = plot->axisInterval(QwtPlot::xBottom);
    const double a = shown.minValue();
    const double b = shown.maxValue();
    if (!std::isfinite(a) || !std::isfinite(b) || b < a) {
        on_bt_view_all_clicked();
        return;
    }
    const double w = b - a;
    const double d = 0.1 * w;
    const double wanted = w + factor * 2.0 * d;
    const double centre = (a + b) / 2;
    // The usual step keeps a window within the bounds exactly as it was; only a step that
    // would cross a bound is cut back to it.
    if (wanted >= kMinWindow && wanted <= widestWindow()) {
        plot->setAxisScale(QwtPlot::xBottom, a - factor * d, b + factor * d, 0.0);
        plot->updateAxes();
    } else {
        setWindow(centre, wanted);
    }
}

void CurveForm::on_bt_view_in_clicked()
{
    zoom(-1.0);
}

void CurveForm::on_bt_view_out_clicked()
{
    zoom(1.0);
}

void CurveForm::on_sb_view_sliderMoved(int position)
{
    const QwtInterval shown = plot->axisInterval(QwtPlot::xBottom);
    const double a = shown.minValue();
    const double b = shown.maxValue();
    const int maximum = ui->sb_view->maximum();
    const double fraction = maximum > 0 ? static_cast<double>(position) / maximum : 0.0;
    const double centre = fraction * extentLast;
    if (!std::isfinite(a) || !std::isfinite(b) || b < a) {
        setWindow(centre, extentLast + 10.0);
        return;
    }
    const double shift = centre - (a + b) / 2;
    // The window is where it was (an idle tick): the axes stay untouched, so nothing is laid
    // out or drawn again.
    if (sameBound(shift, 0.0, b - a))
        return;
    plot->setAxisScale(QwtPlot::xBottom, a + shift, b + shift, 0.0);
    plot->updateAxes();
}

void CurveForm::fitTimeTicks()
{
    // As many major ticks as two-line date labels fit side by side into the axis, so that
    // neighbouring labels never overlap, whatever the width of the view.
    QwtScaleWidget *axis = plot->axisWidget(QwtPlot::xBottom);
    const QFontMetrics metrics(axis->font());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("0000-00-00"))
        + 2 * metrics.averageCharWidth();
    const int width = qMax(axis->width(), plot->canvas()->width());
    const int fitting = labelWidth > 0 ? width / labelWidth : 8;
    plot->setAxisMaxMajor(QwtPlot::xBottom, qBound(2, fitting, 8));
}

void CurveForm::tick()
{
    // Decides from what setDevice recorded; the logger itself is not asked, so one deleted
    // between ticks is never touched.
    if (!showing)
        return;
    fitTimeTicks();
    on_sb_view_sliderMoved(ui->sb_view->value());
    const Drawn now = drawnNow();
    if (m_drawn.valid && now.content == m_drawn.content && now.xMajor == m_drawn.xMajor
        && sameBound(now.xMin, m_drawn.xMin, now.xMax - now.xMin)
        && sameBound(now.xMax, m_drawn.xMax, now.xMax - now.xMin)
        && sameBound(now.yMin, m_drawn.yMin, now.yMax - now.yMin)
        && sameBound(now.yMax, m_drawn.yMax, now.yMax - now.yMin))
        return;
    redraw();
}

CurveForm::Drawn CurveForm::drawnNow() const
{
    Drawn drawn;
    drawn.valid = true;
    drawn.content = m_content;
    const QwtInterval x = plot->axisInterval(QwtPlot::xBottom);
    const QwtInterval y = plot->axisInterval(QwtPlot::yLeft);
    drawn.xMin = x.minValue();
    drawn.xMax = x.maxValue();
    drawn.yMin = y.minValue();
    drawn.yMax = y.maxValue();
    drawn.xMajor = plot->axisMaxMajor(QwtPlot::xBottom);
    return drawn;
}

void CurveForm::redraw()
{
    plot->replot();
    m_drawn = drawnNow();
}

void CurveForm::timerEvent(QTimerEvent *)
{
    tick();
}

void CurveForm::do_pickerClick(const QPointF &fPos)
{
    if (yValues.isEmpty())
        return;
    const QDateTime time = sampleTime(axisCaption->start, axisCaption->interval, fPos.x());
    ui->ed_info_get_dt->setText(time.isValid() ? time.toString(dateTimeFormat()) : QString());
    const int k = sampleAt(fPos.x(), yValues.size());
    const double value = k >= 0 ? yValues.at(k) : 0.0;
    if (k >= 0 && std::isfinite(value))
        ui->ed_info_get_val->setText(QStringLiteral("%1 %2").arg(channelRawText(value, kind), unitText));
    else
        ui->ed_info_get_val->setText(QStringLiteral("--- %1").arg(unitText));
}

void CurveForm::on_bt_view_update_clicked()
{
    emit sg_updateDevice();
}
