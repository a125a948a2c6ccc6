// Saving the PDF report of a temperature log of 1,000, 10,000, 62,720 and 125,440 samples
// (the last the largest log, a full DS1925L mission at 8-bit resolution), beside a floor that
// formats the same content text (the table cells and rules, the curve's points) with the same
// formatters, deflates it in the writer's chunk size with one zlib stream, and writes it to a
// file. The goal is within 2x of the floor in time, with peak memory flat as pages grow.
//
// Every case runs in a process of its own, so that its peak_kB (the growth of the resident
// set's high-water mark during the case) is its own: started without arguments, the program
// runs itself once per case. The snapshot is built from a scripted logger before the mark is
// reset; pages, bytes and rows are what was produced.

#include "documents/pdfreport.h"
#include "documents/tabletdevice_data.h"
#include "foundation/vt/vt_temperature4.h"
#include "foundation/vt/vtddmmccyyhhmmss.h"
#include "foundation/vt/vtdec.h"
#include "tests/documents/scriptedlogger.h"

#include "benchmemory.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kCases[] = {1000, 10000, 62720, 125440};
const std::uint32_t kChunk = 10240;
const QDateTime kStart(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

double sample(int i)
{
    return 21.0 + 6.0 * std::sin(i / 300.0) + (i % 16) * 0.0625;
}

std::unique_ptr<TabletDevice_Data> snapshotOf(int n)
{
    ScriptedLogger source;
    ScriptedLogger::Answers &a = source.a;
    a.modelName = QStringLiteral("DS1925L");
    a.deviceTime = kStart.addSecs(qint64(n) * 600);
    a.missionRunning = true;
    a.missionStart = kStart;
    a.hasTemperature = true;
    a.hasLogInfo = true;
    a.capacity = n;
    a.missionSampleCount = n;
    a.totalSampleCount = n;
    a.interval = 600;
    a.measurementStart = kStart;
    a.measurementEnd = kStart.addSecs(qint64(n - 1) * 600);
    a.hasCharts = true;
    a.chartStart = kStart;
    a.chartInterval = 600;
    QVector<double> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = sample(i);
    a.charts = {chartOf(QStringLiteral("Температура"), 1, values, 16, 26)};
    return std::unique_ptr<TabletDevice_Data>(TabletDevice_Data::create(&source));
}

void BM_SavePdf(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    std::unique_ptr<TabletDevice_Data> snap = snapshotOf(n);
    const qint64 before = resetPeak();
    for (auto _ : state) {
        if (!snap->savePdf(path).isEmpty())
            state.SkipWithError("the report was not saved");
    }
    state.counters["peak_kB"] = peakGrowthKb(before);
    state.counters["pages"] = snap->pdfPlannedPages();
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["rows"] = n;
}

// The writer's work without the writer: content text in chunks cut at a line end, each
// deflated by one reset zlib stream and written out.
class FloorSink
{
public:
    explicit FloorSink(const QString &path) : m_file(path)
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        deflateInit(&m_z, Z_DEFAULT_COMPRESSION);
        m_out.resize(compressBound(kChunk + 200));
    }
    ~FloorSink()
    {
        flush();
        deflateEnd(&m_z);
    }
    void line(const char *text, std::size_t length)
    {
        if (m_text.size() + length > kChunk)
            flush();
        m_text.append(text, length);
    }
    void line(const std::string &text) { line(text.data(), text.size()); }
    void flush()
    {
        if (m_text.empty())
            return;
        deflateReset(&m_z);
        m_z.next_in = reinterpret_cast<Bytef *>(&m_text[0]);
        m_z.avail_in = uInt(m_text.size());
        m_z.next_out = m_out.data();
        m_z.avail_out = uInt(m_out.size());
        deflate(&m_z, Z_FINISH);
        char head[96];
        const int h = std::snprintf(head, sizeof head, "%d 0 obj\n<</Length %lu/Filter/FlateDecode>> \nstream\n", 100000,
                                    static_cast<unsigned long>(m_z.total_out));
        m_file.write(head, h);
        m_file.write(reinterpret_cast<const char *>(m_out.data()), qint64(m_z.total_out));
        m_file.write("\nendstream\nendobj\n\n");
        bytes += m_z.total_out;
        m_text.clear();
    }
    std::uint64_t bytes = 0;

private:
    QFile m_file;
    z_stream m_z{};
    std::vector<Bytef> m_out;
    std::string m_text;
};

void floorCell(FloorSink &out, int x, int y, const std::string &text)
{
    char head[96];
    const int n = std::snprintf(head, sizeof head, "BT\n/F0 70 Tf\n70 TL\n1 0 0 1 %d %d Tm\n(", x + 10, -(y + 80));
    out.line(head, std::size_t(n));
    out.line(text + ") Tj\nET\n");
}

void BM_Floor(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("floor.bin"));
    std::unique_ptr<TabletDevice_Data> snap = snapshotOf(n);
    const QVector<double> &values = snap->chart(0)->values;
    const VTDec number;
    const VTDDMMCCYYhhmmss date;
    const MyPdf::VT_Temperature4 value;
    const std::uint32_t t0 = secondsSince2000(kStart);
    std::uint64_t stored = 0;
    const qint64 before = resetPeak();
    for (auto _ : state) {
        FloorSink out(path);
        char text[96];
        // The curve: one point per sample.
        for (int i = 0; i < n; ++i) {
            const int k = std::snprintf(text, sizeof text, "%d %d l\n", 356 + int(std::int64_t(i) * 4778 / n),
                                        -(7400 - int(values.at(i) * 100)));
            out.line(text, std::size_t(k));
        }
        // The tables: 85 rows a group, four groups a page, three cells and a rule a row.
        for (int i = 0; i < n; ++i) {
            const int group = (i / 85) % 4;
            const int x = 300 + group * 1347;
            const int y = 390 + (i % 85) * 90;
            floorCell(out, x, y, number.toString(std::uint32_t(i + 1)));
            floorCell(out, x + 300, y, date.toString(t0 + std::uint32_t(i) * 600u));
            floorCell(out, x + 980, y, value.toString(values.at(i)));
            const int k = std::snprintf(text, sizeof text, "%d %d m %d %d l S\n", x, -(y + 90), x + 1297, -(y + 90));
            out.line(text, std::size_t(k));
        }
        out.flush();
        stored = out.bytes;
    }
    state.counters["peak_kB"] = peakGrowthKb(before);
    state.counters["bytes"] = double(stored);
    state.counters["rows"] = n;
}

} // namespace

BENCHMARK(BM_SavePdf)->Arg(1000)->Arg(10000)->Arg(62720)->Arg(125440)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(1000)->Arg(10000)->Arg(62720)->Arg(125440)->MinTime(1.0)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 1) {
        // One process per case: run this program again with a filter for each.
        int worst = 0;
        for (const char *name : {"BM_SavePdf", "BM_Floor"}) {
            for (int n : kCases) {
                const std::string filter = "--benchmark_filter=^" + std::string(name) + "/" + std::to_string(n) + "(/|$)";
                std::fflush(stdout);
                const pid_t child = fork();
                if (child == 0) {
                    execl("/proc/self/exe", argv[0], filter.c_str(), static_cast<char *>(nullptr));
                    _exit(127);
                }
                int status = 0;
                if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    worst = 1;
            }
        }
        return worst;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
