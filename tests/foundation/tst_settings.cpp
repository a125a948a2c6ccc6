#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "foundation/settings.h"

#include "tests/support/diskfaults.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/publishseam.h"
#include "tests/support/readchecks.h"
#include "tests/support/testzone.h"

#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The file a fresh program writes with every default and no named sets, laid out field by
// field from the file format.
// clang-format off
const char *const defaultFileHex =
    "08000000" "31002E0031003700" // version text "1.17"
    "00000000"                    // language
    "00000000"                    // temperature unit
    "03000000"                    // temperature decimals
    "03000000"                    // humidity decimals
    "00000000"                    // reserved
    "00000000"                    // comment in names
    "01000000"                    // VL family
    "FFFFFFFF" "FFFFFFFF" "FFFFFFFF" // open, save, check folders: null
    "01000000"                    // colour report
    "00000000"                    // no named sets
    // mission settings last applied
    "00000000" "01000000"         // progMode, tMode
    "0000000000002E40"            // tHigh 15.0
    "0000000000002040"            // tLow 8.0
    "00000000"                    // hMode
    "0000000000005440"            // hHigh 80.0
    "0000000000003440"            // hLow 20.0
    "2C010000"                    // interval 300
    "00000080"                    // time zone: the computer's
    "00" "01" "01"                // rollover, syncTime, startNow
    "0000000000000080" "FFFFFFFF" "00" // invalid start time
    "00000000"                    // commentMode
    "FFFFFFFF" "FFFFFFFF"         // comment, name: null
    "00000000" "00000000" "00000000" "FFFFFFFF" // auto-save: vld, pdf, csv, path
    "01000000" "00000000" "FFFFFFFF" "FFFFFFFF" // batch conversion: pdf, csv, folders
    "3FA2";                       // CRC-16/MODBUS, low byte first
// clang-format on

constexpr qint64 winter = 1705320000000LL; // 2024-01-15 12:00 UTC
constexpr qint64 summer = 1719835200000LL; // 2024-07-01 12:00 UTC
constexpr int countOffset = 56;            // of the named-set count, with null folders

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), qint64(data.size()));
}

QByteArray withCrc(QByteArray body)
{
    const uint16_t c = crc::crc16Modbus(reinterpret_cast<const uint8_t *>(body.constData()),
                                        size_t(body.size()));
    body.append(char(c & 0xFF));
    body.append(char(c >> 8));
    return body;
}

void putU32(QByteArray &data, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = char((v >> (8 * i)) & 0xFF);
}

// The settings file's records: Qt 5.6 stream format, little-endian.
void setFileFormat(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::LittleEndian);
}

TabletProgSettings namedSet(const QString &name)
{
    TabletProgSettings s;
    s.name = name;
    s.progMode = 1;
    s.tMode = 2;
    s.tHigh = -12.5;
    s.hMode = 1;
    s.interval = 600;
    s.rollover = true;
    s.startNow = false;
    s.start = QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC);
    s.commentMode = 1;
    s.comment = QString::fromUtf8("Склад №3");
    return s;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    vl::VirtualClock m_clock{winter};
    QScopedPointer<QTemporaryDir> m_dir;

    QString file() const { return m_dir->path() + QStringLiteral("/Settings.bin"); }

    // The settings of a fresh program start over the current test folder.
    Settings &restart()
    {
        Settings::resetForTesting();
        return Settings::instance();
    }

    static void verifyDefaults(const Settings &s)
    {
        QCOMPARE(s.language, 0);
        QCOMPARE(s.sensorFamily, 1);
        QCOMPARE(s.temperatureUnit, 0);
        QCOMPARE(s.temperatureDecimals, 3);
        QCOMPARE(s.humidityDecimals, 3);
        QCOMPARE(s.reserved, 0);
        QCOMPARE(s.addComment, 0);
        QVERIFY(s.openDir.isNull());
        QVERIFY(s.saveDir.isNull());
        QVERIFY(s.checkDir.isNull());
        QCOMPARE(s.fileName, QStringLiteral("Settings.bin"));
        QCOMPARE(s.pdfColour, 1);
        QVERIFY(s.progSettingsPool.isEmpty());
        QVERIFY(s.progSettings == TabletProgSettings());
        QVERIFY(s.saveSettings == TabletSaveSettings());
        QCOMPARE(s.saveSettings.vld || s.saveSettings.pdf || s.saveSettings.csv, false);
        QVERIFY(s.processingSettings.pdf);
        QVERIFY(!s.processingSettings.csv);
        QVERIFY(s.processingSettings.lastSourceDir.isNull());
        QVERIFY(s.processingSettings.outPath.isNull());
        QVERIFY(!s.passwordEnabled);
        for (unsigned char b : s.password)
            QCOMPARE(int(b), 0xFF);
        QCOMPARE(reportInEnglish, 0);
    }

    // A valid file far from the defaults: English, kelvin, a named set. Made in a folder and
    // under a clock of its own, because a _data function runs before init(): the test folder
    // may not exist yet and the storage folder may still be the home folder.
    QByteArray changedFile()
    {
        QTemporaryDir dir;
        vl::ClockScope clock(&m_clock);
        m_clock.setMSecsSinceEpoch(winter);
        Settings::setStorageDirForTesting(dir.path());
        Settings &s = restart();
        s.setLanguage(1);
        s.setTemperatureUnit(2);
        s.setTemperatureDecimals(0);
        s.setAddComment(1);
        s.setSensorFamily(0);
        s.setPdfColour(0);
        s.storeProgSettings(namedSet(QStringLiteral("A")));
        const QByteArray data = readAll(dir.path() + QStringLiteral("/Settings.bin"));
        Settings::resetForTesting();
        Settings::setStorageDirForTesting(m_dir ? m_dir->path() : QString());
        return data;
    }

private slots:
    void init()
    {
        vl::Clock::install(&m_clock);
        m_clock.setMSecsSinceEpoch(winter);
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        Settings::setStorageDirForTesting(m_dir->path());
        Settings::resetForTesting();
    }

    void cleanup()
    {
        Settings::resetForTesting();
        Settings::setStorageDirForTesting(QString());
        vl::Clock::install(nullptr);
    }

    void noFileKeepsDefaultsAndWritesNothing()
    {
        Settings &s = Settings::instance();
        verifyDefaults(s);
        QCOMPARE(s.filePath(), file());
        s.setTemperatureUnit(0);
        s.setOpenDir(QString());
        s.setSaveSettings(TabletSaveSettings());
        QVERIFY(!QFile::exists(file()));
    }

    void homeFolderByDefault()
    {
        Settings::setStorageDirForTesting(QString());
        Settings::resetForTesting();
        QCOMPARE(Settings::instance().filePath(),
                 QDir::homePath() + QStringLiteral("/VLStation/Settings.bin"));
    }

    void defaultFileIsByteExact()
    {
        const QByteArray golden = QByteArray::fromHex(defaultFileHex);
        QCOMPARE(golden.size(), 174);
        Settings &s = Settings::instance();
        QCOMPARE(s.serialize().toHex(), golden.toHex());
        s.setTemperatureUnit(2);
        QVERIFY(QFile::exists(file()));
        s.setTemperatureUnit(0);
        QCOMPARE(readAll(file()).toHex(), golden.toHex());
    }

    void defaultTimeZoneFollowsTheComputer()
    {
        const TabletProgSettings winterRecord;
        QCOMPARE(winterRecord.utcOffsetSeconds(), 3600);
        m_clock.setMSecsSinceEpoch(summer);
        QCOMPARE(TabletProgSettings().utcOffsetSeconds(), 7200);
        // A record made in winter follows the computer into summer.
        QCOMPARE(winterRecord.utcOffsetSeconds(), 7200);
    }

    void changedValueRewritesEqualValueDoesNot()
    {
        Settings &s = Settings::instance();
        TabletProgSettings prog = namedSet(QStringLiteral("p"));
        TabletSaveSettings save;
        save.csv = true;
        save.path = QStringLiteral("/auto");
        ProcessingFileSettings processing;
        processing.outPath = QStringLiteral("/out");
        const QVector<QPair<const char *, std::function<void()>>> setters = {
            {"language", [&] { QVERIFY(s.setLanguage(1) || s.language == 1); }},
            {"sensorFamily", [&] { s.setSensorFamily(0); }},
            {"temperatureUnit", [&] { s.setTemperatureUnit(1); }},
            {"temperatureDecimals", [&] { s.setTemperatureDecimals(1); }},
            {"humidityDecimals", [&] { s.setHumidityDecimals(2); }},
            {"addComment", [&] { s.setAddComment(1); }},
            {"openDir", [&] { s.setOpenDir(QStringLiteral("/o")); }},
            {"saveDir", [&] { s.setSaveDir(QStringLiteral("/s")); }},
            {"checkDir", [&] { s.setCheckDir(QStringLiteral("/c")); }},
            {"pdfColour", [&] { s.setPdfColour(0); }},
            {"progSettings", [&] { s.setProgSettings(prog); }},
            {"saveSettings", [&] { s.setSaveSettings(save); }},
            {"processingSettings", [&] { s.setProcessingSettings(processing); }},
        };
        for (const auto &setter : setters) {
            const QByteArray before = s.serialize();
            setter.second();
            QVERIFY2(QFile::exists(file()), setter.first);
            const QByteArray written = readAll(file());
            QVERIFY2(written != before, setter.first);
            QCOMPARE(written, s.serialize());
            QVERIFY(QFile::remove(file()));
            setter.second(); // the same value again
            QVERIFY2(!QFile::exists(file()), setter.first);
        }
        QCOMPARE(s.setLanguage(1), false);
        QCOMPARE(s.setLanguage(0), true);

        // Everything comes back at the next start; the language reaches the report then.
        s.setLanguage(1);
        QCOMPARE(reportInEnglish, 0);
        Settings &t = restart();
        QCOMPARE(reportInEnglish, 1);
        QCOMPARE(t.language, 1);
        QCOMPARE(t.sensorFamily, 0);
        QCOMPARE(t.temperatureUnit, 1);
        QCOMPARE(t.temperatureDecimals, 1);
        QCOMPARE(t.humidityDecimals, 2);
        QCOMPARE(t.addComment, 1);
        QCOMPARE(t.openDir, QStringLiteral("/o"));
        QCOMPARE(t.saveDir, QStringLiteral("/s"));
        QCOMPARE(t.checkDir, QStringLiteral("/c"));
        QCOMPARE(t.pdfColour, 0);
        QVERIFY(t.progSettings == prog);
        QVERIFY(t.saveSettings == save);
        QVERIFY(t.processingSettings == processing);
    }

    void reservedFieldIsKept()
    {
        QByteArray data = QByteArray::fromHex(defaultFileHex);
        data.chop(2);
        putU32(data, 28, 0x12345678u);
        writeAll(file(), withCrc(data));
        Settings &s = Settings::instance();
        QCOMPARE(s.reserved, 0x12345678);
        s.setPdfColour(0);
        s.setPdfColour(1);
        QCOMPARE(readAll(file()), withCrc(data));
    }

    void rejectedFileLeavesDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray good = changedFile();
        QVERIFY(good.size() > 174); // one named set beyond the defaults
        QByteArray body = good;
        body.chop(2);

        QByteArray lastByte = good;
        lastByte[lastByte.size() - 1] = char(lastByte.at(lastByte.size() - 1) ^ 0x01);
        QTest::newRow("last byte altered") << lastByte;
        QByteArray middle = good;
        middle[20] = char(middle.at(20) ^ 0x80);
        QTest::newRow("field altered") << middle;

        QByteArray older = body;
        older[10] = '6'; // "1.16"
        QTest::newRow("version 1.16, valid CRC") << withCrc(older);
        QByteArray foreign = QByteArray::fromHex("0600000031002E003100") + body.mid(12);
        QTest::newRow("version 1.1, valid CRC") << withCrc(foreign);

        for (quint32 count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x02000000u, 3u}) {
            QByteArray over = body;
            putU32(over, countOffset, count);
            QTest::addRow("named-set count %u, valid CRC", count) << withCrc(over);
        }

        // Damage the CRC cannot show: a stream that runs past the end or ends early.
        QTest::newRow("last record cut short, valid CRC") << withCrc(body.left(body.size() - 4));
        QByteArray header = body.left(countOffset + 4);
        putU32(header, countOffset, 0);
        QTest::newRow("records missing, valid CRC") << withCrc(header);
        QTest::newRow("bytes after the last record, valid CRC") << withCrc(body + QByteArray(4, '\0'));
        QByteArray fewer = body;
        putU32(fewer, countOffset, 0);
        QTest::newRow("named-set count 0 over one set, valid CRC") << withCrc(fewer);
        QByteArray more = body;
        putU32(more, countOffset, 2);
        QTest::newRow("named-set count 2 over one set, valid CRC") << withCrc(more);
        QTest::newRow("records of 'A' bytes, valid CRC")
            << withCrc(body.left(countOffset) + QByteArray(4, '\0') + QByteArray(120, 'A'));
        QByteArray longText = body;
        putU32(longText, 40, 0x00010000);
        QTest::newRow("folder text past the end, valid CRC") << withCrc(longText);
        QByteArray oddText = body;
        putU32(oddText, 40, 3);
        QTest::newRow("folder text of odd length, valid CRC") << withCrc(oddText);

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("two zero bytes") << QByteArray(2, '\0');
        QTest::newRow("CRC only") << withCrc(QByteArray());
        QTest::newRow("truncated") << good.left(100);
        QTest::newRow("random") << QByteArray(174, char(0x5A));
    }

    void rejectedFileLeavesDefaults()
    {
        QFETCH(QByteArray, content);
        Settings::resetForTesting();
        writeAll(file(), content);
        verifyDefaults(Settings::instance());
        QCOMPARE(readAll(file()), content); // loading never writes
    }

    // A rejected file is replaced only after a copy of it is kept beside it; the copy is
    // made once, and a file that loaded (or none at all) gets none.
    void rejectedFileIsKeptBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("rejected");
        const QByteArray good = changedFile();
        QByteArray damaged = good;
        damaged[20] = char(damaged.at(20) ^ 0x80);
        QTest::newRow("damaged") << damaged << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("foreign") << QByteArray("not a settings file") << true;
        QByteArray shortBody = good.left(good.size() - 6);
        QTest::newRow("cut short, valid CRC") << withCrc(shortBody) << true;
        QTest::newRow("valid") << good << false;
    }

    void rejectedFileIsKeptBeforeTheFirstWrite()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, rejected);
        writeAll(file(), content);
        const QString kept = file() + QStringLiteral(".rejected");
        writeAll(kept, "a copy kept at an earlier start");
        if (rejected)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::load: rejected "));
        Settings &s = restart();
        QCOMPARE(s.rejectedFilePath(), kept);
        QVERIFY(s.setTemperatureUnit(s.temperatureUnit == 1 ? 2 : 1));
        QVERIFY(!s.lastSaveFailed());
        QCOMPARE(readAll(kept), rejected ? content : QByteArray("a copy kept at an earlier start"));
        QCOMPARE(readAll(file()), s.serialize());

        // The copy is made once: the next write replaces only the settings file.
        writeAll(kept, "moved on");
        QVERIFY(s.setPdfColour(s.pdfColour == 0 ? 1 : 0));
        QCOMPARE(readAll(kept), QByteArray("moved on"));
        QCOMPARE(readAll(file()), s.serialize());
    }

    void noFileMakesNoRejectedCopy()
    {
        Settings &s = restart();
        QVERIFY(s.setLanguage(1));
        QVERIFY(QFile::exists(file()));
        QVERIFY(!QFile::exists(s.rejectedFilePath()));
    }

    // While no copy can be made, the rejected file stays untouched and the write fails.
    // A language the menu does not offer is held at the default without touching the file;
    // the other values load.
    void languageOutsideTheMenu_data()
    {
        QTest::addColumn<quint32>("stored");
        QTest::addColumn<int>("language");
        QTest::newRow("Russian") << 0u << 0;
        QTest::newRow("English") << 1u << 1;
        QTest::newRow("2") << 2u << 0;
        QTest::newRow("-1") << 0xFFFFFFFFu << 0;
        QTest::newRow("2^31 - 1") << 0x7FFFFFFFu << 0;
    }
    void languageOutsideTheMenu()
    {
        QFETCH(quint32, stored);
        QFETCH(int, language);
        QByteArray body = changedFile();
        body.chop(2);
        putU32(body, 12, stored);
        const QByteArray file = withCrc(body);
        writeAll(this->file(), file);
        Settings &s = restart();
        QCOMPARE(s.language, language);
        QCOMPARE(reportInEnglish, language);
        QCOMPARE(s.temperatureUnit, 2);
        QCOMPARE(s.progSettingsCount(), 1);
        QCOMPARE(readAll(this->file()), file);
        QVERIFY(!QFile::exists(s.rejectedFilePath()));
    }

    void rejectedFileWithoutCopyIsNotReplaced()
    {
        const QByteArray damaged("damaged settings");
        writeAll(file(), damaged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::load: rejected "));
        Settings &s = restart();
        // The copy's name is taken by a folder that is not empty.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Settings.bin.rejected/inside")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Warning: Settings::save: cannot keep the rejected file "));
        QVERIFY(!s.setTemperatureUnit(2));
        QVERIFY(s.lastSaveFailed());
        QCOMPARE(s.temperatureUnit, 2); // kept in memory
        QCOMPARE(readAll(file()), damaged);

        QVERIFY(QDir(s.rejectedFilePath()).removeRecursively());
        QVERIFY(s.setTemperatureUnit(1));
        QVERIFY(!s.lastSaveFailed());
        QCOMPARE(readAll(s.rejectedFilePath()), damaged);
        QCOMPARE(restart().temperatureUnit, 1);
    }

    // The rejected file is moved aside, but the folder cannot be synced to the disk: that is
    // said, the write of that change fails, and the file is not moved again: the next change
    // writes the settings, the kept copy as it was.
    void rejectedFileKeptWhileItsFolderIsNotSynced()
    {
        const QByteArray damaged("damaged settings");
        writeAll(file(), damaged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::load: rejected "));
        Settings &s = restart();
        {
            FolderSyncs syncs(QFile::encodeName(s.rejectedFilePath()), EIO);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Warning: Settings::save: the rejected file .* was "
                                                    "kept as .* but its folder could not be synced "));
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Warning: Settings::save: .* was written, but its "
                                                    "folder could not be synced "));
            QVERIFY(!s.setTemperatureUnit(2));
            QVERIFY(s.lastSaveFailed());
        }
        QCOMPARE(readAll(s.rejectedFilePath()), damaged);
        QVERIFY(s.setTemperatureUnit(1));
        QVERIFY(!s.lastSaveFailed());
        QCOMPARE(readAll(s.rejectedFilePath()), damaged);
        QCOMPARE(readAll(file()), s.serialize());
    }

    void rejectedFileReplacesOnlyAnOlderRejectedFile_data()
    {
        QTest::addColumn<QString>("kind"); // what stands at the kept name, for nonregularnames::make
        QTest::addColumn<bool>("replaced");
        for (const nonregularnames::TargetKind &k : nonregularnames::targetKinds()) {
            // A link is not a file of its own, even one that leads to a regular file.
            const bool link = k.kind.startsWith(QLatin1String("link"));
            QTest::newRow(qPrintable(k.kind)) << k.kind << (k.replaceable && !link);
        }
    }

    // The rejected file replaces only an older rejected file, a regular file the program may
    // write; anything else under that name (a read-only file, a link, a FIFO) is left as it
    // is, and so is the rejected file, until the name is free.
    void rejectedFileReplacesOnlyAnOlderRejectedFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        const QByteArray damaged("damaged settings");
        writeAll(file(), damaged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::load: rejected "));
        Settings &s = restart();
        QString why;
        if (!nonregularnames::make(s.rejectedFilePath(), kind, &why))
            QSKIP(qPrintable(why));
        const QString before = nonregularnames::describe(s.rejectedFilePath());
        if (!replaced) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Warning: Settings::save: cannot keep the rejected file "));
        }
        QCOMPARE(s.setTemperatureUnit(2), replaced);
        if (replaced) {
            QCOMPARE(readAll(s.rejectedFilePath()), damaged);
            QCOMPARE(readAll(file()), s.serialize());
            return;
        }
        QCOMPARE(nonregularnames::describe(s.rejectedFilePath()), before);
        QCOMPARE(readAll(file()), damaged);
    }

    // A rejected file is moved aside by one rename, not copied: a sparse file of a GiB
    // stays the same file under the other name, with none of its bytes written out.
    void rejectedFileIsRenamedNotCopied()
    {
        constexpr qint64 size = qint64(1) << 30;
        {
            QFile f(file());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write("damaged"), qint64(7));
            QVERIFY(f.resize(size));
        }
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(file()).constData(), &before), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::load: rejected "));
        Settings &s = restart();
        verifyDefaults(s);
        QVERIFY(s.setTemperatureUnit(1));
        QVERIFY(!s.lastSaveFailed());
        struct stat kept;
        QCOMPARE(::stat(QFile::encodeName(s.rejectedFilePath()).constData(), &kept), 0);
        QCOMPARE(kept.st_ino, before.st_ino);
        QCOMPARE(kept.st_dev, before.st_dev);
        QCOMPARE(qint64(kept.st_size), size);
        QCOMPARE(qint64(kept.st_blocks), qint64(before.st_blocks)); // still as sparse as it was
        QCOMPARE(readAll(file()), s.serialize());
        QCOMPARE(restart().temperatureUnit, 1);
    }

    // A rejected link is moved aside itself: what it leads to is neither read again nor
    // rewritten, and the new settings file takes the name.
    void rejectedLinkIsRenamed()
    {
        const QString target = m_dir->path() + QStringLiteral("/elsewhere.bin");
        const QByteArray damaged("damaged settings behind a link");
        writeAll(target, damaged);
        QVERIFY(QFile::link(target, file()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::load: rejected "));
        Settings &s = restart();
        QVERIFY(s.setTemperatureUnit(1));
        QVERIFY(!s.lastSaveFailed());
        QCOMPARE(QFileInfo(s.rejectedFilePath()).symLinkTarget(), target);
        QCOMPARE(readAll(target), damaged);
        QVERIFY(!QFileInfo(file()).isSymLink());
        QCOMPARE(readAll(file()), s.serialize());
    }

    // A write that the disk cuts short (here the file size limit) says why in the log, and
    // the earlier file stays.
    void writeCutShortSaysSo()
    {
        Settings &s = Settings::instance();
        QVERIFY(s.setLanguage(1));
        const QByteArray old = readAll(file());
        QTest::ignoreMessage(
            QtWarningMsg, qPrintable(QStringLiteral("Warning: Settings::save: cannot write %1: the write was cut "
                                                    "short by the file size limit")
                                         .arg(file())));
        {
            FileSizeLimit full(100);
            QVERIFY(full.ok());
            QVERIFY(!s.setTemperatureUnit(2));
        }
        QVERIFY(s.lastSaveFailed());
        QVERIFY(!s.lastSaveTooLarge());
        QCOMPARE(readAll(file()), old);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Settings.bin"});
    }

    // Another program holds a lease on the settings file, which is written in place (its folder
    // may not be written): the log says that the file is in use, and the file stays.
    void fileInUseSaysSo()
    {
        Settings &s = Settings::instance();
        QVERIFY(s.setLanguage(1));
        const QByteArray old = readAll(file());
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Warning: Settings::save: cannot write %1: the file is in "
                                                       "use by another program")
                                            .arg(file())));
        {
            ReadLease lease(file());
            if (!lease.ok())
                QSKIP(qPrintable(QStringLiteral("the kernel takes no lease on a file here: ") + lease.why()));
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
            readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
            QVERIFY(user.ok());
            QVERIFY(!s.setTemperatureUnit(2));
        }
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(s.lastSaveFailed());
        QVERIFY(!s.lastSaveNotSynced());
        QCOMPARE(readAll(file()), old);
    }

    // A write whose folder was not synced, then one that fails before it writes anything:
    // the second is no file written and not synced, whatever the first was (the warning would
    // say that the change is in the file).
    void earlyFailureAfterNotSynced_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char *fault : {"too large", "the name is a folder", "the folder is a file"})
            QTest::newRow(fault) << QString::fromLatin1(fault);
    }

    void earlyFailureAfterNotSynced()
    {
        QFETCH(QString, fault);
        Settings &s = Settings::instance();
        FolderSyncs syncs(QFile::encodeName(file()), EIO);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: .* was written, but its "
                                                              "folder could not be synced "));
        QVERIFY(!s.setTemperatureUnit(2));
        QVERIFY(s.lastSaveNotSynced());
        QCOMPARE(readAll(file()), s.serialize());
        if (fault == QLatin1String("the name is a folder")) {
            QVERIFY(QFile::remove(file()));
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Settings.bin")));
        }
        // The settings folder made a file; the temporary folder is a folder again at the end.
        const auto folderBack = qScopeGuard([&] {
            if (QFileInfo(m_dir->path()).isFile())
                QFile::remove(m_dir->path());
        });
        if (fault == QLatin1String("the folder is a file")) {
            QVERIFY(QDir(m_dir->path()).removeRecursively());
            writeAll(m_dir->path(), "x");
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: "));
        if (fault == QLatin1String("too large")) {
            TabletProgSettings large = namedSet(QStringLiteral("large"));
            large.comment = QString(int(Settings::maxFileSize / 2), QLatin1Char('c'));
            QVERIFY(!s.storeProgSettings(large));
        } else {
            QVERIFY(!s.setTemperatureUnit(1));
        }
        QVERIFY(s.lastSaveFailed());
        QVERIFY(!s.lastSaveNotSynced());
        QCOMPARE(s.lastSaveTooLarge(), fault == QLatin1String("too large"));
    }

    // Every setter tells a failed write from a written or an equal value.
    void settersTellWhetherTheWriteSucceeded()
    {
        const QString blocker = m_dir->path() + QStringLiteral("/blocker");
        writeAll(blocker, "x");
        Settings::setStorageDirForTesting(blocker + QStringLiteral("/VLStation"));
        Settings &s = restart();
        QVERIFY(s.setTemperatureUnit(0)); // equal: nothing to write
        QVERIFY(!s.lastSaveFailed());
        const std::vector<std::function<bool()>> setters = {
            [&] { return s.setSensorFamily(0); },
            [&] { return s.setTemperatureUnit(2); },
            [&] { return s.setTemperatureDecimals(0); },
            [&] { return s.setHumidityDecimals(1); },
            [&] { return s.setAddComment(1); },
            [&] { return s.setOpenDir(QStringLiteral("o")); },
            [&] { return s.setSaveDir(QStringLiteral("s")); },
            [&] { return s.setCheckDir(QStringLiteral("c")); },
            [&] { return s.setPdfColour(0); },
            [&] { return s.setProgSettings(namedSet(QStringLiteral("p"))); },
            [&] {
                TabletSaveSettings save;
                save.vld = true;
                return s.setSaveSettings(save);
            },
            [&] {
                ProcessingFileSettings processing;
                processing.csv = true;
                return s.setProcessingSettings(processing);
            },
        };
        for (const auto &set : setters) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: "));
            QVERIFY(!set());
            QVERIFY(s.lastSaveFailed());
            QVERIFY(set()); // now equal: nothing written, nothing lost
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: "));
        QVERIFY(s.setLanguage(1)); // changed, but not written
        QVERIFY(s.lastSaveFailed());
        QVERIFY(!s.setLanguage(1));
        QVERIFY(!QFile::exists(blocker + QStringLiteral("/VLStation")));

        Settings::setStorageDirForTesting(m_dir->path());
        Settings &t = restart();
        QVERIFY(t.setLanguage(1));
        QVERIFY(!t.lastSaveFailed());
    }

    void goodFileLoads()
    {
        const QByteArray good = changedFile();
        writeAll(file(), good);
        Settings &s = restart();
        QCOMPARE(reportInEnglish, 1);
        QCOMPARE(s.language, 1);
        QCOMPARE(s.temperatureUnit, 2);
        QCOMPARE(s.temperatureDecimals, 0);
        QCOMPARE(s.addComment, 1);
        QCOMPARE(s.sensorFamily, 0);
        QCOMPARE(s.pdfColour, 0);
        QCOMPARE(s.progSettingsCount(), 1);
        QVERIFY(s.progSettingsAt(0) == namedSet(QStringLiteral("A")));
        QCOMPARE(s.progSettingsAt(0).start.timeSpec(), Qt::UTC);
        QCOMPARE(s.serialize(), good);
    }

    void namedSetsWithManyEntries()
    {
        Settings &s = Settings::instance();
        for (int i = 0; i < 50; ++i)
            s.storeProgSettings(namedSet(QString::number(i)));
        Settings &t = restart();
        QCOMPARE(t.progSettingsCount(), 50);
        QCOMPARE(t.progSettingsAt(49).name, QStringLiteral("49"));
    }

    void namedSetOperations()
    {
        Settings &s = Settings::instance();
        QCOMPARE(s.indexOfProgSettings(QStringLiteral("x")), 0);
        QCOMPARE(s.progSettingsCount(), 0);
        QVERIFY(s.progSettingsAt(0) == TabletProgSettings());
        QVERIFY(s.progSettingsAt(-1) == TabletProgSettings());
        QVERIFY(!s.removeProgSettings(0));
        QVERIFY(!s.moveProgSettings(0, true));
        QVERIFY(!QFile::exists(file()));

        const TabletProgSettings a = namedSet(QStringLiteral("a"));
        const TabletProgSettings b = namedSet(QStringLiteral("b"));
        s.storeProgSettings(a);
        QVERIFY(QFile::remove(file()));
        s.storeProgSettings(a); // same name, equal fields
        QVERIFY(!QFile::exists(file()));
        s.storeProgSettings(b);
        QVERIFY(QFile::remove(file()));
        QCOMPARE(s.progSettingsCount(), 2);
        QCOMPARE(s.indexOfProgSettings(QStringLiteral("b")), 1);
        QCOMPARE(s.indexOfProgSettings(QStringLiteral("c")), 2);

        TabletProgSettings a2 = a;
        a2.interval = 60;
        s.storeProgSettings(a2); // same name, other fields: replaced in place
        QVERIFY(QFile::remove(file()));
        QCOMPARE(s.progSettingsCount(), 2);
        QCOMPARE(s.progSettingsAt(0).interval, 60);

        QVERIFY(!s.moveProgSettings(0, false));
        QVERIFY(!s.moveProgSettings(1, true));
        QVERIFY(!s.moveProgSettings(-1, true));
        QVERIFY(!s.moveProgSettings(2, false));
        QVERIFY(!QFile::exists(file()));
        QVERIFY(s.moveProgSettings(0, true));
        QVERIFY(QFile::remove(file()));
        QCOMPARE(s.progSettingsAt(0).name, QStringLiteral("b"));
        QCOMPARE(s.progSettingsAt(1).name, QStringLiteral("a"));
        QVERIFY(s.moveProgSettings(1, false));
        QCOMPARE(s.progSettingsAt(0).name, QStringLiteral("a"));

        QVERIFY(!s.removeProgSettings(2));
        QVERIFY(!s.removeProgSettings(-1));
        QVERIFY(QFile::remove(file()));
        QVERIFY(s.removeProgSettings(0));
        QVERIFY(QFile::exists(file()));
        QCOMPARE(s.progSettingsCount(), 1);
        QCOMPARE(restart().progSettingsAt(0).name, QStringLiteral("b"));
    }

    void sessionPasswordIsNeverStored()
    {
        Settings &s = Settings::instance();
        const unsigned char *address = s.password;
        const unsigned char secret[8] = {0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0};
        s.setPassword(secret);
        s.passwordEnabled = true;
        QVERIFY(!QFile::exists(file()));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.password), 8),
                 QByteArray(reinterpret_cast<const char *>(secret), 8));
        s.setLanguage(1);
        const QByteArray written = readAll(file());
        QVERIFY(!written.contains(QByteArray(reinterpret_cast<const char *>(secret), 8)));
        QVERIFY(!written.contains(QByteArray(reinterpret_cast<const char *>(secret), 2)));
        QCOMPARE(written.size(), 174);
        s.setPassword(nullptr);
        QVERIFY(s.password == address);
        for (unsigned char b : s.password)
            QCOMPARE(int(b), 0xFF);
    }

    void failedSaveKeepsTheOldFile()
    {
        Settings &s = Settings::instance();
        s.setLanguage(1);
        const QByteArray old = readAll(file());
        QCOMPARE(old.size(), 174);

        // A file-size limit makes every write past 100 bytes fail, for root as well.
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        small.rlim_cur = 100;
        auto *previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: "));
        s.setTemperatureUnit(2);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(readAll(file()), old);
        QCOMPARE(s.temperatureUnit, 2); // kept in memory
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Settings.bin"});
        s.setTemperatureUnit(1); // writable again
        QCOMPARE(restart().temperatureUnit, 1);
    }

    void unusableFolder()
    {
        // The settings folder's path runs through a regular file: nothing can be read or
        // made there.
        const QString blocker = m_dir->path() + QStringLiteral("/blocker");
        writeAll(blocker, "x");
        Settings::setStorageDirForTesting(blocker + QStringLiteral("/VLStation"));
        Settings &s = restart();
        verifyDefaults(s);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: "));
        s.setLanguage(1);
        QCOMPARE(s.language, 1);

        // The file's name is taken by a folder.
        Settings::setStorageDirForTesting(m_dir->path());
        Settings &t = restart();
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Settings.bin")));
        verifyDefaults(restart());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: "));
        Settings::instance().setLanguage(1);
        QVERIFY(QFileInfo(file()).isDir());
        Q_UNUSED(t);
    }

    void missingFolderIsMade()
    {
        Settings::setStorageDirForTesting(m_dir->path() + QStringLiteral("/a/b/VLStation"));
        Settings &s = restart();
        s.setPdfColour(0);
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/a/b/VLStation/Settings.bin")));
    }

    // A name that is not a regular file is no settings file of this program: the start
    // says so in the log and uses the defaults, and no write replaces it, its target or
    // anything beside it, nor moves it aside.
    void specialNameIsLeftAsItIs_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : nonregularnames::refusedKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }

    void specialNameIsLeftAsItIs()
    {
        QFETCH(QString, kind);
        QString why;
        if (!nonregularnames::make(file(), kind, &why))
            QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
        const QString before = nonregularnames::describe(file());
        const QStringList entries = nonregularnames::entries(m_dir->path());
        const QString name = QRegularExpression::escape(file());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::load: " + name
                                                              + " is not a regular file - the defaults are used"));
        Settings &s = restart();
        verifyDefaults(s);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Warning: Settings::save: " + name + " is not a regular file"));
        QVERIFY(!s.setTemperatureUnit(2));
        QVERIFY(s.lastSaveFailed());
        QVERIFY(!s.lastSaveTooLarge());
        QCOMPARE(s.temperatureUnit, 2); // kept in memory, as after any failed write
        QCOMPARE(nonregularnames::describe(file()), before);
        QCOMPARE(nonregularnames::entries(m_dir->path()), entries);
    }

    // A link to a regular file is read through and stays a link; its target is rewritten.
    void linkToARegularFileStaysALink()
    {
        const QByteArray good = changedFile();
        const QString target = m_dir->path() + QStringLiteral("/elsewhere.bin");
        writeAll(target, good);
        QVERIFY(QFile::link(target, file()));
        Settings &s = restart();
        QCOMPARE(s.temperatureUnit, 2);
        QVERIFY(s.setTemperatureUnit(1));
        QCOMPARE(QFileInfo(file()).symLinkTarget(), target);
        QCOMPARE(readAll(target), s.serialize());
        QCOMPARE(restart().temperatureUnit, 1);
    }

    // The writer keeps to the reader's limit. Every field of the file takes an even number
    // of bytes, so the smallest file past the limit is two bytes past it.
    void writeAtTheSizeLimit_data()
    {
        QTest::addColumn<int>("past");
        QTest::addColumn<bool>("written");
        QTest::newRow("at the limit") << 0 << true;
        QTest::newRow("past the limit") << 2 << false;
    }

    void writeAtTheSizeLimit()
    {
        QFETCH(int, past);
        QFETCH(bool, written);
        Settings &s = Settings::instance();
        QVERIFY(s.setPdfColour(0));
        const QByteArray stored = readAll(file());
        // The folder text replaces a null one (4 bytes) with its count and UTF-16 units.
        const qint64 size = Settings::maxFileSize + past;
        const QString folder(int((size - stored.size()) / 2), QLatin1Char('d'));
        if (!written) {
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("^Warning: Settings::save: the settings would take "
                                                  "%1 bytes, more than the %2 bytes the reader accepts")
                                       .arg(size)
                                       .arg(Settings::maxFileSize)));
        }
        QCOMPARE(s.setOpenDir(folder), written);
        QCOMPARE(s.lastSaveFailed(), !written);
        QCOMPARE(s.lastSaveTooLarge(), !written);
        if (written) {
            QCOMPARE(QFileInfo(file()).size(), Settings::maxFileSize);
            QCOMPARE(restart().openDir, folder);
            return;
        }
        // Refused: neither the file nor the settings in memory change.
        QVERIFY(s.openDir.isNull());
        QCOMPARE(readAll(file()), stored);
        QCOMPARE(nonregularnames::entries(m_dir->path()), QStringList{"Settings.bin"});
        QVERIFY(s.setTemperatureUnit(2)); // what fits is written as before
        Settings &t = restart();
        QCOMPARE(t.pdfColour, 0);
        QCOMPARE(t.temperatureUnit, 2);
        QVERIFY(t.openDir.isNull());
    }

    // A named set that would take the file past the limit is not kept: the list stays as
    // stored, so the next change of any other setting is written (and the set is not shown
    // as stored only to vanish at the next start).
    void namedSetPastTheLimitIsNotKept_data() { writeAtTheSizeLimit_data(); }

    void namedSetPastTheLimitIsNotKept()
    {
        QFETCH(int, past);
        QFETCH(bool, written);
        Settings &s = Settings::instance();
        QVERIFY(s.storeProgSettings(namedSet(QStringLiteral("A"))));
        const qint64 base = readAll(file()).size();
        QByteArray record;
        {
            QDataStream out(&record, QIODevice::WriteOnly);
            setFileFormat(out);
            out << namedSet(QStringLiteral("B"));
        }
        // B's comment grows to fill the file up to the limit, or past it.
        TabletProgSettings big = namedSet(QStringLiteral("B"));
        const qint64 size = Settings::maxFileSize + past;
        big.comment += QString(int((size - base - record.size()) / 2), QLatin1Char('c'));
        const QByteArray stored = readAll(file());
        if (!written)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Warning: Settings::save: the settings would take "));
        QCOMPARE(s.storeProgSettings(big), written);
        QCOMPARE(s.progSettingsCount(), written ? 2 : 1);
        if (written) {
            QCOMPARE(QFileInfo(file()).size(), Settings::maxFileSize);
            QVERIFY(restart().progSettingsAt(1) == big);
            return;
        }
        QCOMPARE(readAll(file()), stored);
        // Replacing the stored set by one as big is refused the same way.
        big.name = QStringLiteral("A");
        big.comment += QString(record.size() / 2, QLatin1Char('c'));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Warning: Settings::save: the settings would take "));
        QVERIFY(!s.storeProgSettings(big));
        QVERIFY(s.progSettingsAt(0) == namedSet(QStringLiteral("A")));
        QVERIFY(s.setTemperatureUnit(2));
        Settings &t = restart();
        QCOMPARE(t.progSettingsCount(), 1);
        QVERIFY(t.progSettingsAt(0) == namedSet(QStringLiteral("A")));
        QCOMPARE(t.temperatureUnit, 2);
    }

    // Records on their own.

    void recordStreamSizes()
    {
        auto size = [](auto record) {
            QByteArray data;
            QDataStream out(&data, QIODevice::WriteOnly);
            setFileFormat(out);
            out << record;
            return data.size();
        };
        QCOMPARE(size(TabletProgSettings()), 80);
        QCOMPARE(size(TabletSaveSettings()), 16);
        QCOMPARE(size(ProcessingFileSettings()), 16);
        TabletProgSettings offset;
        offset.start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 3 * 3600);
        QCOMPARE(size(offset), 84);
    }

    void progSettingsRoundTrip_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("invalid") << QDateTime();
        QTest::newRow("utc") << QDateTime(QDate(2024, 10, 27), QTime(2, 30, 15), Qt::UTC);
        QTest::newRow("local") << QDateTime(QDate(2024, 3, 31), QTime(1, 59), Qt::LocalTime);
        QTest::newRow("offset")
            << QDateTime(QDate(2024, 1, 1), QTime(23, 0), Qt::OffsetFromUTC, -3 * 3600 - 1800);
        QTest::newRow("zone")
            << QDateTime(QDate(2024, 6, 1), QTime(8, 0), QTimeZone("Asia/Yekaterinburg"));
    }

    void progSettingsRoundTrip()
    {
        QFETCH(QDateTime, start);
        TabletProgSettings s = namedSet(QString::fromUtf8("Имя"));
        s.start = start;
        QByteArray data;
        {
            QDataStream out(&data, QIODevice::WriteOnly);
            setFileFormat(out);
            out << s;
        }
        TabletProgSettings back;
        QDataStream in(data);
        setFileFormat(in);
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QVERIFY(back == s);
        QCOMPARE(back.start.isValid(), start.isValid());
        QCOMPARE(back.start.timeSpec(), start.timeSpec());
    }

    void progSettingsReadFromBytes()
    {
        // Bool bytes other than 0 read as true; an unknown zone byte reads as
        // local time instead of reaching the date-time as a bad enum value.
        QByteArray data = QByteArray::fromHex(
            "03000000" "02000000" "0000000000000000" "000000000000F03F" "02000000"
            "0000000000005940" "0000000000000000" "3C000000" "FDFFFFFF" "02" "00" "FF"
            "978A250000000000" "40771B00" "07" "02000000" "FFFFFFFF" "02000000" "4100");
        TabletProgSettings s;
        QDataStream in(data);
        setFileFormat(in);
        in >> s;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(s.progMode, 3);
        QCOMPARE(s.tMode, 2);
        QCOMPARE(s.tHigh, 0.0);
        QCOMPARE(s.tLow, 1.0);
        QCOMPARE(s.hHigh, 100.0);
        QCOMPARE(s.interval, 60);
        QCOMPARE(s.timeZone, -3);
        QCOMPARE(s.rollover, true);
        QCOMPARE(s.syncTime, false);
        QCOMPARE(s.startNow, true);
        QCOMPARE(s.start.date(), QDate(2024, 1, 1)); // Julian day 2460311
        QCOMPARE(s.start.time(), QTime(0, 30));      // 1800000 ms
        QCOMPARE(s.start.timeSpec(), Qt::LocalTime);
        QCOMPARE(s.commentMode, 2);
        QVERIFY(s.comment.isNull());
        QCOMPARE(s.name, QStringLiteral("A"));
    }

    void offsetOutsideAnyZoneReadsInvalid_data()
    {
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<bool>("valid");
        QTest::newRow("+14:00") << QByteArray("E0C40000") << true;
        QTest::newRow("-14:00") << QByteArray("203BFFFF") << true;
        QTest::newRow("+14:00:01") << QByteArray("E1C40000") << false;
        QTest::newRow("int max") << QByteArray("FFFFFF7F") << false;
        QTest::newRow("int min") << QByteArray("00000080") << false;
    }

    void offsetOutsideAnyZoneReadsInvalid()
    {
        // Date-time arithmetic multiplies the offset to milliseconds in int; an offset no
        // zone has, from a damaged file, must not get that far.
        QFETCH(QByteArray, offset);
        QFETCH(bool, valid);
        const QByteArray data = QByteArray::fromHex(
            "01000000" "01000000" "0000000000002E40" "0000000000002040" "00000000"
            "0000000000005440" "0000000000003440" "2C010000" "01000000" "00" "01" "00"
            "978A250000000000" "40771B00" "02" + offset + "01000000" "FFFFFFFF" "02000000"
            "4100");
        TabletProgSettings s;
        QDataStream in(data);
        setFileFormat(in);
        in >> s;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QCOMPARE(s.start.isValid(), valid);
        if (valid) {
            QCOMPARE(s.start.timeSpec(), Qt::OffsetFromUTC);
            QCOMPARE(s.start.date(), QDate(2024, 1, 1));
        }
        QCOMPARE(s.commentMode, 1);
        QCOMPARE(s.name, QStringLiteral("A"));
    }

    void unknownZoneReadsInvalid_data()
    {
        // The start time of the mission settings with zone byte 3: a zone ID, or a custom
        // zone with an offset of its own, as the Qt 5.6 stream format holds them.
        const auto zoneBytes = [](const std::function<void(QDataStream &)> &write) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            setFileFormat(out);
            write(out);
            return bytes;
        };
        const auto named = [&](const QString &id) {
            return zoneBytes([id](QDataStream &out) { out << id; });
        };
        const auto custom = [&](qint32 offset) {
            return zoneBytes([offset](QDataStream &out) {
                out << QStringLiteral("OffsetFromUtc") << QStringLiteral("Custom/Far") << offset
                    << QStringLiteral("Far") << QStringLiteral("FAR") << qint32(0) << QString();
            });
        };
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("valid");
        QTest::newRow("known zone") << named(QStringLiteral("Europe/Berlin")) << true;
        QTest::newRow("unknown zone") << named(QStringLiteral("Mars/Olympus_Mons")) << false;
        QTest::newRow("empty zone ID: the system zone") << named(QString()) << true;
        QTest::newRow("custom zone, +01:00") << custom(3600) << true;
        QTest::newRow("custom zone, offset no zone has") << custom(0x7FFFFFFF) << false;
    }

    void unknownZoneReadsInvalid()
    {
        // Such a file passes every check of the loader. A zone the system does not know
        // cannot be written back, so it must read as no time: otherwise the first change
        // would fail in the save, and every later run with it.
        QFETCH(QByteArray, zone);
        QFETCH(bool, valid);
        QByteArray body = QByteArray::fromHex(defaultFileHex);
        body.chop(2);
        const QByteArray invalidStart = QByteArray::fromHex("0000000000000080" "FFFFFFFF" "00");
        const int at = body.indexOf(invalidStart);
        QVERIFY(at > 0);
        QCOMPARE(body.indexOf(invalidStart, at + 1), -1);
        // 2024-01-01 (Julian day 2460311) 12:00, zone byte 3, then the zone.
        body.replace(at, invalidStart.size(),
                     QByteArray::fromHex("978A250000000000" "002E9302" "03") + zone);
        const QByteArray content = withCrc(body);
        writeAll(file(), content);

        Settings &s = restart();
        QCOMPARE(s.progSettings.interval, 300); // the file was loaded, not rejected
        QCOMPARE(s.progSettings.startNow, true);
        QCOMPARE(s.progSettings.start.isValid(), valid);
        if (valid) {
            QCOMPARE(s.progSettings.start.date(), QDate(2024, 1, 1));
            QCOMPARE(s.progSettings.start.time(), QTime(12, 0));
            QCOMPARE(s.progSettings.start.timeSpec(), Qt::TimeZone);
        }

        // The next change saves, and the saved file loads again.
        QVERIFY(s.setLanguage(1));
        QVERIFY(readAll(file()) != content);
        Settings &again = restart();
        QCOMPARE(again.language, 1);
        QCOMPARE(again.progSettings.start.isValid(), valid);
        QCOMPARE(again.serialize(), readAll(file()));
    }

    void progSettingsEquality()
    {
        const TabletProgSettings a;
        TabletProgSettings b = a;
        QVERIFY(a == b);
        QVERIFY(!(a != b));
        b.comment = QStringLiteral("x");
        QVERIFY(a != b);
        b = a;
        b.timeZone += 1;
        QVERIFY(a != b);
        b = a;
        b.start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        QVERIFY(a != b);
        b = a;
        b.comment = QString(""); // empty equals null by content
        QVERIFY(a == b);
    }

    void flagIntsRead_data()
    {
        QTest::addColumn<qint32>("stored");
        QTest::addColumn<bool>("flag");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("max") << std::numeric_limits<qint32>::max() << true;
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("min") << std::numeric_limits<qint32>::min() << false;
    }

    void flagIntsRead()
    {
        QFETCH(qint32, stored);
        QFETCH(bool, flag);
        QByteArray data;
        {
            QDataStream out(&data, QIODevice::WriteOnly);
            setFileFormat(out);
            out << stored << stored << stored << QString("p");
            out << stored << stored << QString("s") << QString("o");
        }
        QDataStream in(data);
        setFileFormat(in);
        TabletSaveSettings save;
        ProcessingFileSettings processing;
        in >> save >> processing;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(save.vld, flag);
        QCOMPARE(save.pdf, flag);
        QCOMPARE(save.csv, flag);
        QCOMPARE(save.path, QStringLiteral("p"));
        QCOMPARE(processing.pdf, flag);
        QCOMPARE(processing.csv, flag);
        QCOMPARE(processing.lastSourceDir, QStringLiteral("s"));
        QCOMPARE(processing.outPath, QStringLiteral("o"));
    }

    void smallRecordBytes()
    {
        TabletSaveSettings save;
        save.pdf = true;
        save.path = QStringLiteral("A");
        ProcessingFileSettings processing;
        processing.csv = true;
        processing.outPath = QString("");
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        setFileFormat(out);
        out << save << processing;
        QCOMPARE(data.toHex(), QByteArray("00000000" "01000000" "00000000" "020000004100"
                                          "01000000" "01000000" "ffffffff" "00000000"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
