#pragma once

#include "foundation/temperatureformat.h"
#include "tests/support/emulatedloggers.h"
#include "tests/support/fakelogger.h"
#include "tests/support/testtime.h"

#include <QImage>
#include <QSize>
#include <QVector>
#include <QtTest>

#include <initializer_list>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

// Loggers for the view tests and the redraw benchmark: a DS1921G read after a mission on the
// emulated bus, and a fake logger whose series, histogram and alarm log a test sets freely.
namespace views {

// Sets the temperature unit (0 °C, 1 °F, 2 K) and decimals for its lifetime.
struct UnitScope
{
    UnitScope(int unit, int decimals)
        : savedUnit(TemperatureFormat::instance().unit)
        , savedDecimals(TemperatureFormat::instance().decimals)
    {
        TemperatureFormat::instance().unit = unit;
        TemperatureFormat::instance().decimals = decimals;
    }
    ~UnitScope()
    {
        TemperatureFormat::instance().unit = savedUnit;
        TemperatureFormat::instance().decimals = savedDecimals;
    }
    UnitScope(const UnitScope &) = delete;
    UnitScope &operator=(const UnitScope &) = delete;
    int savedUnit;
    int savedDecimals;
};

// A DS1921G mission of the given length at one sample a minute, its profile swinging across
// both thresholds.
inline emulated::Model ds1921Mission(qint64 missionMs)
{
    emulated::Model model = *emulated::model(QStringLiteral("DS1921G"));
    model.missionMs = missionMs;
    return model;
}

// The x axis of a plot as drawn now: the plot lays itself out for its current labels (what
// the event loop would do before the next paint), then the axis paints from its label cache.
inline QImage xAxisImage(QwtPlot *plot)
{
    plot->updateLayout();
    return plot->axisWidget(QwtPlot::xBottom)->grab().toImage();
}

// Resizes and shows a view; true once it is on screen.
template <typename View>
bool showView(View &view, const QSize &size)
{
    view.resize(size);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// The x axis as drawn after each logger handed to the view in turn.
template <typename View>
QVector<QImage> axesAfter(View &view, std::initializer_list<TabletDevice *> loggers)
{
    QVector<QImage> images;
    for (TabletDevice *logger : loggers) {
        view.setDevice(logger);
        images.append(xAxisImage(view.plotWidget()));
    }
    return images;
}

class ScriptedViewLogger : public FakeLogger
{
public:
    explicit ScriptedViewLogger(quint64 serial = 0x42, bool live = false)
        : FakeLogger(romFromHex("21 42 00 00 00 00 00 00"), nullptr)
        , m_live(live)
    {
        rom[1] = static_cast<short>(serial & 0xFF);
    }

    bool isDevice() const override { return m_live; }
    bool hasCharts() const override { return withCharts; }
    QDateTime chartStart() const override { return start; }
    int chartInterval() const override { return intervalSeconds; }
    int chartCount() const override { return charts.size(); }
    const ChartData *chart(int index) const override
    {
        if (index < 0 || index >= charts.size() || nullCharts.contains(index))
            return nullptr;
        return &charts.at(index);
    }
    bool hasHistogram() const override { return withHistogram; }
    int histogramKind() const override { return binKind; }
    const QVector<double> *histogramBins() const override { return withBins ? &bins : nullptr; }
    const QVector<QPair<double, double>> *histogramRanges() const override
    {
        return withRanges ? &ranges : nullptr;
    }
    bool hasAlarmLog() const override { return withAlarmLog; }
    const QVector<QVector<QString>> *alarmLog() const override { return withTable ? &table : nullptr; }

    bool withCharts = false;
    QDateTime start;
    int intervalSeconds = 60;
    QVector<ChartData> charts;
    QVector<int> nullCharts;
    bool withHistogram = false;
    bool withBins = true;
    bool withRanges = true;
    int binKind = 1;
    QVector<double> bins;
    QVector<QPair<double, double>> ranges;
    bool withAlarmLog = false;
    bool withTable = true;
    QVector<QVector<QString>> table;

private:
    bool m_live;
};

} // namespace views
