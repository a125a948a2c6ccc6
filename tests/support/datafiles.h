#pragma once

// Data files of every logger family for the file side's and the locale's tests: each model's
// logger read after a mission on the emulated bus, saved as a data file once per test run,
// with the chart values the read gave, so that a test can lay out folders of real files
// cheaply.

#include "tests/support/diskfaults.h"
#include "tests/support/emulatedloggers.h"

#include "documents/tabletdevice_data.h"
#include "foundation/settings.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace datafiles {

struct Logged
{
    QString model;
    QByteArray file;           // the data file's bytes
    QVector<ChartData> charts; // as the read gave them
    int reportPages = 0;       // pages of the snapshot's report
};

// One entry per model of emulated::models(), in that order. Empty when a read failed; the
// failure is in *error.
inline QVector<Logged> readAll(QString *error)
{
    QVector<Logged> all;
    QTemporaryDir dir;
    for (const emulated::Model &m : emulated::models()) {
        emulated::Logger bus;
        const QString failed = bus.run(m);
        if (!failed.isEmpty()) {
            *error = m.name + QStringLiteral(": ") + failed;
            return {};
        }
        std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(bus.device()));
        const QString path = dir.filePath(m.name + QStringLiteral(".vld"));
        if (!snap || !snap->writeDataFile(path).isEmpty()) {
            *error = m.name + QStringLiteral(": not saved");
            return {};
        }
        Logged l;
        l.model = m.name;
        l.file = fileBytes(path);
        for (int i = 0; i < snap->chartCount(); ++i) {
            if (const ChartData *c = snap->chart(i))
                l.charts.append(*c);
        }
        l.reportPages = snap->pdfPlannedPages();
        all.append(l);
    }
    return all;
}

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// The settings file of the test in a folder of its own, read anew.
class SettingsScope
{
public:
    explicit SettingsScope(const QString &dir)
    {
        Settings::setStorageDirForTesting(dir);
        Settings::resetForTesting();
    }
    ~SettingsScope()
    {
        Settings::resetForTesting();
        Settings::setStorageDirForTesting(QString());
    }
    SettingsScope(const SettingsScope &) = delete;
    SettingsScope &operator=(const SettingsScope &) = delete;
};

// The chart values of a CSV table, one list per chart section, read back from its text.
inline QVector<QVector<double>> csvSeries(const QByteArray &csv)
{
    QVector<QVector<double>> series;
    bool inRows = false;
    const QRegularExpression row(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d;(-?\\d+(,\\d+)?)$"));
    for (const QString &line : QString::fromUtf8(csv).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("---Время---;---Значение["))) {
            series.append(QVector<double>());
            inRows = true;
            continue;
        }
        if (!inRows)
            continue;
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch()) {
            inRows = false;
            continue;
        }
        series.last().append(m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
    }
    return series;
}

// Empty when the CSV's series are the logged charts to the printed decimals, else the first
// difference.
inline QString compareSeries(const QByteArray &csv, const QVector<ChartData> &charts, double tolerance)
{
    const QVector<QVector<double>> series = csvSeries(csv);
    if (series.size() != charts.size())
        return QStringLiteral("%1 series, %2 charts").arg(series.size()).arg(charts.size());
    for (int i = 0; i < charts.size(); ++i) {
        const QVector<double> &want = charts.at(i).values;
        if (series.at(i).size() != want.size())
            return QStringLiteral("chart %1: %2 rows, %3 samples")
                .arg(i)
                .arg(series.at(i).size())
                .arg(want.size());
        for (int k = 0; k < want.size(); ++k) {
            if (std::abs(series.at(i).at(k) - want.at(k)) > tolerance)
                return QStringLiteral("chart %1 sample %2: %3, logged %4")
                    .arg(i)
                    .arg(k)
                    .arg(series.at(i).at(k))
                    .arg(want.at(k));
        }
    }
    return QString();
}

} // namespace datafiles
