/*
 * Drives the save settings form through its child widgets, with every dialog answered from a
 * script, and compares the form's own settings, the Settings singleton and the bytes of the
 * settings file. Each test run gets a fresh settings folder and work folder in init(), and
 * cleanup() fails it when a dialog found no answer or a queued answer was not used. Answers
 * therefore have to be queued before the click that raises the question, in the order in which the
 * dialogs appear.
 */
#include "foundation/settings.h"
#include "processing/tabletsavesettingsform.h"
#include "tests/support/publishseam.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowgrab.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

// %1 takes the folder text as typed; apply() compares the whole question, backquotes and line
// break included.
const QString kCreate = QStringLiteral("Путь `%1` не существует.\nСоздать?");
const QString kFailed = QStringLiteral("Не удалось создать путь!\nВернуть путь по умолчанию?");

QString defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/VLStation/Autosave");
}

} // namespace

class TestSaveSettingsForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storedFolder_data();
    void storedFolder();
    void apply_data();
    void apply();
    void relativeFolderBecomesAbsolute();
    void cancelDiscards();
    void changeFolder();
    void closeHides();
    void failedWriteWarnsOnce();
    void folderNotSyncedWarns();

private:
    // Has to outlive the use of the path given to Settings, since the folder is deleted along with
    // this object.
    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ScriptedDialogs> m_dialogs;

    // The widgets are found by object name. findChild() gives null for an unknown name, so
    // renaming a widget in the form means renaming it here too.
    QLineEdit *path(TabletSaveSettingsForm &form) { return form.findChild<QLineEdit *>("ed_path"); }
    void click(TabletSaveSettingsForm &form, const char *name) { form.findChild<QPushButton *>(name)->click(); }
    QStringList asked() const { return m_dialogs->askedTexts(); }
    // A file that does not exist gives the same empty array as an empty one, so before and after
    // can be compared even when nothing has been written yet.
    static QByteArray settingsFile()
    {
        QFile f(Settings::instance().filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// QtTest calls this before each test function and again for each data row. The folder is set
// before the reset, so what Settings loads afterwards comes from the new, empty folder.
void TestSaveSettingsForm::init()
{
    m_settingsDir = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    Settings::setStorageDirForTesting(m_settingsDir->path());
    Settings::resetForTesting();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestSaveSettingsForm::cleanup()
{
    // Both directions are checked: a dialog the test did not foresee, and an expected dialog that
    // did not come up.
    QCOMPARE(m_dialogs->unanswered, 0);
    QCOMPARE(m_dialogs->pendingAnswers(), 0);
    m_dialogs.reset();
    Settings::resetForTesting();
    QDir(defaultFolder()).removeRecursively();
}

void TestSaveSettingsForm::storedFolder_data()
{
    QTest::addColumn<QString>("stored"); // "@" stands for an existing folder of the test
    QTest::addColumn<bool>("kept");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("deleted since") << "/nonexistent/autosave/folder" << false;
    // The path exists but is no folder, so a check for mere existence would wrongly keep it.
    QTest::newRow("a regular file") << "@/file" << false;
    QTest::newRow("existing") << "@" << true;
}

void TestSaveSettingsForm::storedFolder()
{
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    stored.replace('@', m_work->path());
    // The temporary QFile closes at the end of the statement and leaves an empty regular file
    // behind.
    QVERIFY(QFile(m_work->filePath("file")).open(QIODevice::WriteOnly));
    TabletSaveSettings s;
    s.pdf = true;
    s.path = stored;
    Settings::instance().setSaveSettings(s);
    // Taken after the settings are stored, so a later difference can only come from the form.
    const QByteArray before = settingsFile();

    TabletSaveSettingsForm form;
    QCOMPARE(form.defaultPath, defaultFolder());
    // Checked before open(), which shows that the constructor already puts the default in place of
    // an unusable folder.
    QCOMPARE(form.settings.path, kept ? stored : defaultFolder());
    QVERIFY(form.settings.pdf);
    QVERIFY(!form.isVisible());
    form.open();
    QCOMPARE(path(form)->text(), form.settings.path);
    QVERIFY(form.findChild<QCheckBox *>("cb_pdfFlag")->isChecked());
    QVERIFY(!form.findChild<QCheckBox *>("cb_vldFlag")->isChecked());
    QVERIFY(saveWindowGrab(&form, QStringLiteral("open")));
    // The replacement lives in memory only.
    QCOMPARE(settingsFile(), before);
    // Only the form's copy has the default; the shared settings keep the unusable folder until the
    // user applies.
    QCOMPARE(Settings::instance().saveSettings.path, stored);
}

void TestSaveSettingsForm::apply_data()
{
    QTest::addColumn<QString>("typed"); // "@" the test's folder
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("questions"); // %1 the typed text
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("result"); // the folder stored; "default" the default one
    // The default folder is the one missing folder that is accepted without asking.
    QTest::newRow("default folder, missing, no question") << "default" << QStringList() << QStringList() << true << "default";
    QTest::newRow("existing folder") << "@" << QStringList() << QStringList() << true << "@";
    QTest::newRow("missing, created") << "@/a/b" << QStringList{"Да"} << QStringList{kCreate} << true << "@/a/b";
    QTest::newRow("missing, declined") << "@/a/b" << QStringList{"Нет"} << QStringList{kCreate} << false << "";
    // "@/file" is a regular file, so no folder can be made below it, whatever the user's rights.
    // Agreeing to create it leads to the second question.
    QTest::newRow("cannot be created, default taken")
        << "@/file/sub" << QStringList{"Да", "Да"} << QStringList{kCreate, kFailed} << true << "default";
    QTest::newRow("cannot be created, default declined")
        << "@/file/sub" << QStringList{"Да", "Нет"} << QStringList{kCreate, kFailed} << false << "";
    // An empty text counts as a missing folder; the question then shows nothing between the
    // backquotes.
    QTest::newRow("empty text") << "" << QStringList{"Нет"} << QStringList{kCreate} << false << "";
}

void TestSaveSettingsForm::apply()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, questions);
    QFETCH(bool, applied);
    QFETCH(QString, result);
    // Takes the text by value because replace() changes it in place. With the work folder /tmp/w,
    // "@/a/b" becomes /tmp/w/a/b, while "default" is matched only as the whole text.
    const auto expand = [&](QString text) {
        if (text == "default")
            return defaultFolder();
        return text.replace('@', m_work->path());
    };
    typed = expand(typed);
    result = expand(result);
    QVERIFY(QFile(m_work->filePath("file")).open(QIODevice::WriteOnly));
    for (const QString &a : answers)
        m_dialogs->answer(a);

    TabletSaveSettingsForm form;
    QSignalSpy done(&form, &TabletSaveSettingsForm::sg_settingsDone);
    form.open();
    // Two formats are switched on and pdf is left off, so both a set and a clear flag are followed
    // into the settings.
    form.findChild<QCheckBox *>("cb_vldFlag")->setChecked(true);
    form.findChild<QCheckBox *>("cb_csvFlag")->setChecked(true);
    path(form)->setText(typed);
    const QByteArray before = settingsFile();
    click(form, "bt_apply");

    QStringList expected;
    // Works on a copy, as replace() alters its string. kFailed has no %1 and passes through
    // unchanged, where arg() would print a warning.
    for (const QString &q : questions)
        expected << QString(q).replace(QLatin1String("%1"), typed);
    QCOMPARE(asked(), expected);
    QCOMPARE(done.count(), applied ? 1 : 0);
    // The form hides only when the settings were taken; a declined question leaves it open.
    QCOMPARE(form.isVisible(), !applied);
    if (applied) {
        QCOMPARE(form.settings.path, result);
        QCOMPARE(Settings::instance().saveSettings.path, result);
        QVERIFY(Settings::instance().saveSettings.vld && Settings::instance().saveSettings.csv);
        QVERIFY(!Settings::instance().saveSettings.pdf);
        if (result != defaultFolder())
            QVERIFY(QDir(result).exists());
        else
            QVERIFY(!QDir(defaultFolder()).exists()); // made when the first file is saved
    } else {
        // After a refusal nothing is stored, but the typed text stays in the field for the user to
        // correct.
        QCOMPARE(settingsFile(), before);
        QVERIFY(!form.settings.vld);
        QCOMPARE(path(form)->text(), typed);
    }
}

// Formats the settings file could not keep are said so once; they hold for this run.
void TestSaveSettingsForm::failedWriteWarnsOnce()
{
    QFile blocker(m_work->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a regular file cannot be created even by root, so the write fails without
    // relying on permissions.
    Settings::setStorageDirForTesting(blocker.fileName() + "/VLStation");
    Settings::resetForTesting();
    const QString warning = QStringLiteral("Не удалось записать файл настроек %1. Изменение действует до "
                                           "закрытия программы.")
                                .arg(Settings::instance().filePath());
    TabletSaveSettingsForm form;
    form.open();
    // Inverts the stored value, so the formats differ from it whatever the defaults are.
    form.findChild<QCheckBox *>("cb_pdfFlag")->setChecked(!Settings::instance().saveSettings.pdf);
    path(form)->setText(m_work->path());
    click(form, "bt_apply");
    QCOMPARE(asked(), QStringList{warning});
    QCOMPARE(m_dialogs->asked.last().icon, DialogSeam::Icon::Warning);
    QVERIFY(form.isHidden());
    QCOMPARE(Settings::instance().saveSettings.path, m_work->path());
    // The same formats again change nothing, so nothing is to be said.
    form.open();
    click(form, "bt_apply");
    QCOMPARE(asked(), QStringList{warning});
    // Points Settings back at the real folder before cleanup() resets it.
    Settings::setStorageDirForTesting(m_settingsDir->path());
}

// Formats written to the settings file whose folder could not be synced to the disk: the
// warning says that the file was written and may yet be lost, at the next change too; the
// file holds the changes.
void TestSaveSettingsForm::folderNotSyncedWarns()
{
    const QString warning = QStringLiteral("Файл настроек %1 записан, но его папку не удалось записать на диск: "
                                           "сбой питания может отменить изменение.")
                                .arg(Settings::instance().filePath());
    TabletSaveSettingsForm form;
    // Both new values are the opposite of the current ones, so each of the two applies below is a
    // real change.
    const bool pdf = !Settings::instance().saveSettings.pdf;
    const bool csv = !Settings::instance().saveSettings.csv;
    {
        // Confined to this block, so the injected EIO is over before the settings are read back
        // below.
        FolderSyncs syncs(QFile::encodeName(Settings::instance().filePath()), EIO);
        form.open();
        form.findChild<QCheckBox *>("cb_pdfFlag")->setChecked(pdf);
        path(form)->setText(m_work->path());
        click(form, "bt_apply");
        QCOMPARE(asked(), QStringList{warning});
        QCOMPARE(m_dialogs->asked.last().icon, DialogSeam::Icon::Warning);
        form.open();
        form.findChild<QCheckBox *>("cb_csvFlag")->setChecked(csv);
        click(form, "bt_apply");
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
        QCOMPARE(asked(), (QStringList{warning, warning}));
    }
    QVERIFY(form.isHidden());
    // Drops the values held in memory, so the comparisons that follow prove what the file
    // contains.
    Settings::resetForTesting();
    QCOMPARE(Settings::instance().saveSettings.pdf, pdf);
    QCOMPARE(Settings::instance().saveSettings.csv, csv);
    QCOMPARE(Settings::instance().saveSettings.path, m_work->path());
}

void TestSaveSettingsForm::relativeFolderBecomesAbsolute()
{
    const QString old = QDir::currentPath();
    // The typed path is resolved against the current folder, so that folder is made the test's own
    // for the click.
    QVERIFY(QDir::setCurrent(m_work->path()));
    TabletSaveSettingsForm form;
    form.open();
    path(form)->setText("relative/out");
    m_dialogs->answer("Да");
    click(form, "bt_apply");
    // Put back before the comparisons, because a failing QCOMPARE returns at once and would leave
    // later tests in the wrong folder.
    QDir::setCurrent(old);
    const QString absolute = QDir(m_work->path()).absoluteFilePath("relative/out");
    QCOMPARE(path(form)->text(), absolute);
    QCOMPARE(Settings::instance().saveSettings.path, absolute);
    QVERIFY(QDir(absolute).exists());
}

void TestSaveSettingsForm::cancelDiscards()
{
    TabletSaveSettingsForm form;
    form.open();
    form.findChild<QCheckBox *>("cb_pdfFlag")->setChecked(true);
    path(form)->setText(m_work->path());
    const QByteArray before = settingsFile();
    QSignalSpy done(&form, &TabletSaveSettingsForm::sg_settingsDone);
    click(form, "bt_cancel");
    QVERIFY(!form.isVisible());
    QCOMPARE(done.count(), 0);
    QCOMPARE(settingsFile(), before);
    QVERIFY(!form.settings.pdf);
    // Opening again fills the widgets from form.settings, so the cancelled edits must be gone from
    // the screen too.
    form.open();
    QVERIFY(!form.findChild<QCheckBox *>("cb_pdfFlag")->isChecked());
    QCOMPARE(path(form)->text(), defaultFolder());
    QVERIFY(asked().isEmpty());
}

void TestSaveSettingsForm::changeFolder()
{
    TabletSaveSettingsForm form;
    form.open();
    m_dialogs->answerFile(m_work->path());
    click(form, "bt_changePath");
    QCOMPARE(path(form)->text(), m_work->path());
    QCOMPARE(m_dialogs->asked.last().kind, QStringLiteral("directory"));
    // For a folder chooser the recorded text is the folder it starts in, here the one shown in the
    // form.
    QCOMPARE(m_dialogs->asked.last().text, defaultFolder());
    QCOMPARE(m_dialogs->asked.last().options, QFileDialog::Options(QFileDialog::DontResolveSymlinks));
    // An empty string is what the chooser returns on cancel; the field must keep its folder.
    m_dialogs->answerFile(QString());
    click(form, "bt_changePath");
    QCOMPARE(path(form)->text(), m_work->path());
}

void TestSaveSettingsForm::closeHides()
{
    TabletSaveSettingsForm form;
    form.open();
    form.findChild<QCheckBox *>("cb_vldFlag")->setChecked(true);
    // Closing the window acts as a cancel: the ticked box does not reach form.settings.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.settings.vld);
}

// The test class is declared in a .cpp file, so its moc output has to be included at the end.
QTEST_MAIN(TestSaveSettingsForm)
#include "tst_savesettingsform.moc"
