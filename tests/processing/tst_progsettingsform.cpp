// The programming settings editor: what it offers at every start of the program.

#include "processing/tabletprogsettingsform.h"

#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "tests/support/offscreenleaksuppression.h"

#include <QTemporaryDir>
#include <QtTest>

class TestProgSettingsForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startsWithoutMode_data();
    void startsWithoutMode();

private:
    QTemporaryDir m_dir;
};

void TestProgSettingsForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::setStorageDirForTesting(m_dir.path());
}

void TestProgSettingsForm::init()
{
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("Settings.bin")));
    Settings::resetForTesting();
}

void TestProgSettingsForm::cleanupTestCase()
{
    Settings::resetForTesting();
}

void TestProgSettingsForm::startsWithoutMode_data()
{
    QTest::addColumn<int>("storedMode");
    QTest::newRow("none") << 0;
    QTest::newRow("new mission") << 1;
    QTest::newRow("stop") << 2;
    QTest::newRow("storage mode") << 3;
}

// The stored current set keeps the mode last applied; a new run never takes it back, but
// offers every other field again.
void TestProgSettingsForm::startsWithoutMode()
{
    QFETCH(int, storedMode);
    TabletProgSettings stored;
    stored.progMode = storedMode;
    stored.tLow = -12.5;
    stored.interval = 90;
    stored.comment = QStringLiteral("склад 3");
    Settings::instance().setProgSettings(stored);
    Settings::resetForTesting(); // the next run of the program reads the file anew

    TabletProgSettingsForm form;
    QCOMPARE(form.appliedSettings.progMode, 0);
    TabletProgSettings expected = stored;
    expected.progMode = 0;
    QVERIFY(form.appliedSettings == expected);
    QCOMPARE(Settings::instance().progSettings.progMode, storedMode);
}

QTEST_MAIN(TestProgSettingsForm)
#include "tst_progsettingsform.moc"
