/*
 * Supplies the temperature and humidity a chip sees at a given time. Each channel asks its
 * function first, then the shared list of points, then its constant. setTemperature() and
 * setPoints() therefore also clear the sources that would outrank the new values. save() and
 * load() carry the constants and the points, but not the functions.
 */
#include "onewire/emulator/chipsupport/chipprofile.h"

#include "onewire/emulator/chipsupport/chipstate.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <limits>

namespace onewire {
namespace emu {

namespace {

// Needs a sorted list with at least one point; valueAt() rules out the empty one and setPoints()
// sorts. Times outside the list take the value of the nearest end. Between 10 at 0 ms and 20 at
// 1000 ms, 250 ms gives 10 + 10 * 0.25 = 12.5.
template <typename Get>
double interpolate(const QVector<ClimatePoint> &points, qint64 msecs, Get get)
{
    if (msecs <= points.first().msecs)
        return get(points.first());
    for (int i = 1; i < points.size(); ++i) {
        const ClimatePoint &b = points.at(i);
        if (msecs > b.msecs)
            continue;
        const ClimatePoint &a = points.at(i - 1);
        // Converted before subtracting, because the difference of two far apart qint64 times could
        // overflow. Very large neighbouring times can round to the same double, and the check
        // below then avoids dividing by zero.
        const double span = double(b.msecs) - double(a.msecs);
        if (!(span > 0.0))
            return get(b);
        return get(a) + (get(b) - get(a)) * ((double(msecs) - double(a.msecs)) / span);
    }
    return get(points.last());
}

} // namespace

void ChipProfile::setTemperature(double celsius)
{
    m_celsius = celsius;
    m_points.clear();
    m_temperatureFn = nullptr;
}

void ChipProfile::setHumidity(double rh)
{
    m_humidity = rh;
    m_humidityFn = nullptr;
}

void ChipProfile::setPoints(const QVector<ClimatePoint> &points)
{
    m_points = points;
    // A stable sort keeps points of equal time in their given order, which makes a step: at that
    // time the first one counts, and just after it the interpolation starts from the last one.
    std::stable_sort(m_points.begin(), m_points.end(),
                     [](const ClimatePoint &a, const ClimatePoint &b) { return a.msecs < b.msecs; });
    m_temperatureFn = nullptr;
    m_humidityFn = nullptr;
}

void ChipProfile::setPoints(const QVector<TemperaturePoint> &points)
{
    QVector<ClimatePoint> climate;
    climate.reserve(points.size());
    for (const TemperaturePoint &p : points) {
        ClimatePoint c;
        c.msecs = p.msecs;
        c.celsius = p.celsius;
        climate.append(c);
    }
    setPoints(climate);
}

double ChipProfile::temperatureAt(qint64 msecs) const
{
    return valueAt(m_temperatureFn, m_celsius, &ClimatePoint::celsius, msecs);
}

double ChipProfile::humidityAt(qint64 msecs) const
{
    return valueAt(m_humidityFn, m_humidity, &ClimatePoint::humidity, msecs);
}

double ChipProfile::valueAt(const std::function<double(qint64)> &fn, double constant,
                            double ClimatePoint::*channel, qint64 msecs) const
{
    if (fn)
        return fn(msecs);
    if (m_points.isEmpty())
        return constant;
    return interpolate(m_points, msecs, [channel](const ClimatePoint &p) { return p.*channel; });
}

// Answers up to which time both channels run in a straight line from msecs. A function may bend
// anywhere, so it allows no stretch at all. With points at 0 and 1000, 250 gives 1000, 1000 gives
// itself, and 1001 gives the maximum because the values stay flat from there.
qint64 ChipProfile::linearUntil(qint64 msecs) const
{
    if (m_temperatureFn || m_humidityFn)
        return msecs;
    const auto next = std::lower_bound(m_points.begin(), m_points.end(), msecs,
                                       [](const ClimatePoint &p, qint64 t) { return p.msecs < t; });
    return next == m_points.end() ? std::numeric_limits<qint64>::max() : next->msecs;
}

QJsonObject ChipProfile::save() const
{
    QJsonObject profile;
    profile[QStringLiteral("celsius")] = m_celsius;
    if (m_withHumidity)
        profile[QStringLiteral("humidity")] = m_humidity;
    QJsonArray points;
    for (const ClimatePoint &p : m_points) {
        if (m_withHumidity)
            points.append(QJsonArray{double(p.msecs), p.celsius, p.humidity});
        else
            points.append(QJsonArray{double(p.msecs), p.celsius});
    }
    profile[QStringLiteral("points")] = points;
    return profile;
}

// A malformed point is skipped and turns the answer to false, but the remaining points and the
// constants are still taken over.
bool ChipProfile::load(const QJsonObject &profile)
{
    bool ok = true;
    const double c = profile.value(QStringLiteral("celsius")).toDouble(m_celsius);
    const double rh = m_withHumidity ? profile.value(QStringLiteral("humidity")).toDouble(m_humidity) : m_humidity;
    const double limit = double(chipstate::kJsonLimit);
    QVector<ClimatePoint> points;
    for (const QJsonValue &v : profile.value(QStringLiteral("points")).toArray()) {
        ClimatePoint p;
        const QJsonArray a = v.toArray();
        // A temperature-only profile takes pairs only.
        if (v.isArray() && (m_withHumidity ? a.size() >= 2 : a.size() == 2)) {
            // Clamped while still a double, since casting one outside the range of qint64 is
            // undefined.
            p.msecs = static_cast<qint64>(std::clamp(a.at(0).toDouble(), -limit, limit));
            p.celsius = a.at(1).toDouble();
            // A pair in a profile with humidity falls back to the profile's constant humidity.
            p.humidity = a.size() > 2 ? a.at(2).toDouble() : rh;
        } else if (v.isObject()) {
            const QJsonObject po = v.toObject();
            const QDateTime t = QDateTime::fromString(po.value(QStringLiteral("time")).toString(), Qt::ISODate);
            if (!t.isValid()) {
                ok = false;
                continue;
            }
            // Rebuilt from date and time alone, so a zone or offset in the text is dropped: 12:00Z
            // counts as 12:00 local time.
            p.msecs = QDateTime(t.date(), t.time(), Qt::LocalTime).toMSecsSinceEpoch();
            if (m_withHumidity) {
                p.celsius = po.value(QStringLiteral("celsius")).toDouble(c);
                p.humidity = po.value(QStringLiteral("humidity")).toDouble(rh);
            } else {
                p.celsius = po.value(QStringLiteral("celsius")).toDouble();
            }
        } else {
            ok = false;
            continue;
        }
        points.append(p);
    }
    // Going through setPoints() sorts the loaded points and drops functions that would otherwise
    // hide them.
    setPoints(points);
    m_celsius = c;
    m_humidity = rh;
    return ok;
}

} // namespace emu
} // namespace onewire
