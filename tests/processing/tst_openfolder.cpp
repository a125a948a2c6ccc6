// "Открыть папку" of the forms that name an output folder: the folder goes to the desktop,
// and when the desktop refuses it (no file manager, no launcher) an error box says so.

#include "processing/processingfileform.h"
#include "processing/tabletsavesettingsform.h"

#include "tests/support/datafiles.h"
#include "tests/support/desktopurls.h"
#include "tests/support/offscreenleaksuppression.h"
#include "tests/support/scripteddialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kRefused = QStringLiteral("Ошибка: Не удалось открыть папку `%1`!");

} // namespace

class TestOpenFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openFolder_data();
    void openFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<datafiles::SettingsScope> m_settings;
};

void TestOpenFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<datafiles::SettingsScope>(m_dir->filePath(QStringLiteral("settings")));
}

void TestOpenFolder::cleanup()
{
    m_settings.reset();
    m_dir.reset();
}

void TestOpenFolder::openFolder_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("desktopOpens");
    for (const char *form : {"autosave settings", "batch conversion"}) {
        QTest::addRow("%s, opened", form) << QString::fromLatin1(form) << true;
        QTest::addRow("%s, no file manager", form) << QString::fromLatin1(form) << false;
    }
}

void TestOpenFolder::openFolder()
{
    QFETCH(QString, form);
    QFETCH(bool, desktopOpens);
    const QString folder = m_dir->filePath(QStringLiteral("Выход"));
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<QWidget> window;
    if (form == QLatin1String("autosave settings")) {
        auto *settings = new TabletSaveSettingsForm;
        window.reset(settings);
        settings->open();
        settings->findChild<QLineEdit *>(QStringLiteral("ed_path"))->setText(folder);
    } else {
        window = std::make_unique<ProcessingFileForm>();
        window->show();
        window->findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->setText(folder);
    }
    ScriptedDialogs dialogs;
    std::unique_ptr<DesktopUrls> desktop(desktopOpens ? new DesktopUrls : nullptr);
    window->findChild<QPushButton *>(QStringLiteral("bt_openPath"))->click();
    if (desktopOpens) {
        QCOMPARE(desktop->opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(dialogs.asked.isEmpty());
        return;
    }
    QCOMPARE(dialogs.askedTexts(), QStringList{kRefused.arg(folder)});
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(dialogs.asked.at(0).icon, DialogSeam::Icon::Critical);
}

QTEST_MAIN(TestOpenFolder)
#include "tst_openfolder.moc"
