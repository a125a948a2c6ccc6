// Each input is a logger data file's content: its first byte is the family code (with a
// fixed serial and a correct CRC-8 it makes a valid ROM), the rest is the memory image. The
// input is enciphered with a correct CRC, so every input passes the file checks and reaches
// the driver's decoding; the file is opened as a snapshot, exported as CSV, and its PDF
// report rendered into a sink that only counts.

#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/pdf/wostream.h"
#include "fuzz/loggerinput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vl-fuzz-XXXXXX"));
    return dir;
}

// Takes every byte and counts the page objects that pass through it.
class CountingSink : public WOStream
{
public:
    std::uint32_t write(const char *data, std::uint32_t length) override
    {
        static const char pageKey[] = "/Type /Page\n";
        const std::size_t keyLength = sizeof pageKey - 1;
        for (std::uint32_t i = 0; i < length; ++i) {
            std::memmove(m_tail, m_tail + 1, keyLength - 1);
            m_tail[keyLength - 1] = data[i];
            if (std::memcmp(m_tail, pageKey, keyLength) == 0)
                ++pages;
        }
        bytes += length;
        return length;
    }
    std::uint32_t size() const override { return std::uint32_t(bytes); }

    std::uint64_t bytes = 0;
    int pages = 0;

private:
    char m_tail[12] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QVector<short> rom;
    QVector<uchar> image;
    if (!loggerInput(data, size, rom, image))
        return 0;

    const QString file = workDir().filePath(QStringLiteral("input.vld"));
    {
        QFile out(file);
        const QByteArray bytes = datafile::encode(image, rom);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            __builtin_trap();
    }
    QVector<short> readRom;
    QVector<uchar> readImage;
    if (readDataFile(file, &readRom, &readImage) != 1 || readRom != rom || readImage != image)
        __builtin_trap(); // a file the writer made must read back as written

    std::unique_ptr<TabletDevice_Data> snapshot(openDataFile(file));
    if (snapshot) {
        const QString csv = workDir().filePath(QStringLiteral("output.csv"));
        if (!snapshot->saveCsv(csv).isEmpty())
            __builtin_trap();
        // The report draws exactly the pages its page numbers count.
        CountingSink sink;
        if (!snapshot->save(&sink, 10240) || sink.pages != snapshot->pdfPlannedPages())
            __builtin_trap();
        // The snapshot of a snapshot answers alike; its file is the same.
        std::unique_ptr<TabletDevice_Data> again(TabletDevice_Data::create(snapshot.get()));
        if (!again || again->rawData() != snapshot->rawData())
            __builtin_trap();
    }
    return 0;
}
