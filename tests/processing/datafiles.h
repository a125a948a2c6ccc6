#pragma once

// Data files of every logger family for the file side's tests: each model's logger read after
// a mission on the emulated bus, saved as a data file once per test run, with the chart
// values the read gave, so that a test can lay out folders of real files cheaply.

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
#include <QTextCodec>
#include <QtTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace datafiles {

struct Logged
{
    QString model;
    QByteArray file;             // the data file's bytes
    QVector<ChartData> charts;   // as the read gave them
    int reportPages = 0;         // pages of the snapshot's report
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

// Files under names given as the system's bytes, which need not be text in the locale's
// encoding (Qt's own file calls cannot reach those).
inline bool writeNative(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

inline QByteArray nativeBytes(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(n));
    ::close(fd);
    return bytes;
}

// Every name in the folder as the system holds it, hidden ones included, in byte order.
inline QByteArrayList nativeEntries(const QString &folder)
{
    QByteArrayList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// File names turned into text and back through UTF-8, as under LANG=C.UTF-8, whatever the
// locale the test runs in; the locale's codec comes back at the end.
class Utf8Names
{
public:
    Utf8Names()
        : m_saved(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }
    ~Utf8Names() { QTextCodec::setCodecForLocale(m_saved); }
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    QTextCodec *m_saved;
};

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
    const QRegularExpression row(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d;(-?\\d+(,\\d+)?)$"));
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
            return QStringLiteral("chart %1: %2 rows, %3 samples").arg(i).arg(series.at(i).size()).arg(want.size());
        for (int k = 0; k < want.size(); ++k) {
            if (std::abs(series.at(i).at(k) - want.at(k)) > tolerance)
                return QStringLiteral("chart %1 sample %2: %3, logged %4")
                    .arg(i).arg(k).arg(series.at(i).at(k)).arg(want.at(k));
        }
    }
    return QString();
}

} // namespace datafiles
