/*
 * Turns a logger's memory image and ROM code into an enciphered, checksummed file and back.
 * Writing goes from encode through CheckedSaveFile, which replaces the target only at its commit.
 * Reading goes from the path overloads through readNamed and readOpened into decode, which alone
 * judges validity; openNamed then has the factory build a logger from the result and takes a
 * snapshot of it. Outputs are filled only after every check has passed.
 */
#include "documents/datafile.h"

#include "devices/tabletdevicefactory.h"
#include "documents/checkedsavefile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/aes.h"
#include "foundation/core/crc.h"
#include "foundation/core/regularfile.h"

#include <QFile>

#include <memory>

namespace datafile {

// SHA-256 of the text "VL Station logger data file". Changing it makes every file written
// before unreadable.
const unsigned char key[32] = {
    0x04, 0xf0, 0x0c, 0x08, 0x51, 0x3b, 0x2b, 0xe3, 0x8e, 0x2e, 0xd2, 0xeb, 0x7c, 0x4f, 0xc8, 0x42,
    0xd1, 0xe3, 0xd3, 0xd7, 0x37, 0x3a, 0x99, 0xa1, 0x9b, 0x70, 0xab, 0x64, 0x55, 0xa3, 0x3e, 0x70,
};

QByteArray encode(const QVector<uchar> &image, const QVector<short> &rom)
{
    uchar trailer[16] = {};
    // A ROM code shorter than 8 entries is filled up with zeros; entries past the eighth are
    // dropped.
    for (int i = 0; i < 8; ++i)
        trailer[i] = uchar(i < rom.size() ? rom.at(i) : 0);
    quint16 crc = crc::crc16Modbus(image.constData(), size_t(image.size()));
    crc = crc::crc16Modbus(trailer, 8, crc);
    // Low byte first matters: CRC-16/MODBUS run on over its own value in this order comes to 0,
    // and the six zero bytes keep it there, which is what decode tests. 0x1234 is stored as 0x34,
    // 0x12.
    trailer[8] = uchar(crc & 0xFF);
    trailer[9] = uchar(crc >> 8);

    QByteArray file(image.size() + 16, Qt::Uninitialized);
    auto *out = reinterpret_cast<uint8_t *>(file.data());
    Aes aes;
    aes.init(key, nullptr);
    // One chain: the trailer runs on from the image's last block.
    if (!aes.encryptCbc(image.constData(), out, uint32_t(image.size()))
        || !aes.encryptCbc(trailer, out + image.size(), 16))
        return QByteArray();
    return file;
}

int decode(const QByteArray &bytes, QVector<short> *rom, QVector<uchar> *image)
{
    const int size = bytes.size();
    // The smallest size let through is 16, a trailer with an empty image.
    if (size <= 0 || size > maxFileSize || size % 16 != 0)
        return 0;
    QVector<uchar> plain(size);
    Aes aes;
    aes.init(key, nullptr);
    if (!aes.decryptCbc(reinterpret_cast<const uint8_t *>(bytes.constData()), plain.data(), uint32_t(size)))
        return 0;
    // Over image, ROM, stored CRC and the zero bytes: a correct file leaves 0.
    if (crc::crc16Modbus(plain.constData(), size_t(size)) != 0)
        return 0;
    // The trailer is the last 16 bytes: in a file of 48 the ROM code is bytes 32 to 39 and the
    // image bytes 0 to 31.
    QVector<short> code(8);
    for (int i = 0; i < 8; ++i)
        code[i] = short(plain.at(size - 16 + i));
    if (!TabletDevice::romIsValid(code))
        return 0;
    if (rom)
        *rom = code;
    if (image) {
        plain.resize(size - 16);
        *image = std::move(plain);
    }
    return 1;
}

} // namespace datafile

QString TabletDevice_Data::writeDataFile(const QString &path) const
{
    // All the work on the data is done before the file is opened.
    const QByteArray bytes = datafile::encode(m_fields.raw, rom);
    CheckedSaveFile file(path);
    if (!file.open())
        return tr("Ошибка при записи файла: не удаётся создать файл");
    // The order counts: commit runs only after a full write, and an empty result of encode ends
    // here with the target untouched.
    if (bytes.isEmpty() || !file.write(bytes) || !file.commit())
        return tr("Ошибка при записи файла: не удаётся произвести запись в файл");
    return QString();
}

namespace {

int readOpened(QFile &file, QVector<short> *rom, QVector<uchar> *image)
{
    // Read at most one byte more than the longest file: that is enough to refuse a longer one.
    QByteArray bytes(datafile::maxFileSize + 1, Qt::Uninitialized);
    qint64 total = 0;
    // One read may return fewer bytes than asked, so it goes on until the end of the file or a
    // full buffer; a full buffer is one byte too long and decode refuses it.
    while (total < bytes.size()) {
        const qint64 n = file.read(bytes.data() + total, bytes.size() - total);
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        total += n;
    }
    file.close();
    bytes.truncate(int(total));
    return datafile::decode(bytes, rom, image);
}

TabletDevice_Data *snapshotOf(QVector<short> &rom, QVector<uchar> &image)
{
    // The logger is freed on return; only the snapshot goes to the caller.
    std::unique_ptr<TabletDevice> logger(TabletDeviceFactory::instance().createFromData(rom, image));
    if (!logger)
        return nullptr;
    return TabletDevice_Data::create(logger.get());
}

// A path as text or as the system's bytes.
template <typename Name>
int readNamed(const Name &name, QVector<short> *rom, QVector<uchar> *image, vl::OpenFailure *failure)
{
    QFile file;
    if (!vl::openRegularFile(file, name, nullptr, failure))
        return -1;
    return readOpened(file, rom, image);
}

template <typename Name>
TabletDevice_Data *openNamed(const Name &name, vl::OpenFailure *failure)
{
    QVector<short> rom;
    QVector<uchar> image;
    if (readNamed(name, &rom, &image, failure) != 1)
        return nullptr;
    return snapshotOf(rom, image);
}

} // namespace

int readDataFile(const QString &path, QVector<short> *rom, QVector<uchar> *image, vl::OpenFailure *failure)
{
    return readNamed(path, rom, image, failure);
}

int readDataFile(const QByteArray &nativePath, QVector<short> *rom, QVector<uchar> *image,
                 vl::OpenFailure *failure)
{
    return readNamed(nativePath, rom, image, failure);
}

TabletDevice_Data *openDataFile(const QString &path, vl::OpenFailure *failure)
{
    return openNamed(path, failure);
}

TabletDevice_Data *openDataFile(const QByteArray &nativePath, vl::OpenFailure *failure)
{
    return openNamed(nativePath, failure);
}
