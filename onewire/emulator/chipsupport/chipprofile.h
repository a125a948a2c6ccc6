#pragma once

#include <QJsonObject>
#include <QVector>
#include <QtGlobal>
#include <functional>

namespace onewire {
namespace emu {

// Profile points: vl::Clock milliseconds since the epoch, °C (and %RH).
struct TemperaturePoint
{
    qint64 msecs = 0;
    double celsius = 0.0;
};

struct ClimatePoint
{
    qint64 msecs = 0;
    double celsius = 0.0;
    double humidity = 0.0;
};

// The temperature (and humidity) an emulated logger measures: a constant, points (linear
// between them, constant before the first and after the last) or a function per channel,
// which overrides the points and is not saved.
class ChipProfile
{
public:
    // withHumidity: the saved points carry %RH and "humidity" holds the constant.
    explicit ChipProfile(bool withHumidity = false)
        : m_withHumidity(withHumidity)
    {
    }

    void setTemperature(double celsius); // drops the points and the temperature function
    void setHumidity(double rh);         // drops the humidity function
    void setPoints(const QVector<ClimatePoint> &points); // drops both functions
    void setPoints(const QVector<TemperaturePoint> &points);
    void setTemperatureFunction(std::function<double(qint64)> fn) { m_temperatureFn = std::move(fn); }
    void setHumidityFunction(std::function<double(qint64)> fn) { m_humidityFn = std::move(fn); }

    double temperatureAt(qint64 msecs) const;
    double humidityAt(qint64 msecs) const;
    // The profile is linear (or constant) from msecs up to and including the time answered:
    // the next point after msecs, the largest time past the last point or without points, and
    // msecs itself on a point or where a function decides.
    qint64 linearUntil(qint64 msecs) const;

    // {"celsius": c, ["humidity": rh,] "points": [[ms, c(, rh)], ...]}
    QJsonObject save() const;
    // Points are [ms, c(, rh)] or {"time": local ISO date-time, "celsius": c(, "humidity": rh)}.
    // The functions are dropped. False: a malformed point (left out).
    bool load(const QJsonObject &profile);

private:
    double valueAt(const std::function<double(qint64)> &fn, double constant, double ClimatePoint::*channel,
                   qint64 msecs) const;

    bool m_withHumidity;
    double m_celsius = 20.0;
    double m_humidity = 50.0;
    QVector<ClimatePoint> m_points;
    std::function<double(qint64)> m_temperatureFn;
    std::function<double(qint64)> m_humidityFn;
};

} // namespace emu
} // namespace onewire
