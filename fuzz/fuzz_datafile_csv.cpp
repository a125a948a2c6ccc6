// Each input is a logger's family code and memory image, as for fuzz_datafile, but only the
// driver's decoding and the CSV export run: no cipher, no file check and no PDF report, so
// the run spends its time on the decoders and tries images up to the largest logger's
// (a full DS1925L log) many times a second.

#include "devices/tabletdevicefactory.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/crc.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vl-fuzz-csv-XXXXXX"));
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > size_t(datafile::maxImageSize) + 1)
        return 0;
    QVector<short> rom{short(data[0]), 0x5A, 0x4C, 0x3E, 0x2D, 0x1C, 0x0B, 0};
    uint8_t romBytes[7];
    for (int i = 0; i < 7; ++i)
        romBytes[i] = uint8_t(rom.at(i));
    rom[7] = short(crc::crc8Maxim(romBytes, 7));

    // The data file holds whole 16-byte blocks; the drivers see images of that shape only.
    QVector<uchar> image(int(size - 1));
    std::copy(data + 1, data + size, image.begin());
    if (image.size() % 16 != 0)
        image.resize(image.size() + 16 - image.size() % 16);

    std::unique_ptr<TabletDevice> logger(TabletDeviceFactory::instance().createFromData(rom, image));
    if (!logger)
        return 0;
    std::unique_ptr<TabletDevice_Data> snapshot(TabletDevice_Data::create(logger.get()));
    if (!snapshot)
        return 0;
    if (!snapshot->saveCsv(workDir().filePath(QStringLiteral("output.csv"))).isEmpty())
        __builtin_trap();
    return 0;
}
