// Opening the largest logger data file and exporting its log as CSV, each beside a floor
// written apart from the program that does the same work with no wasted step:
// - open_vld: read(2) of the file, AES-256-CBC through OpenSSL, a table CRC-16, and the same
//   decode (the driver's decode of the image and the snapshot);
// - save_csv: the same bytes, the rows formatted by hand, written in 64 KB pieces to a
//   temporary file that is synced and renamed over the target.
// The goal is within 2x of the floor.
//
// The largest log is a DS1925L mission of 125,440 one-byte samples (an image of 129,536
// bytes), read completely from the emulated logger once before the runs.
//
// First the Google Benchmark runs of each operation and floor (peak_kB is the growth of the
// resident set's high-water mark while it runs, bytes what was produced); then, for each
// operation, paired runs interleaved with its floor in this process, printed as
// "ratio NAME VALUE", the median of the pairs' ratios.

#include "devices/tabletdevicefactory.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/temperatureformat.h"
#include "tests/support/emulatedloggers.h"

#include "benchmemory.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSamples = 125440;
constexpr int kPairs = 41;

struct Fixture
{
    Fixture()
    {
        // 8-bit samples every 3 minutes until the log is full.
        constexpr qint64 minute = 60 * 1000;
        const emulated::Model largest{
            "DS1925L",
            180,
            0,
            false,
            (qint64(kSamples) * 3 + 60) * minute,
            [](qint64 t, auto s) { return emulated::ds1925(t, s); },
            [](TabletDevice *d) { d->setTemperatureResolution(TabletDevice::Resolution8Bit); }};
        emulated::Logger bus;
        const QString error = bus.run(largest);
        if (!error.isEmpty() || !bus.device()->chart(0) || bus.device()->chart(0)->values.size() != kSamples)
            qFatal("the largest log was not read: %s", qPrintable(error));
        snapshot.reset(TabletDevice_Data::create(bus.device()));
        vld = dir.filePath(QStringLiteral("largest.vld"));
        if (!snapshot->writeDataFile(vld).isEmpty())
            qFatal("the largest log was not written");
        vldPath = QFile::encodeName(vld).toStdString();
        csv = dir.filePath(QStringLiteral("largest.csv"));
        floorCsv = QFile::encodeName(dir.filePath(QStringLiteral("floor.csv"))).toStdString();
    }
    QTemporaryDir dir;
    QString vld;
    std::string vldPath;
    QString csv;
    std::string floorCsv;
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

// --- open_vld ------------------------------------------------------------------------------

std::unique_ptr<TabletDevice_Data> openProgram()
{
    return std::unique_ptr<TabletDevice_Data>(openDataFile(fixture().vld));
}

struct Crc16Table
{
    uint16_t t[256];
    Crc16Table()
    {
        for (int i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int b = 0; b < 8; ++b)
                c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            t[i] = c;
        }
    }
};

uint16_t floorCrc(const uint8_t *p, size_t n)
{
    static const Crc16Table table;
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        crc = uint16_t((crc >> 8) ^ table.t[(crc ^ p[i]) & 0xFF]);
    return crc;
}

// read(2), OpenSSL, the table CRC, then the program's own decode of the image.
std::unique_ptr<TabletDevice_Data> openFloor()
{
    const int fd = ::open(fixture().vldPath.c_str(), O_RDONLY);
    if (fd < 0)
        return nullptr;
    static std::vector<uint8_t> cipher(datafile::maxFileSize + 1);
    ssize_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, cipher.data() + total, cipher.size() - size_t(total));
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    if (total < 16 || total > datafile::maxFileSize || total % 16)
        return nullptr;
    QVector<uchar> image(static_cast<int>(total));
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const unsigned char zero[16] = {};
    int out = 0;
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, datafile::key, zero)
                    && EVP_CIPHER_CTX_set_padding(ctx, 0)
                    && EVP_DecryptUpdate(ctx, image.data(), &out, cipher.data(), int(total)) && out == int(total);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok || floorCrc(image.constData(), size_t(total)) != 0)
        return nullptr;
    QVector<short> rom(8);
    for (int i = 0; i < 8; ++i)
        rom[i] = short(image.at(int(total) - 16 + i));
    image.resize(int(total) - 16);
    std::unique_ptr<TabletDevice> logger(TabletDeviceFactory::instance().createFromData(rom, image));
    if (!logger)
        return nullptr;
    return std::unique_ptr<TabletDevice_Data>(TabletDevice_Data::create(logger.get()));
}

void BM_OpenDataFile(benchmark::State &state)
{
    fixture();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        std::unique_ptr<TabletDevice_Data> snap = openProgram();
        if (!snap || snap->chart(0)->values.size() != kSamples)
            state.SkipWithError("the file did not open");
        benchmark::DoNotOptimize(snap.get());
    }
    report(state, before);
}

void BM_OpenDataFileFloor(benchmark::State &state)
{
    fixture();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        std::unique_ptr<TabletDevice_Data> snap = openFloor();
        if (!snap || snap->chart(0)->values.size() != kSamples)
            state.SkipWithError("the floor did not open the file");
        benchmark::DoNotOptimize(snap.get());
    }
    report(state, before);
}

// --- save_csv ------------------------------------------------------------------------------

QString saveProgram()
{
    return fixture().snapshot->saveCsv(fixture().csv);
}

// The file's text around the rows (the header lines and the closing empty line), taken once
// from the program's file: the floor formats the rows only.
struct CsvParts
{
    QByteArray head;
    QByteArray tail;
    qint64 start = 0; // seconds since the epoch of the first row, as the fields read
    qint64 step = 0;
    int decimals = 2;
    double scale = 100.0;
};

const CsvParts &csvParts()
{
    static const CsvParts parts = [] {
        Fixture &f = fixture();
        CsvParts p;
        if (!saveProgram().isEmpty())
            qFatal("the export failed");
        QFile in(f.csv);
        in.open(QIODevice::ReadOnly);
        const QByteArray all = in.readAll();
        const int columns = all.indexOf("---\xd0\x92\xd1\x80\xd0\xb5\xd0\xbc\xd1\x8f---;"); // "---Время---;"
        const int rows = all.indexOf('\n', columns) + 1;
        if (columns < 0 || rows <= 0)
            qFatal("no rows in the export");
        p.head = all.left(rows);
        p.tail = QByteArrayLiteral("\n");
        const QDateTime s = f.snapshot->chartStart();
        p.start = QDateTime(s.date(), s.time(), Qt::UTC).toSecsSinceEpoch();
        p.step = f.snapshot->chartInterval();
        p.decimals = TemperatureFormat::instance().decimals;
        if (TemperatureFormat::instance().unit != 0)
            qFatal("the floor formats degrees Celsius only");
        p.scale = std::pow(10.0, p.decimals);
        return p;
    }();
    return parts;
}

char *twoDigits(char *p, unsigned v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

// One row: "dd.MM.yyyy HH:mm:ss;value" with a decimal comma. The samples are multiples of
// the resolution, so rounding the scaled value is exact.
char *floorRow(char *p, qint64 secs, double value, const CsvParts &parts)
{
    const qint64 days = secs / 86400; // the log is after 1970
    const unsigned sod = unsigned(secs % 86400);
    // Days to the civil date (proleptic Gregorian), eras of 400 years from 0000-03-01.
    const qint64 z = days + 719468;
    const qint64 era = z / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const unsigned y = unsigned(qint64(yoe) + era * 400 + (m <= 2));
    p = twoDigits(p, d);
    *p++ = '.';
    p = twoDigits(p, m);
    *p++ = '.';
    p = twoDigits(p, y / 100);
    p = twoDigits(p, y % 100);
    *p++ = ' ';
    p = twoDigits(p, sod / 3600);
    *p++ = ':';
    p = twoDigits(p, sod / 60 % 60);
    *p++ = ':';
    p = twoDigits(p, sod % 60);
    *p++ = ';';
    long long scaled = std::llround(value * parts.scale);
    if (scaled < 0 || (scaled == 0 && value < 0)) {
        *p++ = '-';
        scaled = -scaled;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + scaled % 10);
        scaled /= 10;
    } while (scaled > 0 || n <= parts.decimals);
    while (n > parts.decimals)
        *p++ = digits[--n];
    if (parts.decimals > 0) {
        *p++ = ',';
        while (n > 0)
            *p++ = digits[--n];
    }
    *p++ = '\n';
    return p;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool saveFloor()
{
    Fixture &f = fixture();
    const CsvParts &parts = csvParts();
    const std::string temp = f.floorCsv + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    constexpr size_t piece = 64 * 1024;
    static std::vector<char> buffer(piece + 256);
    bool ok = true;
    size_t used = size_t(parts.head.size());
    std::memcpy(buffer.data(), parts.head.constData(), used);
    const QVector<double> &values = f.snapshot->chart(0)->values;
    for (int k = 0; k < values.size(); ++k) {
        used = size_t(floorRow(buffer.data() + used, parts.start + qint64(k) * parts.step, values.at(k), parts)
                      - buffer.data());
        if (used >= piece) {
            ok = ok && writeAll(fd, buffer.data(), used);
            used = 0;
        }
    }
    std::memcpy(buffer.data() + used, parts.tail.constData(), size_t(parts.tail.size()));
    used += size_t(parts.tail.size());
    ok = ok && writeAll(fd, buffer.data(), used) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temp.c_str(), f.floorCsv.c_str()) == 0;
}

QByteArray fileBytes(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The floor must write what the program writes, byte for byte.
void checkFloorBytes()
{
    Fixture &f = fixture();
    if (!saveProgram().isEmpty() || !saveFloor())
        qFatal("an export failed");
    const QByteArray program = fileBytes(f.csv);
    const QByteArray floor = fileBytes(QFile::decodeName(f.floorCsv.c_str()));
    if (program.isEmpty() || program != floor)
        qFatal("the floor's CSV differs from the program's (%d and %d bytes)", int(program.size()),
               int(floor.size()));
}

void BM_SaveCsv(benchmark::State &state)
{
    Fixture &f = fixture();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        if (!saveProgram().isEmpty())
            state.SkipWithError("the export failed");
    }
    report(state, before);
    state.counters["bytes"] = double(QFileInfo(f.csv).size());
}

void BM_SaveCsvFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    csvParts();
    const qint64 before = resetPeak();
    for (auto _ : state) {
        if (!saveFloor())
            state.SkipWithError("the floor's export failed");
    }
    report(state, before);
    state.counters["bytes"] = double(QFileInfo(QFile::decodeName(f.floorCsv.c_str())).size());
}

// --- paired runs ---------------------------------------------------------------------------

double seconds(const std::function<void()> &run)
{
    const auto begin = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Pairs of one run each, the order alternating; warmed up by one pair first.
void pairedRatio(const char *name, const std::function<void()> &program, const std::function<void()> &floor)
{
    program();
    floor();
    std::vector<double> ratios, programTimes, floorTimes;
    for (int i = 0; i < kPairs; ++i) {
        double p, f;
        if (i % 2) {
            f = seconds(floor);
            p = seconds(program);
        } else {
            p = seconds(program);
            f = seconds(floor);
        }
        programTimes.push_back(p);
        floorTimes.push_back(f);
        ratios.push_back(p / f);
    }
    std::printf("%s: program %.3f ms, floor %.3f ms (medians of %d pairs)\n", name, median(programTimes) * 1e3,
                median(floorTimes) * 1e3, kPairs);
    std::printf("ratio %s %.2f\n", name, median(ratios));
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_OpenDataFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDataFileFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCsvFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    checkFloorBytes();
    if (!openFloor() || !openProgram())
        qFatal("the data file did not open");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairedRatio(
        "open_vld", [] { benchmark::DoNotOptimize(openProgram().get()); },
        [] { benchmark::DoNotOptimize(openFloor().get()); });
    pairedRatio(
        "save_csv", [] { benchmark::DoNotOptimize(saveProgram()); },
        [] { benchmark::DoNotOptimize(saveFloor()); });
    return 0;
}
