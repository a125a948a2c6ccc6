// The logger data file: round trips from loggers read on the emulated bus, agreement with
// openssl, every single-byte damage, the size cases, endless inputs and disk faults.

#include "loggeranswers.h"
#include "tests/support/alarmstartlogger.h"
#include "tests/support/diskfaults.h"
#include "tests/support/emulatedloggers.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/readchecks.h"
#include "tests/support/scriptedlogger.h"

#include "devices/tabletdevicefactory.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/aes.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CRC-16/MODBUS and the 1-Wire CRC-8, bit by bit, as the file format defines them.
quint16 modbus(const uchar *data, int size, quint16 crc = 0xFFFF)
{
    // Passing an earlier result as crc carries the sum on, so a long input can be summed in
    // pieces. Bytes go in low bit first. Data followed by its own CRC, low byte first, brings the
    // register to 0, and the file checks below rest on that.
    for (int i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The same CRC a byte at a time, from a table the bitwise form builds, for the many
// predictions of the damage test.
quint16 modbusFast(const uchar *data, int size, quint16 crc)
{
    static const QVector<quint16> table = [] {
        QVector<quint16> t(256);
        for (int i = 0; i < 256; ++i) {
            const uchar zero = 0;
            t[i] = modbus(&zero, 1, quint16(i)); // one zero byte shifted through the register's low byte
        }
        return t;
    }();
    // The low byte of the register, mixed with the data byte, picks the table entry. The high byte
    // only moves down eight places, so it can be mixed in afterwards.
    for (int i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ table.at((crc ^ data[i]) & 0xFF));
    return crc;
}

// Starts from 0, so eight zero bytes also give 0. Seven bytes followed by their own CRC give 0
// too, which is how the tests recognise a valid ROM.
uchar crc8(const uchar *data, int size)
{
    uchar crc = 0;
    for (int i = 0; i < size; ++i) {
        uchar b = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The deciding bit is taken before the register shifts. Shifting first would test the
            // wrong bit.
            const bool mix = (crc ^ b) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

// The plaintext of a file: image, ROM bytes, CRC low byte first, six zero bytes.
QByteArray plaintext(const QByteArray &image, const QByteArray &rom)
{
    QByteArray p = image + rom;
    // The sum covers image and ROM only. Stored low byte first it brings the running CRC to 0, and
    // the zero bytes after it keep it there, so the CRC over the whole plaintext of an undamaged
    // file is 0.
    const quint16 crc = modbus(reinterpret_cast<const uchar *>(p.constData()), p.size());
    p.append(char(crc & 0xFF));
    p.append(char(crc >> 8));
    // 8 ROM bytes, 2 CRC bytes and these 6 make a 16-byte trailer. An image of whole 16-byte
    // blocks therefore gives a plaintext of whole AES blocks, which needs no padding.
    p.append(QByteArray(6, '\0'));
    return p;
}

// Builds a ROM that passes the CRC-8 check: family, serial low byte first, two zero bytes, then
// the CRC of those seven. Serial 0x123456 is laid out as 56 34 12 00 in bytes 1 to 4.
QByteArray validRom(uchar family, quint32 serial)
{
    QByteArray rom(8, '\0');
    rom[0] = char(family);
    for (int i = 1; i <= 4; ++i)
        rom[i] = char(serial >> (8 * (i - 1)));
    rom[7] = char(crc8(reinterpret_cast<const uchar *>(rom.constData()), 7));
    return rom;
}

QByteArray toBytes(const QVector<uchar> &v) { return QByteArray(reinterpret_cast<const char *>(v.constData()), v.size()); }
QVector<uchar> toImage(const QByteArray &b) { return QVector<uchar>(b.begin(), b.end()); }

// The key as the README gives it for the standard decrypt command.
QString readmeKeyHex()
{
    // VL_SOURCE_DIR has to be defined by the build as a string literal, since it is joined to the
    // file name at compile time.
    QFile readme(QStringLiteral(VL_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("openssl enc -d -aes-256-cbc -nopad -K ([0-9a-f]{64}) -iv ([0-9]{32})"))
            .match(QString::fromUtf8(readme.readAll()));
    // The pattern accepts any 32 decimal digits as the vector, but only 32 zeros count here. With
    // no match or another vector the result is a null string, which keyIsTheReadmeKey reports.
    return m.hasMatch() && m.captured(2) == QString(32, QLatin1Char('0')) ? m.captured(1) : QString();
}

// Feeds the input to the openssl command and returns what it prints. ok is true only if the
// program started, ended normally within 60 seconds and gave exit code 0, so callers check it
// before they use the bytes.
QByteArray openssl(const QStringList &args, const QByteArray &input, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    *ok = p.waitForStarted();
    if (!*ok)
        return QByteArray();
    p.write(input);
    // openssl enc reads until its input ends. Without closing the channel it would go on waiting
    // and the run would end in the timeout.
    p.closeWriteChannel();
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

QStringList opensslArgs(bool decrypt, const QString &keyHex)
{
    // With -nopad the output is as long as the input. Otherwise openssl would add a padding block
    // when enciphering, and look for one when deciphering that these files do not have.
    return {QStringLiteral("enc"), decrypt ? QStringLiteral("-d") : QStringLiteral("-e"),
            QStringLiteral("-aes-256-cbc"), QStringLiteral("-nopad"), QStringLiteral("-K"), keyHex,
            QStringLiteral("-iv"), QString(32, QLatin1Char('0'))};
}

// Makes file contents without going through writeDataFile, so a test can build trailers, sizes and
// keys the writer would not produce. The plaintext must be whole 16-byte blocks, because CBC works
// on nothing smaller.
QByteArray encipher(const QByteArray &plain, const uint8_t key[32])
{
    QByteArray out(plain.size(), Qt::Uninitialized);
    Aes aes;
    aes.init(key, nullptr);
    aes.encryptCbc(reinterpret_cast<const uint8_t *>(plain.constData()), reinterpret_cast<uint8_t *>(out.data()),
                   uint32_t(plain.size()));
    return out;
}

// A DS1921 logger read after a mission, and its snapshot.
struct ReadLogger
{
    // Declared first and so destroyed last: the snapshot goes before the emulated logger it was
    // taken from.
    emulated::Logger bus;
    std::unique_ptr<TabletDevice_Data> snapshot;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first, and a slot
// with a _data partner once for each row of it. The tests share one folder and one DS1921 logger,
// so file names must not clash and the shared snapshot must stay unchanged.
class TestDataFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void keyIsTheReadmeKey();
    void opensslDecryptsWhatWeWrite();
    void opensslEncipheredFileOpens();
    void everySingleByteDamage();
    void otherKey();
    void sizes_data();
    void sizes();
    void trailerChecks_data();
    void trailerChecks();
    void outputsUntouchedUnlessValid();
    void emptyImage();
    void familyWithoutDriver();
    void devZeroAndEndlessFifo();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void fileThatMayNotBeRead();
    void missingFolder();
    void fullDisk();
    void replacesAnEarlierFile();
    void missionStartedUponAlarm();

private:
    // Lives as long as the test object, so a file written by one test is still there for the later
    // ones.
    QTemporaryDir m_dir;
    std::unique_ptr<ReadLogger> m_ds1921;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

// Reads the DS1921 logger once for all the tests that need a real image. If a check fails here, Qt
// Test runs none of the test functions.
void TestDataFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_ds1921 = std::make_unique<ReadLogger>();
    const QString error = m_ds1921->bus.run(*emulated::model(QStringLiteral("DS1921G")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_ds1921->snapshot.reset(TabletDevice_Data::create(m_ds1921->bus.device()));
    QVERIFY(m_ds1921->snapshot);
    // Later tests count on this size: 8192 image bytes and the 16-byte trailer make the 8208-byte
    // file they expect.
    QCOMPARE(m_ds1921->snapshot->rawData().size(), 8192);
}

void TestDataFile::roundTrip_data()
{
    QTest::addColumn<QString>("model");
    for (const emulated::Model &m : emulated::models())
        QTest::newRow(qPrintable(m.name)) << m.name;
}

// Follows each model the whole way: logger read on the bus, snapshot, file, then back both as raw
// ROM and image and as an opened device, which must give the same answers as the live one.
void TestDataFile::roundTrip()
{
    QFETCH(QString, model);
    emulated::Logger bus;
    const QString error = bus.run(*emulated::model(model));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    TabletDevice *live = bus.device();
    QVERIFY2(live->modelName().contains(model), qPrintable(live->modelName()));
    // Makes sure there is something to compare. A mission without readings or alarms would let the
    // comparison at the end pass while proving little.
    QVERIFY(live->hasCharts() && live->chart(0) && live->chart(0)->values.size() > 100);
    QVERIFY(live->temperatureHighAlarmOccurred() && live->temperatureLowAlarmOccurred());
    if (live->hasHumidity())
        QVERIFY(live->chartCount() == 2 && live->chart(1)->kind == 2 && live->chart(1)->values.size() > 100);

    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(live));
    QVERIFY(snap);
    const QString file = path(model + QStringLiteral(".vld"));
    QCOMPARE(snap->writeDataFile(file), QString());
    // The ciphertext is exactly as long as the plaintext, so the trailer is all the file adds to
    // the image.
    QCOMPARE(QFileInfo(file).size(), qint64(snap->rawData().size() + 16));

    QVector<short> rom;
    QVector<uchar> image;
    QCOMPARE(readDataFile(file, &rom, &image), 1);
    QCOMPARE(rom, live->rom);
    QCOMPARE(image, answers::paddedImage(live->rawData()));

    std::unique_ptr<TabletDevice_Data> opened(openDataFile(file));
    QVERIFY(opened);
    answers::compareAll(*opened, *live);
}

void TestDataFile::keyIsTheReadmeKey()
{
    const QString keyHex = readmeKeyHex();
    QVERIFY2(!keyHex.isEmpty(), "the README gives no decrypt command with the key");
    // 64 hex digits decode to the 32 key bytes. Changing the key in the program or in the README
    // alone makes this fail.
    QCOMPARE(QByteArray::fromHex(keyHex.toLatin1()), QByteArray(reinterpret_cast<const char *>(datafile::key), 32));
}

// Checks the writer against an independent implementation: openssl must recover exactly the layout
// plaintext() builds. That would show a mistake which writer and reader share and a round trip
// hides.
void TestDataFile::opensslDecryptsWhatWeWrite()
{
    const QString file = path(QStringLiteral("openssl.vld"));
    QCOMPARE(m_ds1921->snapshot->writeDataFile(file), QString());
    bool ok = false;
    const QByteArray plain = openssl(opensslArgs(true, readmeKeyHex()), fileBytes(file), &ok);
    QVERIFY2(ok, "openssl enc -d failed");
    QByteArray rom;
    // The ROM is held as one short for each byte, while the file stores single bytes.
    for (short e : m_ds1921->snapshot->rom)
        rom.append(char(e));
    QCOMPARE(plain.toHex(), plaintext(toBytes(m_ds1921->snapshot->rawData()), rom).toHex());
}

// The opposite direction: openssl enciphers a plaintext built here from the live logger, and the
// program's reader must open it as the same device.
void TestDataFile::opensslEncipheredFileOpens()
{
    QByteArray rom;
    for (short e : m_ds1921->bus.device()->rom)
        rom.append(char(e));
    bool ok = false;
    const QByteArray cipher =
        openssl(opensslArgs(false, readmeKeyHex()), plaintext(toBytes(m_ds1921->bus.device()->rawData()), rom), &ok);
    QVERIFY2(ok, "openssl enc -e failed");
    const QString file = path(QStringLiteral("fromopenssl.vld"));
    QVERIFY(writeBytes(file, cipher));
    std::unique_ptr<TabletDevice_Data> opened(openDataFile(file));
    QVERIFY(opened);
    answers::compareAll(*opened, *m_ds1921->bus.device());
}

// Each byte of a DS1921 file changed in turn. In CBC a changed ciphertext byte garbles its
// own plaintext block and flips the same byte of the next one; the test works out that
// plaintext itself and predicts with the format's CRC and ROM check which of the files pass
// (about 1 in 65536 may).
void TestDataFile::everySingleByteDamage()
{
    const QString file = path(QStringLiteral("damage.vld"));
    QCOMPARE(m_ds1921->snapshot->writeDataFile(file), QString());
    const QByteArray good = fileBytes(file);
    QByteArray rom;
    for (short e : m_ds1921->snapshot->rom)
        rom.append(char(e));
    const QByteArray plain = plaintext(toBytes(m_ds1921->snapshot->rawData()), rom);
    QCOMPARE(good.size(), 8208);
    QCOMPARE(plain.size(), good.size());
    const auto *p = reinterpret_cast<const uchar *>(plain.constData());

    // CRC states before each block, so a prediction restarts at the first changed block.
    QVector<quint16> before(plain.size() / 16 + 1);
    // before[b] is the CRC state on entering block b. The 8208 bytes are 513 blocks, so there are
    // 514 entries, and the last one is the CRC of the whole plaintext.
    before[0] = 0xFFFF;
    for (int b = 0; b < plain.size() / 16; ++b)
        before[b + 1] = modbus(p + 16 * b, 16, before[b]);
    QCOMPARE(before.last(), quint16(0));
    // The stretch ends 10 bytes early, before the stored CRC, so the two forms are compared on a
    // state that is not simply the 0 of a complete file.
    QCOMPARE(modbusFast(p, plain.size() - 10, 0xFFFF), modbus(p, plain.size() - 10));

    Aes aes;
    aes.init(datafile::key, nullptr);
    // The file stays open for writing and is changed in place, one byte at a time, instead of
    // being written anew 8208 times.
    int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    int passed = 0;
    for (int i = 0; i < good.size(); ++i) {
        // Any non-zero mask makes the byte differ from the good one. For i = 20 the block is 1 and
        // the place in it 4: plaintext block 1 is garbled, and byte 36 is flipped by 0x5A.
        const uchar changed = uchar(good.at(i)) ^ 0x5A;
        const int block = i / 16;
        QByteArray damaged = plain;
        auto *d = reinterpret_cast<uchar *>(damaged.data());
        uchar cipherBlock[16];
        std::memcpy(cipherBlock, good.constData() + 16 * block, 16);
        cipherBlock[i % 16] = changed;
        // Only this block needs deciphering again; the rest of the plaintext is copied from the
        // good one. This is the bare block step, so the CBC chaining follows by hand.
        aesDecryptBlock(cipherBlock, d + 16 * block, aes.roundKeys);
        // CBC mixes in the ciphertext block before this one, which is undamaged. Block 0 has none
        // and takes the all-zero vector, so nothing changes there.
        for (int k = 0; k < 16; ++k)
            d[16 * block + k] ^= block == 0 ? 0 : uchar(good.at(16 * (block - 1) + k));
        // Damage in the last block, number 512, has no following block to spread to.
        if (block + 1 < good.size() / 16)
            d[16 * (block + 1) + i % 16] ^= uchar(good.at(i)) ^ changed;
        const quint16 crc = modbusFast(d + 16 * block, damaged.size() - 16 * block, before[block]);
        // The last 16 bytes are the trailer, which starts with the ROM.
        const uchar *r = d + damaged.size() - 16;
        // Eight zero bytes also have CRC-8 0, so an all-zero ROM has to be ruled out separately.
        const bool romOk = crc8(r, 8) == 0 && QByteArray(reinterpret_cast<const char *>(r), 8) != QByteArray(8, '\0');
        const int expected = crc == 0 && romOk ? 1 : 0;
        passed += expected;

        QCOMPARE(::pwrite(fd, &changed, 1, i), ssize_t(1));
        const int result = readDataFile(file, nullptr, nullptr);
        // The good byte goes back before the result is judged, so each turn starts from an
        // undamaged file with a single change.
        QCOMPARE(::pwrite(fd, good.constData() + i, 1, i), ssize_t(1));
        if (result != expected)
            QFAIL(qPrintable(QStringLiteral("byte %1: %2, predicted %3").arg(i).arg(result).arg(expected)));
    }
    ::close(fd);
    // With 8208 files and a chance of about 1 in 65536 each, some 0.13 passes are expected. Eight
    // or more would mean that the prediction itself lets too much through.
    QVERIFY(passed < 8); // the residual of a 16-bit check
    QCOMPARE(fileBytes(file), good);
}

void TestDataFile::otherKey()
{
    QByteArray rom = validRom(0x21, 0x123456);
    const QByteArray plain = plaintext(toBytes(m_ds1921->snapshot->rawData()), rom);
    uint8_t other[32];
    std::memcpy(other, datafile::key, 32);
    // One bit in the last key byte is enough: AES then deciphers every block to something
    // unrelated.
    other[31] ^= 1;
    const QByteArray cipher = encipher(plain, other);
    // What our key makes of it, predicted with the format's checks.
    QByteArray deciphered(cipher.size(), Qt::Uninitialized);
    Aes aes;
    aes.init(datafile::key, nullptr);
    aes.decryptCbc(reinterpret_cast<const uint8_t *>(cipher.constData()), reinterpret_cast<uint8_t *>(deciphered.data()),
                   uint32_t(cipher.size()));
    const auto *d = reinterpret_cast<const uchar *>(deciphered.constData());
    const bool passes = modbus(d, deciphered.size()) == 0 && crc8(d + deciphered.size() - 16, 8) == 0;
    const QString file = path(QStringLiteral("otherkey.vld"));
    QVERIFY(writeBytes(file, cipher));
    // The answer is predicted instead of fixed at 0, since garbled bytes can still meet both
    // checks by chance.
    QCOMPARE(readDataFile(file, nullptr, nullptr), passes ? 1 : 0);
}

// Each row is named after the final file size, which is imageSize + 16 + extra: 8192 + 16 - 1
// gives 8207. The largest file accepted is 129552 bytes; one more whole block is refused although
// its contents are valid. The smallest is the bare trailer of 16 bytes.
void TestDataFile::sizes_data()
{
    QTest::addColumn<int>("imageSize");  // a valid image and trailer of this size, enciphered
    QTest::addColumn<int>("extra");      // then bytes cut (negative) or appended
    QTest::addColumn<int>("result");
    QTest::newRow("129552 bytes") << 129536 << 0 << 1;
    QTest::newRow("129553 bytes") << 129536 << 1 << 0;
    QTest::newRow("129568 bytes") << 129552 << 0 << 0;
    QTest::newRow("17 bytes") << 0 << 1 << 0;
    QTest::newRow("16 bytes") << 0 << 0 << 1;
    QTest::newRow("8207 bytes") << 8192 << -1 << 0;
    // Still whole blocks, so the length alone does not give it away: the last 16 bytes are now
    // image data where the trailer should be.
    QTest::newRow("8192 bytes, trailer cut") << 8192 << -16 << 0;
    QTest::newRow("empty") << 0 << -16 << 0;
}

void TestDataFile::sizes()
{
    QFETCH(int, imageSize);
    QFETCH(int, extra);
    QFETCH(int, result);
    QByteArray image(imageSize, '\0');
    // 31 is odd, so any 256 neighbouring bytes are all different, and a shifted or swapped block
    // would show in the comparison.
    for (int i = 0; i < imageSize; ++i)
        image[i] = char(i * 31 + 7);
    QByteArray bytes = encipher(plaintext(image, validRom(0x53, 0xABCDEF)), datafile::key);
    if (extra < 0)
        bytes.chop(-extra);
    else
        bytes.append(QByteArray(extra, '\x42'));
    const QString file = path(QStringLiteral("size.vld"));
    QVERIFY(writeBytes(file, bytes));
    QVector<uchar> out;
    QCOMPARE(readDataFile(file, nullptr, &out), result);
    if (result == 1)
        QCOMPARE(out, toImage(image));
    // A file that cannot be opened gives -1, which callers can tell from the 0 of a file that was
    // read but is not valid.
    QCOMPARE(readDataFile(path(QStringLiteral("no such file.vld")), nullptr, nullptr), -1);
    QCOMPARE(readDataFile(m_dir.path(), nullptr, nullptr), -1); // a folder cannot be opened as a file
}

void TestDataFile::trailerChecks_data()
{
    QTest::addColumn<QByteArray>("rom");
    QTest::addColumn<int>("reserved"); // index of a non-zero reserved byte, or -1
    QTest::addColumn<int>("result");
    QTest::newRow("valid") << validRom(0x21, 1) << -1 << 1;
    // This ROM passes the CRC-8 sum, so it is refused only if the reader tests for zeros as well.
    QTest::newRow("ROM all zero") << QByteArray(8, '\0') << -1 << 0;
    QByteArray wrongCrc = validRom(0x21, 1);
    // The file's CRC-16 is worked out later over this altered ROM and still matches, which leaves
    // the CRC-8 as the only check that can refuse it.
    wrongCrc[7] = char(wrongCrc.at(7) ^ 1);
    QTest::newRow("ROM CRC-8 wrong") << wrongCrc << -1 << 0;
    QTest::newRow("reserved byte 0 set") << validRom(0x21, 1) << 0 << 0;
    QTest::newRow("reserved byte 5 set") << validRom(0x21, 1) << 5 << 0;
}

void TestDataFile::trailerChecks()
{
    QFETCH(QByteArray, rom);
    QFETCH(int, reserved);
    QFETCH(int, result);
    QByteArray plain = plaintext(QByteArray(64, '\x11'), rom); // the CRC matches image and ROM
    // The reserved bytes are the last six. In this 80-byte plaintext index 0 is byte 74 and index
    // 5 is byte 79. They are set after the CRC was stored, so it does not account for them.
    if (reserved >= 0)
        plain[plain.size() - 6 + reserved] = '\x01';
    const QString file = path(QStringLiteral("trailer.vld"));
    QVERIFY(writeBytes(file, encipher(plain, datafile::key)));
    QCOMPARE(readDataFile(file, nullptr, nullptr), result);
}

void TestDataFile::outputsUntouchedUnlessValid()
{
    const QVector<short> romBefore{9, 9};
    const QVector<uchar> imageBefore{1, 2, 3};
    QVector<short> rom = romBefore;
    QVector<uchar> image = imageBefore;
    const QString bad = path(QStringLiteral("bad.vld"));
    // 32 bytes are two whole blocks, an acceptable size, so the file is refused for its contents.
    QVERIFY(writeBytes(bad, QByteArray(32, '\x01')));
    QCOMPARE(readDataFile(bad, &rom, &image), 0);
    QCOMPARE(readDataFile(path(QStringLiteral("missing.vld")), &rom, &image), -1);
    QCOMPARE(rom, romBefore);
    QCOMPARE(image, imageBefore);
    // Null outputs and a valid file.
    const QString good = path(QStringLiteral("good.vld"));
    QCOMPARE(m_ds1921->snapshot->writeDataFile(good), QString());
    QCOMPARE(readDataFile(good, nullptr, nullptr), 1);
    // Each output can be left out by itself.
    QCOMPARE(readDataFile(good, &rom, nullptr), 1);
    QCOMPARE(rom, m_ds1921->snapshot->rom);
}

void TestDataFile::emptyImage()
{
    ScriptedLogger source;
    source.rom.clear();
    // Going through uchar keeps bytes from 0x80 up positive. Where char is signed, a direct
    // conversion would store them as negative shorts, and the ROM comparison below would fail.
    for (char c : validRom(0x21, 77))
        source.rom.append(short(uchar(c)));
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    const QString file = path(QStringLiteral("empty.vld"));
    QCOMPARE(snap->writeDataFile(file), QString());
    QCOMPARE(QFileInfo(file).size(), qint64(16));
    // Starts with an element, so finding it empty afterwards shows that the reader replaced the
    // contents.
    QVector<uchar> image{1};
    QVector<short> rom;
    QCOMPARE(readDataFile(file, &rom, &image), 1);
    QVERIFY(image.isEmpty());
    QCOMPARE(rom, source.rom);
    QVERIFY(!openDataFile(file)); // no driver accepts an empty image
}

void TestDataFile::familyWithoutDriver()
{
    // The test needs a family no driver is registered for. If one is ever added for 0x99, another
    // code has to be chosen here.
    QVERIFY(!TabletDeviceFactory::instance().factory(0x99));
    const QString file = path(QStringLiteral("nodriver.vld"));
    QVERIFY(writeBytes(file, encipher(plaintext(toBytes(m_ds1921->snapshot->rawData()), validRom(0x99, 5)),
                                      datafile::key)));
    // readDataFile judges the format alone and accepts the file. openDataFile also needs a driver
    // that takes the image, so it returns null for the same file.
    QCOMPARE(readDataFile(file, nullptr, nullptr), 1);
    QVERIFY(!openDataFile(file));
    // A DS1921 ROM with an image too short for the driver.
    const QString shortImage = path(QStringLiteral("short.vld"));
    QVERIFY(writeBytes(shortImage, encipher(plaintext(QByteArray(4096, '\0'), validRom(0x21, 5)), datafile::key)));
    QCOMPARE(readDataFile(shortImage, nullptr, nullptr), 1);
    QVERIFY(!openDataFile(shortImage));
}

// Inputs that report no size and never end are not data files, and are not read at all:
// nothing is taken from a FIFO that a writer keeps full.
void TestDataFile::devZeroAndEndlessFifo()
{
    vl::OpenFailure failure = vl::OpenFailure::None;
    QCOMPARE(readDataFile(QStringLiteral("/dev/zero"), nullptr, nullptr, &failure), -1);
    QCOMPARE(int(failure), int(vl::OpenFailure::NotRegularFile));
    QVERIFY(!openDataFile(QStringLiteral("/dev/zero")));

    const QString fifo = path(QStringLiteral("endless.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Both ends held here, so that the FIFO always has a writer and holds a valid file's first
    // blocks.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // openssl.vld is left behind by opensslDecryptsWhatWeWrite, which is declared earlier and so
    // runs earlier. That order has to be kept.
    const QByteArray block = fileBytes(path(QStringLiteral("openssl.vld"))).left(4096);
    QCOMPARE(::write(fd, block.constData(), size_t(block.size())), ssize_t(block.size()));
    int result = 0;
    const bool returned = readchecks::returnsPromptly(fifo,
                                                      [&] { result = readDataFile(fifo, nullptr, nullptr); });
    // One byte larger than what was put in, so anything extra in the FIFO would show as well.
    QByteArray left(block.size() + 1, '\0');
    // The descriptor is non-blocking: had the reader drained the FIFO, this would return -1 at
    // once instead of waiting. The comparison below then sees an empty array and fails.
    const ssize_t n = ::read(fd, left.data(), size_t(left.size()));
    ::close(fd);
    QVERIFY2(returned, "the read waited for the FIFO's data to end");
    QCOMPARE(result, -1);
    QCOMPARE(QByteArray(left.constData(), int(qMax<ssize_t>(n, 0))), block);
}

// A name that is not a regular file is refused on what was opened, never waiting for a
// FIFO's writer: the name may have changed since any check by name, so every reader is given
// such a name directly.
void TestDataFile::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("bytes"); // by the system's bytes of the path, else by its text
    QTest::addColumn<int>("failure");
    for (const bool bytes : {false, true}) {
        for (const QString &kind : nonregularnames::refusedKinds()) {
            // A dangling link leads to nothing that could be opened, so its failure is a general
            // one. The other kinds are refused for what they are.
            const vl::OpenFailure failure = kind == QLatin1String("dangling link")
                                                ? vl::OpenFailure::Other
                                                : vl::OpenFailure::NotRegularFile;
            QTest::addRow("%s, %s", qPrintable(kind), bytes ? "bytes" : "text") << kind << bytes << int(failure);
        }
    }
}

void TestDataFile::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, bytes);
    QFETCH(int, failure);
    // A folder of its own for each row, so the same name can be made anew as another kind.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("name.vld"));
    QString why;
    if (!nonregularnames::make(name, kind, &why))
        QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
    const QString before = nonregularnames::describe(name);
    int result = 0;
    int opened = 0;
    vl::OpenFailure told = vl::OpenFailure::None;
    // The results go to outer variables and are checked after the call, because a failing QCOMPARE
    // returns only from the function it stands in, here the lambda.
    const auto read = [&] {
        QVector<short> rom;
        if (bytes) {
            result = readDataFile(QFile::encodeName(name), &rom, nullptr, &told);
            // The argument's type, QByteArray or QString, selects the overload. The temporary
            // unique_ptr frees a device if one is returned after all.
            opened = std::unique_ptr<TabletDevice_Data>(openDataFile(QFile::encodeName(name))) != nullptr;
        } else {
            result = readDataFile(name, &rom, nullptr, &told);
            opened = std::unique_ptr<TabletDevice_Data>(openDataFile(name)) != nullptr;
        }
    };
    QVERIFY2(readchecks::returnsPromptly(name, read), "the read waited for a writer");
    QCOMPARE(result, -1);
    QCOMPARE(int(told), failure);
    QCOMPARE(opened, 0);
    // The attempt must also leave the name itself as it was.
    QCOMPARE(nonregularnames::describe(name), before);
}

// A file the program may not read gives -1 as any file that cannot be opened, and tells why
// to a caller who asks.
void TestDataFile::fileThatMayNotBeRead()
{
    const QString file = path(QStringLiteral("denied.vld"));
    QCOMPARE(m_ds1921->snapshot->writeDataFile(file), QString());
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    for (const bool bytes : {false, true}) {
        int result = 0;
        int unasked = 0;
        vl::OpenFailure told = vl::OpenFailure::None;
        // Clearing the permission bits does not stop root from reading, so the calls are made
        // inside withoutReadRights.
        readchecks::withoutReadRights([&] {
            result = bytes ? readDataFile(QFile::encodeName(file), nullptr, nullptr, &told)
                           : readDataFile(file, nullptr, nullptr, &told);
            unasked = bytes ? readDataFile(QFile::encodeName(file), nullptr, nullptr)
                            : readDataFile(file, nullptr, nullptr);
        });
        QCOMPARE(result, -1);
        QCOMPARE(unasked, -1);
        QCOMPARE(int(told), int(vl::OpenFailure::Denied));
    }
    // The other answers say that nothing stood in the way.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Set to Denied beforehand, so None afterwards proves that a successful call writes the reason
    // too and leaves no stale one.
    vl::OpenFailure told = vl::OpenFailure::Denied;
    QCOMPARE(readDataFile(file, nullptr, nullptr, &told), 1);
    QCOMPARE(int(told), int(vl::OpenFailure::None));
    told = vl::OpenFailure::Denied;
    const QString bad = path(QStringLiteral("denied-bad.vld"));
    QVERIFY(writeBytes(bad, QByteArray(32, '\x01')));
    // Invalid contents are not an open failure: the answer is 0 and the reason is None.
    QCOMPARE(readDataFile(QFile::encodeName(bad), nullptr, nullptr, &told), 0);
    QCOMPARE(int(told), int(vl::OpenFailure::None));
    QCOMPARE(readDataFile(path(QStringLiteral("nowhere.vld")), nullptr, nullptr, &told), -1);
    QCOMPARE(int(told), int(vl::OpenFailure::Other));
}

void TestDataFile::missingFolder()
{
    checkMissingFolder([&](const QString &p) { return m_ds1921->snapshot->writeDataFile(p); }, QStringLiteral("a.vld"));
}

void TestDataFile::fullDisk()
{
    checkFullDisk([&](const QString &p) { return m_ds1921->snapshot->writeDataFile(p); }, QStringLiteral("full.vld"), 4096);
}

void TestDataFile::replacesAnEarlierFile()
{
    const QString file = path(QStringLiteral("replace.vld"));
    // Much longer than the new file's 8208 bytes, so if the old contents were only overwritten
    // from the start, the left-over tail would show in the size.
    QVERIFY(writeBytes(file, QByteArray(100000, 'x')));
    QCOMPARE(m_ds1921->snapshot->writeDataFile(file), QString());
    QCOMPARE(QFileInfo(file).size(), qint64(8208));
    const QByteArray written = fileBytes(file);
    QCOMPARE(readDataFile(file, nullptr, nullptr), 1);
    QCOMPARE(fileBytes(file), written); // the reader leaves the file as it was
}

// The file keeps the image; the driver that opens it decodes the alarm sample again, so
// the opened snapshot spans the same three entries as the logger.
void TestDataFile::missionStartedUponAlarm()
{
    const std::unique_ptr<TabletDevice> live = alarmstart::logger();
    QVERIFY(live);
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(live.get()));
    const QString file = path(QStringLiteral("alarm.vld"));
    QCOMPARE(snap->writeDataFile(file), QString());
    std::unique_ptr<TabletDevice_Data> opened(openDataFile(file));
    QVERIFY(opened);
    // The mission count leaves out the sample taken at the alarm, while the log and the chart
    // include it: 2 + 1 = 3.
    QCOMPARE(opened->missionSampleCount(), 2);
    QCOMPARE(opened->logSampleCount(), 3);
    QCOMPARE(opened->chart(0)->values.size(), 3);
    answers::compareAll(*opened, *live);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
