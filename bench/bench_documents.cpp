// Opening the largest logger data file and exporting its log as CSV, each beside a floor:
// openDataFile against only reading and deciphering the same file, saveCsv against only
// formatting the same series rows (date, value) and writing them in the same pieces. The
// goal is within 2x of the floor in time and in peak memory.
//
// The largest log is a DS1925L mission of 125,440 one-byte samples (an image of 129,536
// bytes), read completely from the emulated logger once before the runs.
//
// Counters: peak_kB is the growth of the resident set's high-water mark while the operation
// runs (the mark is reset before each benchmark), rows / bytes what was produced.

#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/aes.h"
#include "foundation/channelformat.h"
#include "foundation/datetimeformats.h"
#include "tests/documents/emulatedloggers.h"

#include "benchmemory.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <memory>

namespace {

constexpr int kSamples = 125440;

struct Fixture
{
    Fixture()
    {
        // 8-bit samples every 3 minutes until the log is full.
        constexpr qint64 minute = 60 * 1000;
        const emulated::Model largest{"DS1925L", 180, 0, false, (qint64(kSamples) * 3 + 60) * minute,
                                      [](qint64 t, auto s) { return emulated::ds1925(t, s); },
                                      [](TabletDevice *d) { d->setTemperatureResolution(0); }};
        emulated::Logger bus;
        const QString error = bus.run(largest);
        if (!error.isEmpty() || !bus.device()->chart(0) || bus.device()->chart(0)->values.size() != kSamples)
            qFatal("the largest log was not read: %s", qPrintable(error));
        snapshot.reset(TabletDevice_Data::create(bus.device()));
        vld = dir.filePath(QStringLiteral("largest.vld"));
        if (!snapshot->writeDataFile(vld).isEmpty())
            qFatal("the largest log was not written");
    }
    QTemporaryDir dir;
    QString vld;
    std::unique_ptr<TabletDevice_Data> snapshot;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void report(benchmark::State &state, qint64 rssBefore)
{
    state.counters["peak_kB"] = peakGrowthKb(rssBefore);
}

void BM_OpenDataFile(benchmark::State &state)
{
    Fixture &f = fixture();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        std::unique_ptr<TabletDevice_Data> snap(openDataFile(f.vld));
        if (!snap || snap->chart(0)->values.size() != kSamples)
            state.SkipWithError("the file did not open");
        benchmark::DoNotOptimize(snap.get());
    }
    report(state, before);
}

void BM_ReadAndDecipherFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        QFile in(f.vld);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        QByteArray plain(bytes.size(), Qt::Uninitialized);
        Aes aes;
        aes.init(datafile::key, nullptr);
        aes.decryptCbc(reinterpret_cast<const uint8_t *>(bytes.constData()), reinterpret_cast<uint8_t *>(plain.data()),
                       uint32_t(bytes.size()));
        benchmark::DoNotOptimize(plain.data());
    }
    report(state, before);
}

void BM_SaveCsv(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString csv = f.dir.filePath(QStringLiteral("largest.csv"));
    const qint64 before = resetPeak();
    for (auto _ : state) {
        if (!f.snapshot->saveCsv(csv).isEmpty())
            state.SkipWithError("the export failed");
    }
    report(state, before);
    state.counters["bytes"] = double(QFileInfo(csv).size());
}

// The series rows alone, formatted with the export's own formatting calls and written in
// 64 KB pieces to a plain file.
void BM_FormatRowsFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("floor.csv"));
    const ChartData &c = *f.snapshot->chart(0);
    const QDateTime start = f.snapshot->chartStart();
    const qint64 step = f.snapshot->chartInterval();
    const QString format = dateTimeFormatDotted();
    QTextCodec *codec = QTextCodec::codecForLocale();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QString text;
        for (int k = 0; k < c.values.size(); ++k) {
            text += start.addSecs(qint64(k) * step).toString(format);
            text += QLatin1Char(';');
            text += channelValueText(c.values.at(k), 1).replace(QLatin1Char('.'), QLatin1Char(','));
            text += QLatin1Char('\n');
            if (text.size() > 64 * 1024) {
                out.write(codec->fromUnicode(text));
                text.clear();
            }
        }
        out.write(codec->fromUnicode(text));
    }
    report(state, before);
    state.counters["bytes"] = double(QFileInfo(path).size());
}

} // namespace

BENCHMARK(BM_OpenDataFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndDecipherFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatRowsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
