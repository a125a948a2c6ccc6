// Batch conversion of 1000 logger data files of mixed families and log sizes into PDF reports
// and CSV tables, each file through the batch form's own conversion step, as a folder run
// makes it. Prints the time per file by family and the peak memory (the resident set's
// high-water mark) after 10, 100 and 1000 files. The goal is flat memory: the peak after 1000
// files within 1.2x of the peak after 10.
//
// The files are made here: every model's logger is read on the emulated bus after a short, a
// middling and a long mission and saved; the 1000 files cycle through those. Each file's
// targets are removed after its conversion, outside the timing.
//
// Run by hand: build/bench/bench_batch [files]

#include "processing/processingfileform.h"
#include "tests/support/emulatedloggers.h"

#include "documents/tabletdevice_data.h"
#include "foundation/settings.h"

#include "benchmemory.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

struct Source
{
    QString model;
    int samples = 0;
    QByteArray file;
};

// Every model after three mission lengths; empty when a read failed.
QVector<Source> makeSources()
{
    QVector<Source> sources;
    QTemporaryDir dir;
    for (const emulated::Model &base : emulated::models()) {
        for (double factor : {0.1, 1.0, 3.0}) {
            emulated::Model m = base;
            m.missionMs = qint64(double(base.missionMs) * factor);
            emulated::Logger bus;
            const QString error = bus.run(m);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(m.name), qPrintable(error));
                return {};
            }
            std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(bus.device()));
            const QString path = dir.filePath(QStringLiteral("f.vld"));
            if (!snap || !snap->writeDataFile(path).isEmpty())
                return {};
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return {};
            Source s;
            s.model = m.name;
            const ChartData *c = snap->chartCount() > 0 ? snap->chart(0) : nullptr;
            s.samples = c ? c->values.size() : 0;
            s.file = f.readAll();
            sources.append(s);
        }
    }
    return sources;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    Settings::setStorageDirForTesting(dir.filePath(QStringLiteral("settings")));

    const QVector<Source> sources = makeSources();
    if (sources.isEmpty())
        return 1;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(src);
    QDir().mkpath(out);
    QVector<QString> paths;
    QVector<int> kinds;
    for (int i = 0; i < total; ++i) {
        const int k = (i * 7) % sources.size(); // families and sizes interleaved
        const QString path = src + QStringLiteral("/%1-%2.vld").arg(sources.at(k).model).arg(i, 4, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(sources.at(k).file) != sources.at(k).file.size())
            return 1;
        paths.append(path);
        kinds.append(k);
    }
    std::printf("sources (model, samples, file bytes):\n");
    for (const Source &s : sources)
        std::printf("  %-8s %6d %7d\n", qPrintable(s.model), s.samples, int(s.file.size()));

    ProcessingFileForm form;
    form.findChild<QCheckBox *>(QStringLiteral("cb_pdfFlag"))->setChecked(true);
    form.findChild<QCheckBox *>(QStringLiteral("cb_csvFlag"))->setChecked(true);
    form.findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->setText(out);
    form.fromUi();

    QMap<QString, qint64> nsByModel;
    QMap<QString, int> filesByModel;
    const qint64 rssStart = resetPeak();
    qint64 hwm10 = 0, hwm100 = 0, hwm1000 = 0;
    for (int i = 0; i < total; ++i) {
        const QString &model = sources.at(kinds.at(i)).model;
        QElapsedTimer timer;
        timer.start();
        form.convertFile(paths.at(i), false);
        nsByModel[model] += timer.nsecsElapsed();
        filesByModel[model] += 1;
        const QString base = QFileInfo(paths.at(i)).completeBaseName();
        QFile::remove(out + QLatin1Char('/') + base + QStringLiteral(".pdf"));
        QFile::remove(out + QLatin1Char('/') + base + QStringLiteral(".csv"));
        const int done = i + 1;
        if (done == 10)
            hwm10 = statusKb("VmHWM:");
        if (done == 100)
            hwm100 = statusKb("VmHWM:");
        if (done == 1000)
            hwm1000 = statusKb("VmHWM:");
    }

    std::printf("\ntime per file (PDF and CSV), by family:\n");
    qint64 allNs = 0;
    for (auto it = nsByModel.constBegin(); it != nsByModel.constEnd(); ++it) {
        allNs += it.value();
        std::printf("  %-8s %4d files  %8.2f ms/file\n", qPrintable(it.key()), filesByModel.value(it.key()),
                    double(it.value()) / 1e6 / filesByModel.value(it.key()));
    }
    std::printf("  all      %4d files  %8.2f ms/file\n", total, double(allNs) / 1e6 / total);
    std::printf("\npeak resident set (kB): at start %lld", static_cast<long long>(rssStart));
    if (hwm10)
        std::printf(", after 10 files %lld", static_cast<long long>(hwm10));
    if (hwm100)
        std::printf(", after 100 %lld", static_cast<long long>(hwm100));
    if (hwm1000)
        std::printf(", after 1000 %lld", static_cast<long long>(hwm1000));
    std::printf("\n");
    if (hwm10 && hwm1000)
        std::printf("after 1000 / after 10: %.3f (goal at most 1.2)\n", double(hwm1000) / double(hwm10));
    std::printf("rows in the table: %d\n", form.table()->rowCount());
    return 0;
}
