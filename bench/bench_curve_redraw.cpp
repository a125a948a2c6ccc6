// How long the curve view takes to redraw the largest log (125,440 samples, a DS1925L
// filled to the last byte), beside a bare QwtPlot that draws one curve of the same points at
// the same canvas size: the cost of what the view adds (extent and threshold lines, grid,
// the time labels of the x axis, recentring on the scroll bar). The goal is within twice
// the bare plot.
//
// Each redraw is what the view's one-second timer does after a change (tick: recentre,
// replot) followed by a synchronous repaint of the canvas; the bare plot gets a replot and
// the same repaint. Rows: the whole log shown, and a window of about a day zoomed in.
//
// Then the idle timer: ticks with nothing changed, counting the canvas paints and the
// processor time they take. The goal is no paint and no measurable time.
//
// Run by hand: QT_QPA_PLATFORM=offscreen build/bench/bench_curve_redraw [repetitions]

#include "tests/support/viewfixtures.h"
#include "workspace/curveform.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>

#include <ctime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kSamples = 125440;

double medianMs(int repetitions, const std::function<void()> &redraw)
{
    redraw(); // the first paint lays out the axes and fills caches
    std::vector<double> times;
    times.reserve(repetitions);
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        redraw();
        times.push_back(timer.nsecsElapsed() / 1.0e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void repaintNow(QwtPlot *plot)
{
    plot->canvas()->repaint();
}

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1.0e3 + t.tv_nsec / 1.0e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    views::ScriptedViewLogger logger(7, true);
    logger.withCharts = true;
    logger.start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    logger.intervalSeconds = 600;
    ChartData chart;
    chart.name = QStringLiteral("Температура");
    chart.kind = 1;
    chart.hasThresholds = true;
    chart.lowThreshold = 2.0;
    chart.highThreshold = 8.0;
    for (int i = 0; i < kSamples; ++i)
        chart.values.append(5.0 + 4.0 * std::sin(i / 40.0) + 0.25 * ((i * 7919) % 13) / 13.0);
    chart.calcStatistics();
    logger.charts = {chart};

    CurveForm form;
    form.resize(1000, 640);
    form.show();
    form.setDevice(&logger);
    form.tick();
    QApplication::processEvents();
    QwtPlot *viewPlot = form.plotWidget();

    QwtPlot bare;
    bare.setCanvasBackground(QBrush(Qt::white));
    bare.resize(viewPlot->size());
    QVector<QPointF> points;
    points.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i)
        points.append(QPointF(i, chart.values.at(i)));
    auto *curve = new QwtPlotCurve;
    curve->setPen(QPen(Qt::black, 2));
    curve->setSamples(points);
    curve->attach(&bare);
    bare.show();
    QApplication::processEvents();
    // The same canvas size: the axes of the two plots take different room.
    bare.resize(bare.size() + viewPlot->canvas()->size() - bare.canvas()->size());
    QApplication::processEvents();

    std::printf("curve redraw, %d samples, canvas %dx%d (bare %dx%d), median of %d\n", kSamples,
                viewPlot->canvas()->width(), viewPlot->canvas()->height(), bare.canvas()->width(),
                bare.canvas()->height(), repetitions);
    std::printf("%-22s %12s %12s %8s\n", "window", "view ms", "bare ms", "ratio");
    struct Row
    {
        const char *name;
        double from, to;
    };
    for (const Row &row : {Row{"whole log", -5.5, kSamples + 4.5}, Row{"one day zoomed in", 60000.0, 60144.0}}) {
        if (row.from > 0) {
            // Zoom in until the window is about a day, then let the tick recentre it.
            while (viewPlot->axisInterval(QwtPlot::xBottom).width() > row.to - row.from)
                form.findChild<QPushButton *>(QStringLiteral("bt_view_in"))->click();
        }
        form.tick();
        const QwtInterval shown = viewPlot->axisInterval(QwtPlot::xBottom);
        bare.setAxisScale(QwtPlot::xBottom, shown.minValue(), shown.maxValue());
        const QwtInterval y = viewPlot->axisInterval(QwtPlot::yLeft);
        bare.setAxisScale(QwtPlot::yLeft, y.minValue(), y.maxValue());
        bare.replot();
        QApplication::processEvents();
        const double view = medianMs(repetitions, [&] {
            // The tick finds nothing changed; the replot is the one it makes after a change.
            form.tick();
            viewPlot->replot();
            repaintNow(viewPlot);
        });
        const double plain = medianMs(repetitions, [&] {
            bare.replot();
            repaintNow(&bare);
        });
        std::printf("%-22s %12.2f %12.2f %8.2f\n", row.name, view, plain, view / plain);
    }

    // The idle timer: the whole log shown, nothing touched.
    form.findChild<QPushButton *>(QStringLiteral("bt_view_all"))->click();
    form.tick();
    QApplication::processEvents();
    PaintCounter counter;
    viewPlot->canvas()->installEventFilter(&counter);
    const int idleTicks = 10 * repetitions;
    const double before = processCpuMs();
    for (int i = 0; i < idleTicks; ++i) {
        form.tick();
        QApplication::processEvents();
    }
    const double cpu = processCpuMs() - before;
    std::printf("idle ticks %d: canvas paints %d, processor time %.3f ms per tick\n", idleTicks, counter.paints,
                cpu / idleTicks);
    return 0;
}
