// Saving the PDF report of a temperature log of 1,000, 10,000, 62,720 and 125,440 samples
// (the last the largest log, a full DS1925L mission at 8-bit resolution), beside a floor: the
// same pages written by hand, with nothing of the program's writer or formatters. The floor
// prints the table pages' operators byte for byte as the report has them (checked once per
// log, outside the timing), the curve with one point per sample, the page objects, the
// embedded font and the cross-reference table; it deflates its content at zlib's level 6 in
// chunks of 10 KB cut at a line end and writes the file as a save does (a scratch file in
// 64 KB pieces, fsync, rename). The header blocks and axes of the result page, a few hundred
// operators, are left out of the floor.
//
// Started without arguments, the program prints for each log `ratio NAME VALUE`: the median
// of paired runs, report and floor interleaved in one process, of report time / floor time,
// NAME save_pdf_1k, save_pdf_10k, save_pdf_62k and save_pdf (the largest log). The goal is
// within 1.5x, the same at every size. Then every case runs once more in a process of its
// own under Google Benchmark, so that its peak_kB (the growth of the resident set's
// high-water mark during the case) is its own. With arguments it is a plain Google Benchmark
// program. With VL_REPORT_KEEP_DIR set, each log's report is kept there as report-N.pdf.

#include "documents/pdfreport.h"
#include "documents/tabletdevice_data.h"
#include "foundation/pdf/font/vlsansfont.h"
#include "tests/support/scriptedlogger.h"

#include "benchmemory.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kCases[] = {1000, 10000, 62720, 125440};
const char *const kNames[] = {"save_pdf_1k", "save_pdf_10k", "save_pdf_62k", "save_pdf"};
const int kPairs = 9;
const std::size_t kChunk = 10240;
const QDateTime kStart(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
const int kInterval = 600;

double sample(int i)
{
    return 21.0 + 6.0 * std::sin(i / 300.0) + (i % 16) * 0.0625;
}

std::unique_ptr<TabletDevice_Data> snapshotOf(int n)
{
    ScriptedLogger source;
    ScriptedLogger::Answers &a = source.a;
    a.modelName = QStringLiteral("DS1925L");
    a.deviceTime = kStart.addSecs(qint64(n) * kInterval);
    a.missionRunning = true;
    a.missionStart = kStart;
    a.hasTemperature = true;
    a.hasLogInfo = true;
    a.capacity = n;
    a.missionSampleCount = n;
    a.totalSampleCount = n;
    a.interval = kInterval;
    a.measurementStart = kStart;
    a.measurementEnd = kStart.addSecs(qint64(n - 1) * kInterval);
    a.hasCharts = true;
    a.chartStart = kStart;
    a.chartInterval = kInterval;
    QVector<double> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = sample(i);
    a.charts = {chartOf(QStringLiteral("Температура"), 1, values, 16, 26)};
    return std::unique_ptr<TabletDevice_Data>(TabletDevice_Data::create(&source));
}

// ---- the floor ----

char *digits(char *out, unsigned long long v)
{
    char r[20];
    int n = 0;
    do {
        r[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *out++ = r[--n];
    return out;
}

char *signedDigits(char *out, long long v)
{
    if (v < 0) {
        *out++ = '-';
        return digits(out, 0ULL - static_cast<unsigned long long>(v));
    }
    return digits(out, static_cast<unsigned long long>(v));
}

char *two(char *out, unsigned v)
{
    out[0] = char('0' + v / 10);
    out[1] = char('0' + v % 10);
    return out + 2;
}

char *text(char *out, const char *s)
{
    const std::size_t n = std::strlen(s);
    std::memcpy(out, s, n);
    return out + n;
}

// "DD.MM.20YY hh:mm:ss" of seconds since 2000-01-01 (the Gregorian calendar, 2000..2099).
char *dateTime(char *out, long long seconds)
{
    long long days = seconds / 86400;
    const unsigned secs = unsigned(seconds % 86400);
    // Days to the civil date, counted in eras from 0000-03-01.
    long long z = days + 730425;
    const long long era = z / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    out = two(out, d);
    *out++ = '.';
    out = two(out, m);
    out = text(out, ".20");
    out = two(out, unsigned(y % 100));
    *out++ = ' ';
    out = two(out, secs / 3600);
    *out++ = ':';
    out = two(out, secs / 60 % 60);
    *out++ = ':';
    return two(out, secs % 60);
}

// A value with four decimals, rounded half away from zero.
char *fourDecimals(char *out, double v)
{
    const long long k = std::llround(v * 10000.0);
    const unsigned long long a = k < 0 ? 0ULL - static_cast<unsigned long long>(k)
                                       : static_cast<unsigned long long>(k);
    if (k < 0)
        *out++ = '-';
    out = digits(out, a / 10000);
    *out++ = '.';
    const unsigned f = unsigned(a % 10000);
    out = two(out, f / 100);
    return two(out, f % 100);
}

class FloorFile
{
public:
    explicit FloorFile(const QString &path)
        : m_path(QFile::encodeName(path).toStdString())
        , m_scratch(m_path + ".part")
    {
        m_fd = ::open(m_scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        deflateInit(&m_z, 6);
        m_block.resize(compressBound(uLong(kChunk * 2)));
        m_text.reserve(kChunk * 2);
        m_out.reserve(1 << 17);
        m_offsets.reserve(1024);
        out("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        object();
        out("<<\n/Type /Catalog\n/Pages 3 0 R\n/Lang(ru-RU)\n>>\nendobj\n\n");
    }
    ~FloorFile() { deflateEnd(&m_z); }

    // Content text: a chunk ends at the first line end past its 10 KB.
    void content(const char *bytes, std::size_t length)
    {
        m_text.append(bytes, length);
        if (m_text.size() >= kChunk)
            chunk();
    }
    void content(const char *begin, const char *end) { content(begin, std::size_t(end - begin)); }

    void endPage()
    {
        chunk();
        m_pages.push_back(std::uint32_t(m_offsets.size()));
        object();
        char head[160];
        char *e = text(head,
                       "<<\n/Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 594 -841]\n/Resources 2 0 R\n/Contents [");
        out(head, e);
        for (std::uint32_t c = m_pageChunk; c < m_chunk; ++c) {
            e = text(digits(head, c), " 0 R ");
            out(head, e);
        }
        out("]\n>>\nendobj\n\n");
        m_pageChunk = m_chunk;
    }

    bool finish()
    {
        object();
        out("<<\n/ProcSet [/PDF /Text]\n/Font <</F0 4 0 R>>\n>>\nendobj\n\n");
        object();
        out("<<\n/Type /Font\n/Subtype /TrueType\n/BaseFont /BAAAAA+VLSansMT\n>>\nendobj\n\n");
        object();
        char head[96];
        char *e = text(head, "<<\n/Length ");
        e = digits(e, DynamicPdf::VLSans::programLength);
        e = text(e, "/Filter/FlateDecode>>\nstream\n");
        out(head, e);
        out(reinterpret_cast<const char *>(DynamicPdf::VLSans::program), DynamicPdf::VLSans::programLength);
        out("\nendstream\nendobj\n\n");
        object();
        out("<<\n/Type /Pages\n/Kids [");
        for (const std::uint32_t p : m_pages) {
            e = text(digits(head, p), " 0 R ");
            out(head, e);
        }
        out("]\n>>\nendobj\n\n");
        const std::uint64_t xref = m_written + m_out.size();
        out("xref\n0 ");
        e = digits(head, m_offsets.size());
        out(head, e);
        out("\n0000000000 65535 f\r\n");
        for (const std::uint64_t offset : m_offsets) {
            char line[21];
            unsigned long long v = offset;
            for (int i = 9; i >= 0; --i, v /= 10)
                line[i] = char('0' + v % 10);
            std::memcpy(line + 10, " 00000 n\r\n", 10);
            out(line, line + 20);
        }
        out("trailer\n<<\n/Size ");
        e = digits(head, m_offsets.size() + 1);
        out(head, e);
        out("\n/Root 1 0 R\n>>\nstartxref\n");
        e = digits(head, xref);
        out(head, e);
        out("\n%%EOF\n");
        drain();
        const bool ok = m_fd >= 0 && m_good && ::fsync(m_fd) == 0;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return ok && std::rename(m_scratch.c_str(), m_path.c_str()) == 0;
    }

    // Every content byte, for the check against the report.
    std::string *keep = nullptr;

private:
    void out(const char *bytes, std::size_t length)
    {
        m_out.append(bytes, length);
        if (m_out.size() >= (1u << 16))
            drain();
    }
    void out(const char *begin, const char *end) { out(begin, std::size_t(end - begin)); }
    void out(const char *s) { out(s, std::strlen(s)); }
    void object()
    {
        m_offsets.push_back(m_written + m_out.size());
        char head[32];
        out(head, text(digits(head, m_offsets.size()), " 0 obj\n"));
    }
    void drain()
    {
        std::size_t done = 0;
        while (done < m_out.size() && m_good) {
            const ssize_t n = ::write(m_fd, m_out.data() + done, m_out.size() - done);
            if (n <= 0)
                m_good = false;
            else
                done += std::size_t(n);
        }
        m_written += m_out.size();
        m_out.clear();
    }
    void chunk()
    {
        if (m_text.empty())
            return;
        if (keep)
            keep->append(m_text);
        deflateReset(&m_z);
        m_z.next_in = reinterpret_cast<Bytef *>(&m_text[0]);
        m_z.avail_in = uInt(m_text.size());
        m_z.next_out = m_block.data();
        m_z.avail_out = uInt(m_block.size());
        deflate(&m_z, Z_FINISH);
        char head[96];
        char *e = digits(head, m_chunk++);
        e = text(e, " 0 obj\n<</Length ");
        e = digits(e, m_z.total_out);
        e = text(e, "/Filter/FlateDecode/Length1 ");
        e = digits(e, m_text.size());
        e = text(e, ">> \nstream\n");
        out(head, e);
        out(reinterpret_cast<const char *>(m_block.data()), m_z.total_out);
        out("\nendstream\nendobj\n\n");
        m_text.clear();
    }

    std::string m_path;
    std::string m_scratch;
    int m_fd = -1;
    bool m_good = true;
    z_stream m_z{};
    std::vector<Bytef> m_block;
    std::string m_text;
    std::string m_out;
    std::uint64_t m_written = 0;
    std::vector<std::uint64_t> m_offsets;
    std::vector<std::uint32_t> m_pages;
    std::uint32_t m_chunk = 100000;
    std::uint32_t m_pageChunk = 100000;
};

const char kPageHead[] = "0.1 0 0 0.1 0 0 cm\n0.00 0.00 0.00 RG\n0.00 0.00 0.00 rg\n4 w\n";

void footer(FloorFile &f, int page, int pages, const std::string &title)
{
    char line[512];
    char *e = text(line, "BT\n/F0 100 Tf\n100 TL\n1 0 0 1 5340 -8240 Tm\n(");
    e = digits(e, unsigned(page));
    e = text(e, " / ");
    e = digits(e, unsigned(pages));
    e = text(e, ") Tj\nET\nBT\n/F0 100 Tf\n100 TL\n1 0 0 1 300 -8240 Tm\n(");
    f.content(line, e);
    f.content(title.data(), title.size());
    f.content(") Tj\nET\n", 8);
}

char *rule(char *e, long long x1, long long y1, long long x2, long long y2)
{
    e = signedDigits(e, x1);
    *e++ = ' ';
    e = signedDigits(e, -y1);
    e = text(e, " m ");
    e = signedDigits(e, x2);
    *e++ = ' ';
    e = signedDigits(e, -y2);
    return text(e, " l S\n");
}

// A table cell of the 7-point table font at (x, y), padded by 1 point.
char *cellHead(char *e, int x, int y)
{
    e = text(e, "BT\n/F0 70 Tf\n70 TL\n1 0 0 1 ");
    e = signedDigits(e, x + 10);
    *e++ = ' ';
    e = signedDigits(e, -(y + 80));
    return text(e, " Tm\n(");
}

// The whole report of one temperature log, by hand.
bool floorReport(const QString &path, const QVector<double> &values, const std::string &title,
                 std::string *keptTables)
{
    const int n = values.size();
    const int rowsPerPage = 340;
    const int pages = 1 + std::max(1, (n + rowsPerPage - 1) / rowsPerPage);
    FloorFile f(path);

    // The result page: its frame, the footer and the curve.
    f.content(kPageHead, sizeof kPageHead - 1);
    footer(f, 1, pages, title);
    {
        char line[64];
        const char set[] = "10 w\n1.00 0.50 0.00 RG\n";
        f.content(set, sizeof set - 1);
        for (int i = 0; i < n; ++i) {
            char *e = signedDigits(line, 362 + (long long)i * 5266 / std::max(n - 1, 1));
            *e++ = ' ';
            e = signedDigits(e, -(7400 - std::llround((values.at(i) - 15.0) * 340.0)));
            e = text(e, i == 0 ? " m\n" : " l\n");
            f.content(line, e);
        }
        f.content(" S\n", 3);
    }
    f.endPage();

    // The table pages: 85 rows a group, four groups a page.
    f.keep = keptTables;
    const QDate d = kStart.date();
    const QTime tm = kStart.time();
    long long days = 0;
    for (int y = 2000; y < d.year(); ++y)
        days += (y % 4 == 0) ? 366 : 365;
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    days += before[d.month() - 1] + d.day() - 1 + ((d.year() % 4 == 0 && d.month() > 2) ? 1 : 0);
    const long long start = days * 86400 + tm.hour() * 3600 + tm.minute() * 60 + tm.second();

    char line[1024];
    int page = 1;
    int row = 0;
    while (page == 1 || row < n) {
        ++page;
        f.content(kPageHead, sizeof kPageHead - 1);
        footer(f, page, pages, title);
        for (int group = 0; group < 4 && (row < n || group == 0); ++group) {
            const int x = 300 + group * 1347;
            char *e = rule(line, x, 300, x + 1297, 300);
            e = cellHead(e, x, 300);
            e = text(e, "\xB9) Tj\nET\n");
            e = cellHead(e, x + 300, 300);
            e = text(e, "\xC4\xE0\xF2\xE0 \xE8 \xE2\xF0\xE5\xEC\xFF) Tj\nET\n");
            e = cellHead(e, x + 980, 300);
            e = text(e, "\xB0"
                        "C) Tj\nET\n");
            e = rule(e, x, 390, x + 1297, 390);
            f.content(line, e);
            int y = 390;
            for (int k = 0; k < 85 && row < n; ++k, ++row, y += 90) {
                e = cellHead(line, x, y);
                e = digits(e, unsigned(row + 1));
                e = text(e, ") Tj\nET\n");
                e = cellHead(e, x + 300, y);
                e = dateTime(e, start + (long long)row * kInterval);
                e = text(e, ") Tj\nET\n");
                e = cellHead(e, x + 980, y);
                e = fourDecimals(e, values.at(row));
                e = text(e, ") Tj\nET\n");
                e = rule(e, x, y + 90, x + 1297, y + 90);
                f.content(line, e);
            }
            e = line;
            for (const int edge : {0, 300, 980, 1297})
                e = rule(e, x + edge, 300, x + edge, y);
            f.content(line, e);
        }
        f.endPage();
    }
    return f.finish();
}

// The report's title line in its Windows-1251 text, with the date of now.
std::string titleOf(const TabletDevice_Data &snap)
{
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    const QDateTime now = QDateTime::currentDateTime();
    return codec
        ->fromUnicode(
            QStringLiteral("Отчёт с регистратора %1 [%2] Файл создан: %3")
                .arg(snap.modelName(), snap.romString(), now.toString(QStringLiteral("dd.MM.yyyy HH:mm"))))
        .toStdString();
}

// The operators of the report's pages after the first, as the report file holds them.
std::string reportTables(const QByteArray &pdf)
{
    std::string all;
    const QByteArray key("<</Length ");
    int at = pdf.indexOf(key);
    while (at >= 0) {
        const int raw = pdf.indexOf("/Length1 ", at);
        const int head = pdf.indexOf(">> \nstream\n", at);
        if (raw < 0 || head < 0)
            break;
        const int length = pdf.mid(at + key.size(), pdf.indexOf('/', at + key.size()) - at - key.size()).toInt();
        uLongf rawLength = pdf.mid(raw + 9, head - raw - 9).toULong();
        std::string chunk(rawLength, '\0');
        if (uncompress(reinterpret_cast<Bytef *>(&chunk[0]), &rawLength,
                       reinterpret_cast<const Bytef *>(pdf.constData() + head + 11), uLong(length))
            == Z_OK)
            all += chunk;
        at = pdf.indexOf(key, head + 11 + length);
    }
    const std::string pageStart = "0.1 0 0 0.1 0 0 cm\n";
    const std::size_t second = all.find(pageStart, 1);
    return second == std::string::npos ? std::string() : all.substr(second);
}

double seconds(const std::chrono::steady_clock::time_point &from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

int printRatios()
{
    QTemporaryDir dir;
    const QString reportPath = dir.filePath(QStringLiteral("report.pdf"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.pdf"));
    int worst = 0;
    for (std::size_t c = 0; c < sizeof kCases / sizeof kCases[0]; ++c) {
        const int n = kCases[c];
        std::unique_ptr<TabletDevice_Data> snap = snapshotOf(n);
        const QVector<double> &values = snap->chart(0)->values;

        // Once untimed: both written, and the floor's table pages checked against the report's.
        std::string kept;
        if (!snap->savePdf(reportPath).isEmpty() || !floorReport(floorPath, values, titleOf(*snap), &kept)) {
            std::printf("# %s: a file was not written\n", kNames[c]);
            worst = 1;
            continue;
        }
        const QString keep = qEnvironmentVariable("VL_REPORT_KEEP_DIR");
        if (!keep.isEmpty())
            QFile::copy(reportPath, QStringLiteral("%1/report-%2.pdf").arg(keep).arg(n));
        QFile report(reportPath);
        report.open(QIODevice::ReadOnly);
        const bool same = reportTables(report.readAll()) == kept;

        std::vector<double> ratios, reportMs, floorMs;
        for (int pair = 0; pair < kPairs; ++pair) {
            double r = 0, f = 0;
            for (int turn = 0; turn < 2; ++turn) {
                // Which goes first alternates, so that neither always meets a warm cache.
                const bool reportTurn = (turn == 0) == (pair % 2 == 0);
                const std::string title = titleOf(*snap);
                const auto begin = std::chrono::steady_clock::now();
                if (reportTurn) {
                    if (!snap->savePdf(reportPath).isEmpty())
                        worst = 1;
                    r = seconds(begin);
                } else {
                    if (!floorReport(floorPath, values, title, nullptr))
                        worst = 1;
                    f = seconds(begin);
                }
            }
            ratios.push_back(r / f);
            reportMs.push_back(r * 1000);
            floorMs.push_back(f * 1000);
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("# %s: %d samples, %lld pages, report %.1f ms (%lld bytes), floor %.1f ms (%lld bytes), "
                    "floor tables the same as the report's: %s\n",
                    kNames[c], n, static_cast<long long>(snap->pdfPlannedPages()), median(reportMs),
                    static_cast<long long>(QFileInfo(reportPath).size()), median(floorMs),
                    static_cast<long long>(QFileInfo(floorPath).size()), same ? "yes" : "NO");
        std::printf("ratio %s %.3f\n", kNames[c], median(ratios));
        std::fflush(stdout);
    }
    return worst;
}

// ---- peak memory, one case a process ----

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

void BM_Floor(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("floor.pdf"));
    std::unique_ptr<TabletDevice_Data> snap = snapshotOf(n);
    const QVector<double> &values = snap->chart(0)->values;
    const std::string title = titleOf(*snap);
    const qint64 before = resetPeak();
    for (auto _ : state) {
        if (!floorReport(path, values, title, nullptr))
            state.SkipWithError("the floor was not written");
    }
    state.counters["peak_kB"] = peakGrowthKb(before);
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["rows"] = n;
}

} // namespace

BENCHMARK(BM_SavePdf)->Arg(1000)->Arg(10000)->Arg(62720)->Arg(125440)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(1000)->Arg(10000)->Arg(62720)->Arg(125440)->MinTime(1.0)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 1) {
        int worst = printRatios();
        // One process per case: run this program again with a filter for each.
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
