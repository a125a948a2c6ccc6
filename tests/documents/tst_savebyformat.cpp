// Saving a snapshot by format: the writer a chosen name asks for, the ending a bare name
// gets from the dialog's filter, and that each format reaches its own writer.

#include "documents/datafile.h"
#include "documents/savebyformat.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/crc.h"
#include "foundation/core/newfile.h"
#include "tests/support/diskfaults.h"
#include "tests/support/publishseam.h"
#include "tests/support/readchecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(SaveFormat)

namespace {

const QVector<SaveFormat> allFormats{SaveFormat::DataFile, SaveFormat::Pdf, SaveFormat::Csv};
const QVector<SaveFormat> documentFormats{SaveFormat::Pdf, SaveFormat::Csv};
const QString panelFilter = QStringLiteral("Бинарный (*.vld);;Pdf (*.pdf);;Таблица (*.csv)");

// A table of one row a format, named by its suffix.
void addFormatRows()
{
    QTest::addColumn<SaveFormat>("format");
    for (const SaveFormat format : allFormats)
        QTest::newRow(qPrintable(saveFormatSuffix(format))) << format;
}

// A DS1922L's ROM code with its check byte: a data file must carry a valid one.
QVector<short> validRom()
{
    const uint8_t bytes[7] = {0x41, 0x5c, 0x2b, 0x0e, 0x00, 0x00, 0x00};
    QVector<short> rom;
    for (uint8_t byte : bytes)
        rom.append(byte);
    rom.append(crc::crc8Maxim(bytes, sizeof bytes));
    return rom;
}

// The writer's own text for a write that did not take, as the box shows it.
QString notWrittenText(SaveFormat format)
{
    return format == SaveFormat::Pdf
               ? QStringLiteral("Ошибка при записи файла")
               : QStringLiteral("Ошибка при записи файла: не удаётся произвести запись в файл");
}

// The writer's own text for a file it cannot create.
QString notCreatedText(SaveFormat format)
{
    return format == SaveFormat::Pdf ? QStringLiteral("Ошибка при записи файла")
                                     : QStringLiteral("Ошибка при записи файла: не удаётся создать файл");
}

QString systemText(int code)
{
    return QStringLiteral("Ошибка системы: ") + QString::fromLocal8Bit(std::strerror(code));
}

// Whether the file at path holds a document of format (a data file that reads back).
bool holdsDocument(const QString &path, SaveFormat format)
{
    const QByteArray bytes = fileBytes(path);
    switch (format) {
    case SaveFormat::DataFile:
        return readDataFile(path, nullptr, nullptr) == 1;
    case SaveFormat::Pdf:
        return bytes.startsWith("%PDF-");
    case SaveFormat::Csv:
        break;
    }
    return !bytes.isEmpty() && !bytes.startsWith("%PDF-") && readDataFile(path, nullptr, nullptr) != 1;
}

} // namespace

class TestSaveByFormat : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QVector<SaveFormat>>("offered");
        QTest::addColumn<QString>("finalName");
        QTest::addColumn<SaveFormat>("format");
        QTest::addColumn<bool>("suffixAdded");

        // The name's ending wins over the filter, in any case.
        QTest::newRow("pdf ending, csv filter")
            << "/d/a.pdf"
            << "Таблица (*.csv)" << allFormats << "/d/a.pdf" << SaveFormat::Pdf << false;
        QTest::newRow("upper-case vld")
            << "/d/a.VLD"
            << "Pdf (*.pdf)" << allFormats << "/d/a.VLD" << SaveFormat::DataFile << false;
        QTest::newRow("mixed-case csv")
            << "/d/a.CsV"
            << "Pdf (*.pdf)" << documentFormats << "/d/a.CsV" << SaveFormat::Csv << false;
        // A bare name gets the chosen filter's ending.
        QTest::newRow("bare, csv filter")
            << "/d/a"
            << "Таблица (*.csv)" << allFormats << "/d/a.csv" << SaveFormat::Csv << true;
        QTest::newRow("bare, pdf filter") << "/d/a"
                                          << "Pdf (*.pdf)" << allFormats << "/d/a.pdf" << SaveFormat::Pdf << true;
        QTest::newRow("bare, translated csv filter")
            << "/d/a"
            << "Table (*.CSV)" << documentFormats << "/d/a.csv" << SaveFormat::Csv << true;
        // Without a filter the first offered format.
        QTest::newRow("bare, no filter, panel") << "/d/a"
                                                << "" << allFormats << "/d/a.vld" << SaveFormat::DataFile << true;
        QTest::newRow("bare, whole filter list")
            << "/d/a" << panelFilter << allFormats << "/d/a.csv" << SaveFormat::Csv << true;
        QTest::newRow("bare, no filter, file form")
            << "/d/a"
            << "" << documentFormats << "/d/a.pdf" << SaveFormat::Pdf << true;
        // An ending that is not offered is part of the name: a dot in a folder or an
        // ending the form does not write keeps the whole name and grows it.
        QTest::newRow("vld not offered")
            << "/d/a.vld"
            << "Pdf (*.pdf)" << documentFormats << "/d/a.vld.pdf" << SaveFormat::Pdf << true;
        QTest::newRow("dotted folder") << "/d.pdf/a"
                                       << "Таблица (*.csv)" << allFormats << "/d.pdf/a.csv" << SaveFormat::Csv
                                       << true;
        QTest::newRow("other ending") << "/d/a.txt"
                                      << "Pdf (*.pdf)" << allFormats << "/d/a.txt.pdf" << SaveFormat::Pdf << true;
        QTest::newRow("ending only inside name")
            << "/d/apdf"
            << "" << allFormats << "/d/apdf.vld" << SaveFormat::DataFile << true;
    }

    void choice()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QVector<SaveFormat>, offered);
        QFETCH(QString, finalName);
        QFETCH(SaveFormat, format);
        QFETCH(bool, suffixAdded);
        bool added = !suffixAdded;
        QCOMPARE(chooseSaveFormat(name, filter, offered, added), format);
        QCOMPARE(name, finalName);
        QCOMPARE(added, suffixAdded);
    }

    // Each format reaches its own writer: the data file reads back, the report is a PDF,
    // the table is text.
    void writers()
    {
        QTemporaryDir dir;
        TabletDevice_Data data(nullptr);
        data.rom = validRom();
        const QString vld = dir.filePath(QStringLiteral("a.vld"));
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        const QString csv = dir.filePath(QStringLiteral("a.csv"));
        QCOMPARE(writeSaveFormat(data, SaveFormat::DataFile, vld), QString());
        QCOMPARE(writeSaveFormat(data, SaveFormat::Pdf, pdf), QString());
        QCOMPARE(writeSaveFormat(data, SaveFormat::Csv, csv), QString());

        QVector<short> rom;
        QVector<uchar> image;
        QCOMPARE(readDataFile(vld, &rom, &image), 1);
        QCOMPARE(rom, data.rom);
        QVERIFY(fileBytes(pdf).startsWith("%PDF-"));
        const QByteArray table = fileBytes(csv);
        QVERIFY(!table.isEmpty());
        QVERIFY(!table.startsWith("%PDF-"));
        QCOMPARE(readDataFile(csv, &rom, &image) == 1, false);
    }

    void writeErrors_data()
    {
        QTest::addColumn<SaveFormat>("format");
        QTest::newRow("vld") << SaveFormat::DataFile;
        QTest::newRow("pdf") << SaveFormat::Pdf;
        QTest::newRow("csv") << SaveFormat::Csv;
    }

    // A write that cannot happen says so and leaves nothing; the scratch check agrees.
    void writeErrors()
    {
        QFETCH(SaveFormat, format);
        QTemporaryDir dir;
        TabletDevice_Data data(nullptr);
        const QString missing = dir.filePath(QStringLiteral("missing/a"));
        QVERIFY(!writeSaveFormat(data, format, missing).isEmpty());
        QVERIFY(!QFileInfo::exists(missing));

        NewFile file(dir.filePath(QStringLiteral("missing")));
        QVERIFY(!writeCheckedScratch(data, format, file));
    }

    void fileNotSynced_data()
    {
        QTest::addColumn<SaveFormat>("format");
        // "over a file", "a new name", "in place" (over a file in a folder it may not write:
        // written in the temporary folder first)
        QTest::addColumn<QString>("way");
        for (const SaveFormat format : allFormats) {
            for (const char *way : {"over a file", "a new name", "in place"})
                QTest::addRow("%s, %s", qPrintable(saveFormatSuffix(format)), way)
                    << format << QString::fromLatin1(way);
        }
    }

    // A file whose data the disk did not take is not saved: the box says so with the
    // system's reason, an earlier file stays as it was, and nothing is left in the folder or
    // the temporary folder. Saved again under the same fault it fails again; once the disk
    // takes the data the file is saved.
    void fileNotSynced()
    {
        QFETCH(SaveFormat, format);
        QFETCH(QString, way);
        const bool inPlace = way == QLatin1String("in place");
        const bool existing = way != QLatin1String("a new name");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(folder));
        const QString name = QStringLiteral("a.") + saveFormatSuffix(format);
        const QString target = folder + QLatin1Char('/') + name;
        const QByteArray earlier("an earlier file of that name\n");
        if (existing)
            QVERIFY(writeBytes(target, earlier));
        if (inPlace)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        TabletDevice_Data data(nullptr);
        data.rom = validRom();
        PrivateTemporaryFolder temp;
        QVERIFY(temp.ok());
        const QString failed = notWrittenText(format) + QLatin1Char('\n') + systemText(EIO);
        QStringList errors;
        {
            std::unique_ptr<readchecks::WithoutCapabilities> user;
            if (inPlace) {
                user = std::make_unique<readchecks::WithoutCapabilities>(
                    std::initializer_list<int>{CAP_DAC_OVERRIDE});
                QVERIFY(user->ok());
            }
            {
                FileSyncs fault(EIO);
                errors << saveUnderChosenName(data, format, target) << saveUnderChosenName(data, format, target);
                QCOMPARE(errors, (QStringList{failed, failed}));
                QCOMPARE(FileSyncs::calls(), 2);
                QCOMPARE(folderEntries(temp.path()), QStringList());
            }
            if (inPlace)
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QCOMPARE(folderEntries(folder), existing ? QStringList{name} : QStringList());
            QVERIFY(!existing || fileBytes(target) == earlier);
            if (inPlace)
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            errors << saveUnderChosenName(data, format, target);
        }
        if (inPlace)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(errors, (QStringList{failed, failed, QString()}));
        QCOMPARE(folderEntries(folder), QStringList{name});
        QVERIFY(holdsDocument(target, format));
        QCOMPARE(folderEntries(temp.path()), QStringList());
    }

    void dropBox_data()
    {
        QTest::addColumn<SaveFormat>("format");
        QTest::addColumn<bool>("existing"); // a file of that name is replaced
        // of the sync of the new file's file system, 0: it syncs; -1: the new file does not open
        QTest::addColumn<int>("syncError");
        QTest::addColumn<QString>("error");
        const QString notSynced = QStringLiteral("Файл сохранён, но его папку не удалось записать на диск: сбой "
                                                 "питания может отменить сохранение.\n");
        for (const SaveFormat format : allFormats) {
            const QByteArray suffix = saveFormatSuffix(format).toLatin1();
            QTest::addRow("%s, a new name", suffix.constData()) << format << false << 0 << QString();
            QTest::addRow("%s, over a file", suffix.constData()) << format << true << 0 << QString();
            QTest::addRow("%s, its file system not synced", suffix.constData())
                << format << true << EIO << notSynced + systemText(EIO);
            QTest::addRow("%s, the new file does not open", suffix.constData())
                << format << false << -1 << notSynced + QStringLiteral("Нет прав на чтение папки.");
        }
    }

    // A folder the program may write and search but not read (a drop box): the file is saved
    // there, and the save is done once the file system that holds it was synced. Where that
    // fails too, or the new file cannot be opened to sync it, the box says that the file is
    // saved but may be lost, and why; the file is in place.
    void dropBox()
    {
        QFETCH(SaveFormat, format);
        QFETCH(bool, existing);
        QFETCH(int, syncError);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("box"));
        QVERIFY(QDir().mkdir(folder));
        const QString name = QStringLiteral("a.") + saveFormatSuffix(format);
        const QString target = folder + QLatin1Char('/') + name;
        if (existing)
            QVERIFY(writeBytes(target, "an earlier file of that name\n"));
        TabletDevice_Data data(nullptr);
        data.rom = validRom();
        QString saved;
        {
            DropBox box(folder);
            QVERIFY(box.ok());
            std::unique_ptr<UnreadableFolder> failing;
            if (syncError != 0) {
                failing = std::make_unique<UnreadableFolder>(QFile::encodeName(folder), qMax(0, syncError),
                                                             syncError < 0 ? UnreadableFolder::FileOpen::Refused
                                                                           : UnreadableFolder::FileOpen::Opens);
            }
            saved = saveUnderChosenName(data, format, target);
        }
        QCOMPARE(saved, error);
        QCOMPARE(folderEntries(folder), QStringList{name});
        QVERIFY(holdsDocument(target, format));
    }

    void nameKeptChanging_data()
    {
        QTest::addColumn<SaveFormat>("format");
        QTest::addColumn<int>("taken");      // namings that find the name taken, -1: every one
        QTest::addColumn<bool>("linkRacer"); // a new link leading nowhere at every look instead
        QTest::addColumn<bool>("saved");
        for (const SaveFormat format : allFormats) {
            const QByteArray suffix = saveFormatSuffix(format).toLatin1();
            QTest::addRow("%s, taken once, free at the retry", suffix.constData()) << format << 1 << false << true;
            QTest::addRow("%s, taken at the retry too", suffix.constData()) << format << 2 << false << false;
            QTest::addRow("%s, taken three times", suffix.constData()) << format << 3 << false << false;
            QTest::addRow("%s, taken at every naming", suffix.constData()) << format << -1 << false << false;
            QTest::addRow("%s, a new link at every look", suffix.constData()) << format << 0 << true << false;
        }
    }

    // Another program makes the name just before the file is given it and removes it again,
    // or puts a new link there at every look: the save is retried once, and a name that will
    // not hold still is said to be one, not a name that is taken or a system error. Nothing
    // of the save is left.
    void nameKeptChanging()
    {
        QFETCH(SaveFormat, format);
        QFETCH(int, taken);
        QFETCH(bool, linkRacer);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString name = QStringLiteral("a.") + saveFormatSuffix(format);
        const QString target = dir.filePath(name);
        if (linkRacer) {
            QVERIFY(writeBytes(dir.filePath(QStringLiteral("linked")), "the file the link leads to\n"));
            QVERIFY(QFile::link(QStringLiteral("linked"), target));
        }
        TabletDevice_Data data(nullptr);
        data.rom = validRom();
        QString error;
        {
            const NameRacer racer(linkRacer, taken);
            error = saveUnderChosenName(data, format, target);
            if (racer.takesTheName())
                QCOMPARE(NameTakenAtNaming::namings(), 2);
        }
        QVERIFY2(LinkKeepsChanging::trouble().isEmpty(), qPrintable(LinkKeepsChanging::trouble()));
        if (saved) {
            QCOMPARE(error, QString());
            QVERIFY(holdsDocument(target, format));
            QCOMPARE(folderEntries(dir.path()), QStringList{name});
            return;
        }
        QCOMPARE(error, notCreatedText(format) + QStringLiteral("\nИмя файла всё время менялось."));
        QCOMPARE(folderEntries(dir.path()),
                 linkRacer ? (QStringList{name, QStringLiteral("linked")}) : QStringList());
        if (linkRacer)
            QCOMPARE(fileBytes(dir.filePath(QStringLiteral("linked"))),
                     QByteArray("the file the link leads to\n"));
    }

    void fileInUse_data() { addFormatRows(); }

    // Another program holds a lease on the file (a file server for its client), and the file
    // is written in place (its folder may not be written): the system refuses the write, and
    // the box says that the file is in use, not that its name kept changing. The file stays
    // as it was, and nothing is left in the folder or the temporary folder.
    void fileInUse()
    {
        QFETCH(SaveFormat, format);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(folder));
        const QString name = QStringLiteral("a.") + saveFormatSuffix(format);
        const QString target = folder + QLatin1Char('/') + name;
        const QByteArray earlier("an earlier file of that name\n");
        QVERIFY(writeBytes(target, earlier));
        TabletDevice_Data data(nullptr);
        data.rom = validRom();
        PrivateTemporaryFolder temp;
        QVERIFY(temp.ok());
        QString error;
        {
            ReadLease lease(target);
            if (!lease.ok())
                QSKIP(qPrintable(QStringLiteral("the kernel takes no lease on a file here: ") + lease.why()));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
            QVERIFY(user.ok());
            error = saveUnderChosenName(data, format, target);
            QVERIFY(lease.asked());
        }
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(error, notCreatedText(format) + QStringLiteral("\nФайл занят другой программой."));
        QCOMPARE(fileBytes(target), earlier);
        QCOMPARE(folderEntries(folder), QStringList{name});
        QCOMPARE(folderEntries(temp.path()), QStringList());
    }

    void scratchNotSynced_data() { addFormatRows(); }

    // The writers alone, and the scratch file automatic processing publishes: a file whose
    // data did not reach the disk is no file written, an earlier file of the name stays, and
    // the scratch file is not ready to be published.
    void scratchNotSynced()
    {
        QFETCH(SaveFormat, format);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("a.") + saveFormatSuffix(format));
        const QByteArray earlier("an earlier file of that name\n");
        QVERIFY(writeBytes(target, earlier));
        TabletDevice_Data data(nullptr);
        data.rom = validRom();
        {
            FileSyncs fault(EIO);
            QCOMPARE(writeSaveFormat(data, format, target), notWrittenText(format));
            NewFile file(dir.path());
            QVERIFY(!writeCheckedScratch(data, format, file));
            QCOMPARE(FileSyncs::calls(), 2);
        }
        QCOMPARE(fileBytes(target), earlier);
        QCOMPARE(folderEntries(dir.path()), QStringList{QFileInfo(target).fileName()});
    }

    void checkedScratch_data()
    {
        QTest::addColumn<SaveFormat>("format");
        QTest::addColumn<bool>("romValid");
        QTest::addColumn<bool>("ready");
        QTest::newRow("vld") << SaveFormat::DataFile << true << true;
        // Written without an error, but a file that does not read back is no data file.
        QTest::newRow("vld that does not read back") << SaveFormat::DataFile << false << false;
        QTest::newRow("pdf") << SaveFormat::Pdf << true << true;
        QTest::newRow("csv") << SaveFormat::Csv << true << true;
    }

    // A checked scratch file holds the format's document and publishes under its name.
    void checkedScratch()
    {
        QFETCH(SaveFormat, format);
        QFETCH(bool, romValid);
        QFETCH(bool, ready);
        QTemporaryDir dir;
        TabletDevice_Data data(nullptr);
        if (romValid)
            data.rom = validRom();
        NewFile file(dir.path());
        QCOMPARE(writeCheckedScratch(data, format, file), ready);
        if (!ready)
            return;
        const QString target = dir.filePath(QStringLiteral("a.") + saveFormatSuffix(format));
        QCOMPARE(file.publishAs(target), NewFile::Result::Published);
        QVERIFY(QFileInfo(target).size() > 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(target).fileName()});
        if (format == SaveFormat::DataFile) {
            QVector<short> rom;
            QCOMPARE(readDataFile(target, &rom, nullptr), 1);
            QCOMPARE(rom, data.rom);
        }
    }
};

QTEST_GUILESS_MAIN(TestSaveByFormat)
#include "tst_savebyformat.moc"
