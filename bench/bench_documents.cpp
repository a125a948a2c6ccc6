// Opening the largest logger data file and exporting its log as CSV, each beside a floor:
// openDataFile against only reading and deciphering the same file, saveCsv against only
// formatting the same series rows (date, value) and writing them in the same pieces. The
// goal is within 2x of the floor in time and in peak memory.
//
// The largest log is a DS1925L mission of 125,440 one-byte samples (an image of 129,536
// bytes). Until a driver of that family is built in, a stand-in logger registered under a
// family code no logger uses decodes such an image: one °C value per log byte, with the
// statistics of a real driver's chart.
//
// Counters: peak_kB is the growth of the resident set's high-water mark while the operation
// runs (the mark is reset before each benchmark), rows / bytes what was produced.

#include "devices/registertabletdevicefactory.h"
#include "devices/tabletdevicefactory.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/aes.h"
#include "foundation/channelformat.h"
#include "foundation/core/crc.h"
#include "foundation/datetimeformats.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <malloc.h>
#include <memory>

namespace {

constexpr int kFamily = 0xBD;
constexpr int kLogStart = 0x1000;
constexpr int kSamples = 125440;

// A logger decoded from an image: one sample per byte from kLogStart on.
class LargestLog : public TabletDevice
{
public:
    LargestLog(const QVector<short> &rom, QVector<uchar> &image) : TabletDevice(rom, nullptr)
    {
        m_image.swap(image);
        m_chart.name = QStringLiteral("Температура");
        m_chart.kind = 1;
        m_chart.hasThresholds = true;
        m_chart.lowThreshold = 5;
        m_chart.highThreshold = 35;
        m_chart.values.reserve(m_image.size() - kLogStart);
        for (int i = kLogStart; i < m_image.size(); ++i)
            m_chart.values.append(m_image.at(i) / 2.0 - 40.0);
        m_chart.calcStatistics();
    }
    static TabletDevice *create(const QVector<short> &, TabletSession *) { return nullptr; }
    static TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image)
    {
        return image.size() > kLogStart ? new LargestLog(rom, image) : nullptr;
    }

    const QVector<uchar> &rawData() const override { return m_image; }
    QString familyName() const override { return QStringLiteral("DS1925"); }
    QString modelName() const override { return QStringLiteral("DS1925L"); }
    QDateTime deviceTime() const override { return start().addSecs(qint64(kSamples) * 600); }
    QDateTime clockSetting() const override { return QDateTime(); }
    bool setClockSetting(const QDateTime &) override { return false; }
    QString missionStateText() const override { return QStringLiteral("Идёт выполнение миссии"); }
    bool isMissionRunning() const override { return true; }
    bool startMission() override { return false; }
    bool stopMission() override { return false; }
    QDateTime missionStart() const override { return start(); }
    QDateTime missionEnd() const override { return QDateTime(); }
    bool hasTemperature() const override { return true; }
    bool hasLogInfo() const override { return true; }
    int capacity() const override { return kSamples; }
    int missionSampleCount() const override { return m_chart.values.size(); }
    int totalSampleCount() const override { return m_chart.values.size(); }
    int interval() const override { return 600; }
    QDateTime measurementStart() const override { return start(); }
    QDateTime measurementEnd() const override { return start().addSecs(qint64(kSamples - 1) * 600); }
    bool hasCharts() const override { return true; }
    QDateTime chartStart() const override { return start(); }
    int chartInterval() const override { return 600; }
    int chartCount() const override { return 1; }
    const ChartData *chart(int index) const override { return index == 0 ? &m_chart : nullptr; }

private:
    static QDateTime start() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC); }
    QVector<uchar> m_image;
    ChartData m_chart;
};

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Gives freed heap pages back to the system and resets the high-water mark of the resident
// set to the current size, so that the mark then grows with what the operation allocates.
qint64 resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKb("VmRSS:");
}

struct Fixture
{
    Fixture()
    {
        static RegisterTabletDeviceFactory<LargestLog> creator(kFamily);
        QVector<short> rom{kFamily, 1, 2, 3, 4, 5, 6, 0};
        uint8_t bytes[7];
        for (int i = 0; i < 7; ++i)
            bytes[i] = uint8_t(rom.at(i));
        rom[7] = crc::crc8Maxim(bytes, 7);
        QVector<uchar> image(kLogStart + kSamples);
        for (int i = kLogStart; i < image.size(); ++i)
            image[i] = uchar(100 + (i * 7 % 41)); // 10 .. 30 °C
        vld = dir.filePath(QStringLiteral("largest.vld"));
        QFile out(vld);
        out.open(QIODevice::WriteOnly);
        out.write(datafile::encode(image, rom));
        out.close();
        snapshot.reset(openDataFile(vld));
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
    state.counters["peak_kB"] = double(statusKb("VmHWM:") - rssBefore);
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
    const QString format = dateTimeFormatDotted();
    QTextCodec *codec = QTextCodec::codecForLocale();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QString text;
        for (int k = 0; k < c.values.size(); ++k) {
            text += start.addSecs(qint64(k) * 600).toString(format);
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
