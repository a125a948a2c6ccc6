// Each input is a logger's family code and memory image, as for fuzz_datafile, but only the
// driver's decoding and the CSV export run: no cipher, no file check and no PDF report, so
// the run spends its time on the decoders and tries images up to the largest logger's
// (a full DS1925L log) many times a second.

#include "devices/tabletdevicefactory.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "fuzz/loggerinput.h"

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
    QVector<short> rom;
    QVector<uchar> image;
    if (!loggerInput(data, size, rom, image))
        return 0;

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
