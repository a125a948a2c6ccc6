// Automatic processing's autosave killed in the middle of a write: a final name is never
// claimed before its file is whole, so a kill leaves nothing under it and the next run
// takes the same name.

#include "autoprogfixture.h"

#include "tests/support/publishseam.h"

using namespace autoprog;

class TestAutosave : public QObject
{
    Q_OBJECT

private slots:
    void killWhileSaving_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("failed");
        QTest::newRow("VLD") << 1 << QStringLiteral(".vld") << QStringLiteral("Сохранено в формате VLD")
                             << QStringLiteral("Ошибка сохранения VLD");
        QTest::newRow("PDF") << 2 << QStringLiteral(".pdf") << QStringLiteral("Сохранено в формате PDF")
                             << QStringLiteral("Ошибка сохранения PDF");
        QTest::newRow("CSV") << 4 << QStringLiteral(".csv") << QStringLiteral("Сохранено в формате CSV")
                             << QStringLiteral("Ошибка сохранения CSV");
    }

    void killWhileSaving()
    {
        QFETCH(int, format);
        QFETCH(QString, ending);
        QFETCH(QString, saved);
        QFETCH(QString, failed);
        Fixture f;
        auto chip = f.logger(QStringLiteral("DS1922L"), 0x55);
        QVERIFY(chip);
        AutoProgForm &page = f.makePanel();
        f.setFormats(format & 1, format & 2, format & 4);
        f.setTask(Fixture::missionTask());
        QVERIFY(QDir().mkpath(f.autosaveDir));
        {
            FolderAtKill kill(f.autosaveDir, 200);
            QVERIFY(kill.ok());
            f.attachAndPoll(chip);
            QVERIFY(kill.caught());
            // What a kill at that moment would have left: no final name, at most a hidden
            // scratch file, and none where the file system makes unnamed files.
            for (const QString &name : kill.names())
                QVERIFY2(name.startsWith(QLatin1Char('.')), qPrintable(name));
            if (makesUnnamedFiles(f.autosaveDir))
                QCOMPARE(kill.names(), QStringList());
        }
        QCOMPARE(f.statuses(), QStringList{failed});
        QCOMPARE(f.autosaveFiles(), QStringList());

        TabletDevice *d = f.deviceOf(chip);
        QVERIFY(d);
        f.dialogs->answer(QStringLiteral("Да"));
        page.processDevice(d, true);
        QCOMPARE(f.statuses(), (QStringList{failed, saved, QStringLiteral("Миссия запущена")}));
        QCOMPARE(f.autosaveFiles(), QStringList{d->romString() + ending});
    }
};

QTEST_MAIN(TestAutosave)

#include "tst_autosave.moc"
