// The preferences when the settings file cannot be used: a file rejected at start is moved
// aside before the first write, a name that is not a regular file is left as it is, and a
// write that fails, or whose folder is not synced to the disk, shows one warning naming the
// file.

#include "tests/app/appfixture.h"

#include "tests/support/nonregularnames.h"
#include "tests/support/publishseam.h"
#include "tests/support/warningcapture.h"

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

    // A settings folder whose path runs through a regular file: nothing can be written there.
    static QString unwritableFolder(const QTemporaryDir &dir)
    {
        QFile blocker(dir.path() + QStringLiteral("/blocker"));
        if (blocker.open(QIODevice::WriteOnly))
            blocker.write("x");
        return blocker.fileName() + QStringLiteral("/VLStation");
    }

private slots:
    void rejectedFileIsKeptWithoutABox()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/VLStation");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray damaged("a settings file of another program");
        QFile file(folder + QStringLiteral("/Settings.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(file.fileName()).constData(), &before), 0);

        app::Fixture f(folder);
        WarningCapture warnings;
        f.makeWindow();
        QVERIFY(f.dialogs->asked.isEmpty());
        QCOMPARE(warnings.warnings.filter(QStringLiteral("Settings::load: rejected")).size(), 1);
        QCOMPARE(readAll(f.settingsPath()), damaged); // the start wrote nothing
        f.action("a_temperature_d3")->trigger();
        QCOMPARE(readAll(folder + QStringLiteral("/Settings.bin.rejected")), damaged);
        QCOMPARE(readAll(f.settingsPath()), Settings::instance().serialize());
        QVERIFY(f.dialogs->asked.isEmpty());
        // Moved aside, not copied: the same file under the other name.
        struct stat kept;
        QCOMPARE(::stat(QFile::encodeName(folder + QStringLiteral("/Settings.bin.rejected")).constData(), &kept),
                 0);
        QCOMPARE(kept.st_ino, before.st_ino);
    }

    // A stored language the menu does not offer: the window opens in the default language
    // without the restart notice and writes nothing.
    void languageOutsideTheMenu()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/VLStation");
        Settings::setStorageDirForTesting(folder);
        Settings::resetForTesting();
        Settings::instance().setLanguage(5);
        const QByteArray stored = readAll(folder + QStringLiteral("/Settings.bin"));
        QVERIFY(!stored.isEmpty());

        app::Fixture f(folder);
        f.makeWindow();
        QCOMPARE(f.boxes(), QStringList());
        QCOMPARE(Settings::instance().language, 0);
        QVERIFY(f.action("a_language_ru")->isChecked());
        QVERIFY(!f.action("a_language_en")->isChecked());
        QCOMPARE(readAll(f.settingsPath()), stored);
    }

    // A FIFO, socket or link to one at the file's name: the start opens without a box and
    // logs it once; the first change shows the one warning and leaves the name as it is.
    void specialNameWarnsOnce_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"FIFO", "link to a socket", "link to a device", "dangling link"})
            QTest::newRow(kind) << kind;
    }

    void specialNameWarnsOnce()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/VLStation");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Settings.bin");
        QString why;
        if (!nonregularnames::make(path, kind, &why))
            QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
        const QString before = nonregularnames::describe(path);
        const QStringList entries = nonregularnames::entries(folder);

        app::Fixture f(folder);
        WarningCapture warnings;
        f.makeWindow();
        QCOMPARE(f.boxes(), QStringList());
        QCOMPARE(warnings.warnings.filter(path + QStringLiteral(" is not a regular file")).size(), 1);
        f.action("a_temperature_d2")->trigger();
        QCOMPARE(f.boxes(), QStringList{QStringLiteral("Предупреждение: Не удалось записать файл настроек %1. "
                                                       "Изменение действует до закрытия программы.")
                                            .arg(path)});
        QCOMPARE(nonregularnames::describe(path), before);
        QCOMPARE(nonregularnames::entries(folder), entries);
    }

    void failedWriteWarnsOnce_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *action : {"a_sensType_vl", "a_temperature_d2", "a_temperature_p2", "a_humidity_p1",
                                   "a_autoiSave_addComment", "a_pdf_black", "a_language_en"})
            QTest::newRow(action) << action;
    }

    // One warning naming the file; the language choice shows it instead of the restart
    // notice, which would promise what the next start cannot keep.
    void failedWriteWarnsOnce()
    {
        QFETCH(QString, action);
        QTemporaryDir dir;
        app::Fixture f(unwritableFolder(dir));
        WarningCapture warnings;
        f.makeWindow();
        QVERIFY(f.dialogs->asked.isEmpty());
        f.action(qPrintable(action))->trigger();
        const QString warning = QStringLiteral("Предупреждение: Не удалось записать файл настроек %1. "
                                               "Изменение действует до закрытия программы.")
                                    .arg(f.settingsPath());
        QCOMPARE(f.boxes(), QStringList{warning});
        // The choice holds for this run.
        if (action == QLatin1String("a_language_en"))
            QCOMPARE(Settings::instance().language, 1);
        // An equal choice writes nothing, so it warns of nothing.
        if (action != QLatin1String("a_sensType_vl") && action != QLatin1String("a_autoiSave_addComment")) {
            f.action(qPrintable(action))->trigger();
            QCOMPARE(f.boxes(), QStringList{warning});
        }
    }

    void folderNotSyncedWarns_data() { failedWriteWarnsOnce_data(); }

    // A choice written to the settings file whose folder could not be synced to the disk: one
    // warning says that the file was written and may yet be lost (the language choice shows it
    // instead of the restart notice), the log says why, and the file holds the choice.
    void folderNotSyncedWarns()
    {
        QFETCH(QString, action);
        QTemporaryDir dir;
        app::Fixture f(dir.path() + QStringLiteral("/VLStation"));
        QVERIFY(Settings::instance().save());
        f.makeWindow();
        QVERIFY(f.dialogs->asked.isEmpty());
        WarningCapture warnings;
        {
            FolderSyncs syncs(QFile::encodeName(f.settingsPath()), EIO);
            f.action(qPrintable(action))->trigger();
        }
        QCOMPARE(f.boxes(), QStringList{QStringLiteral("Предупреждение: Файл настроек %1 записан, но его папку не "
                                                       "удалось записать на диск: сбой питания может отменить "
                                                       "изменение.")
                                            .arg(f.settingsPath())});
        QCOMPARE(warnings.warnings
                     .filter(QStringLiteral(" was written, but its folder could not be synced to the "
                                            "disk: "))
                     .size(),
                 1);
        QCOMPARE(readAll(f.settingsPath()), Settings::instance().serialize());
    }
};

QTEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
