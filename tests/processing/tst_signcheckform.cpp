// The signature check: a folder of valid files of every family among damaged, empty, oversize
// and foreign files, a subfolder, a hidden file and special entries: which are listed, in which
// order, numbered how, with which verdict; one chosen file, a FIFO among them; the remembered
// folder.

#include "processing/checkfileform.h"

#include "tests/processing/readrefusal.h"
#include "tests/support/datafiles.h"
#include "tests/support/nativenames.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowgrab.h"

#include "foundation/settings.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QtTest>

using datafiles::Logged;

namespace {

const QString kValid = QStringLiteral("Подпись подтверждена");
const QString kInvalid = QStringLiteral("Подпись недействительна");
const QString kRefused = QStringLiteral("Нет прав на чтение файла.");

// Every row as "number|name|verdict".
QStringList rowsOf(const QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<none>"));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The widest verdict shown that its column cannot hold whole (with the view's text margins
// and the grid line), or an empty string when every one fits.
QString cutVerdict(const QTableWidget *t)
{
    // The view's text margin is the style's focus margin plus one pixel on each side. With a focus
    // margin of 2 and a grid this is 2 * (2 + 1) + 1 = 7, so a column of 200 holds a text of 193
    // pixels and cuts one of 194.
    const int margin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1)
                       + (t->showGrid() ? 1 : 0);
    for (int r = 0; r < t->rowCount(); ++r) {
        const QString text = t->item(r, 2)->text();
        if (t->fontMetrics().horizontalAdvance(text) + margin > t->columnWidth(2))
            return text;
    }
    return QString();
}

} // namespace

// Most tests follow one path: put files below m_dir, queue the folder or file the chooser is to
// return, call the form's slot directly, then compare the rows with rowsOf(). An empty queued
// answer stands for a cancelled chooser. Verdicts are compared by their shown text, so the wording
// is part of what is tested.
class TestSignCheckForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableLayout();
    void folderVerdicts();
    void namesInAnotherEncoding();
    void undecodableNamesDiffer();
    void unreadableFolder_data();
    void unreadableFolder();
    void unreadableFiles();
    void emptyFolder();
    void singleFile_data();
    void singleFile();
    void cancelKeepsRows();
    void buttonsBound();

private:
    QString put(const QString &name, const QByteArray &bytes);

    // Read once for the whole run and left unchanged; tests that need damaged bytes alter a copy.
    QVector<Logged> m_files;
    std::unique_ptr<nativenames::Utf8Names> m_utf8;
    // Declared before m_dir, so it is destroyed after it: the folder of each test lies inside this
    // one.
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Its settings lie inside m_dir, so it has to be released before that folder is removed.
    std::unique_ptr<datafiles::SettingsScope> m_settings;
};

void TestSignCheckForm::initTestCase()
{
    QString error;
    m_files = datafiles::readAll(&error);
    // The tests take first(), last() and at(4) without a check of their own. A failure here makes
    // QtTest skip them all, with the reader's error as the reason.
    QVERIFY2(!m_files.isEmpty(), qPrintable(error));
    m_utf8 = std::make_unique<nativenames::Utf8Names>();
}

void TestSignCheckForm::init()
{
    // The XXXXXX is replaced by random characters, so each data row gets a folder of its own.
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("caseXXXXXX")));
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<datafiles::SettingsScope>(m_dir->filePath(QStringLiteral("settings")));
}

void TestSignCheckForm::cleanup()
{
    m_settings.reset();
    // Names in another encoding are beyond QTemporaryDir's removal.
    nativenames::removeTree(m_dir->path());
    m_dir.reset();
}

// Creates any subfolders in the name first: "check/sub/inner.vld" makes both check and check/sub.
// Returns the full path, or an empty string when the write failed, which callers can test with
// isEmpty().
QString TestSignCheckForm::put(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeBytes(path, bytes) ? path : QString();
}

void TestSignCheckForm::tableLayout()
{
    CheckFileForm form;
    const QTableWidget *t = form.table();
    QCOMPARE(t->columnCount(), 3);
    QCOMPARE(t->rowCount(), 0);
    const QStringList headers{QString(), QStringLiteral("Файл"), QStringLiteral("Подпись")};
    // These are the widths before the first row; column 2 may grow from its 200 when a verdict
    // needs more.
    const int widths[] = {50, 500, 200};
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(t->horizontalHeaderItem(c)->text(), headers.at(c));
        QCOMPARE(t->horizontalHeaderItem(c)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(t->columnWidth(c), widths[c]);
    }
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(t->verticalHeader()->isHidden());

    // A verdict wider than the column's first width widens it, also before the form shows.
    form.addRow(QStringLiteral("a.vld"), kValid);
    // The form has not been shown at this point, so the widening has to come from adding the row
    // and not from a show or resize event.
    form.addRow(QStringLiteral("b.vld"), kInvalid);
    QCOMPARE(cutVerdict(t), QString());
}

// Regular files directly in the folder, by name with case ignored, numbered from 1; a valid
// file under any name passes, every damage fails; nothing else gets a row.
void TestSignCheckForm::folderVerdicts()
{
    const QString folder = m_dir->filePath(QStringLiteral("check"));
    for (const Logged &l : m_files)
        QVERIFY(!put(QStringLiteral("check/") + l.model + QStringLiteral(".vld"), l.file).isEmpty());
    const QByteArray good = m_files.first().file;
    QByteArray changed = good;
    // Flipping the lowest bit always changes the byte and keeps the size, so only the content can
    // give the damage away.
    changed[7] = char(changed.at(7) ^ 0x01);
    put(QStringLiteral("check/changed.vld"), changed);
    // One byte short of a valid file, the smallest possible truncation. The capital T also tests
    // the order: compared by case it would come before "changed.vld", with case ignored it comes
    // last.
    put(QStringLiteral("check/Truncated.vld"), good.left(good.size() - 1));
    put(QStringLiteral("check/empty.vld"), QByteArray());
    // The file starts with the complete valid bytes, so a check that ignored the surplus would
    // accept it.
    put(QStringLiteral("check/oversize.vld"), good + QByteArray(129552, '\0'));
    // Valid content under another extension: the folder check goes by content and does not filter
    // on .vld.
    put(QStringLiteral("check/copy.dat"), m_files.last().file);
    put(QStringLiteral("check/notes.txt"), QByteArray("text\n"));
    // This file and the hidden one below are valid, so either would show up as an extra confirmed
    // row if it were listed.
    put(QStringLiteral("check/sub/inner.vld"), good);
    put(QStringLiteral("check/.hidden.vld"), good);
    QVERIFY(datafiles::makeFifo(folder + QStringLiteral("/pipe.vld")));
    // The target "gone" is not created, so the link leads nowhere and gets no row. The link on the
    // next line leads to a regular file and is listed under its own name with the verdict of its
    // target.
    QVERIFY(QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/dangling.vld")));
    QVERIFY(QFile::link(folder + QStringLiteral("/DS1923.vld"), folder + QStringLiteral("/linked.vld")));

    // The list is written in the expected order. The models go between copy.dat and empty.vld,
    // which holds as long as each model name sorts between those two, as DS1923 does.
    QStringList expected{QStringLiteral("changed.vld|") + kInvalid, QStringLiteral("copy.dat|") + kValid};
    QStringList models;
    for (const Logged &l : m_files)
        models << l.model;
    models.sort(Qt::CaseInsensitive);
    for (const QString &m : models)
        expected << m + QStringLiteral(".vld|") + kValid;
    expected << QStringLiteral("empty.vld|") + kInvalid << QStringLiteral("linked.vld|") + kValid
             << QStringLiteral("notes.txt|") + kInvalid << QStringLiteral("oversize.vld|") + kInvalid
             << QStringLiteral("Truncated.vld|") + kInvalid;
    // Rows are numbered from 1 in display order: index 0 becomes "1|changed.vld|" and the verdict.
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = QString::number(i + 1) + QLatin1Char('|') + expected.at(i);

    CheckFileForm form;
    form.show();
    form.addRow(QStringLiteral("stale"), kValid); // cleared by the check
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder);
    form.on_check_folder_clicked();
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("directory"));
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Выбор папки"));
    // DontResolveSymlinks alone is expected, without Qt's default ShowDirsOnly.
    QCOMPARE(dialogs.asked.at(0).options, QFileDialog::Options(QFileDialog::DontResolveSymlinks));
    QCOMPARE(rowsOf(form.table()), expected);
    QCOMPARE(form.table()->item(0, 2)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(cutVerdict(form.table()), QString());
    QCOMPARE(Settings::instance().checkDir, folder);
    saveWindowGrab(&form, QStringLiteral("folder"));

    // The next check starts there, also after a restart.
    Settings::resetForTesting();
    CheckFileForm again;
    // The chooser is cancelled, as only the folder it starts in matters; it is the second entry
    // because the same script already recorded the folder question.
    dialogs.answerFile(QString());
    again.on_check_file_clicked();
    QCOMPARE(dialogs.asked.at(1).text, folder);
}

// Names that are not text in the locale's encoding: each file is read by the bytes of its
// name, also beside the UTF-8 name the Windows-1251 one reads as.
void TestSignCheckForm::namesInAnotherEncoding()
{
    const QString folder = m_dir->filePath(QStringLiteral("check"));
    const QByteArray good = m_files.first().file;
    QByteArray changed = good;
    changed[7] = char(changed.at(7) ^ 0x01);
    QVERIFY(!put(QStringLiteral("check/ok.vld"), good).isEmpty());
    // Kept as bytes from here on: a QString could not carry the names below to the file system
    // unchanged.
    const QByteArray native = QFile::encodeName(folder) + '/';
    QVERIFY(nativenames::writeNative(native + "\xD1\xEA\xEB\xE0\xE4.vld", good)); // "Склад.vld" in Windows-1251
    QVERIFY(nativenames::writeNative(native + "bad\xFF\xFEname.vld", changed));   // no UTF-8
    // Five times U+FFFD in UTF-8. Each of the five Windows-1251 bytes above decodes to that same
    // character, so as text the two names are equal. Their contents differ in verdict, so a file
    // opened by its decoded name would show the wrong one.
    QVERIFY(nativenames::writeNative(native + "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.vld",
                                     changed));

    // Each byte that does not decode shows as an escape; the UTF-8 name as its text.
    const QStringList expected{
        QStringLiteral("1|bad\\xFF\\xFEname.vld|") + kInvalid, QStringLiteral("2|ok.vld|") + kValid,
        QStringLiteral("3|\\xD1\\xEA\\xEB\\xE0\\xE4.vld|") + kValid,
        QStringLiteral("4|") + QString(5, QChar::ReplacementCharacter) + QStringLiteral(".vld|") + kInvalid};
    CheckFileForm form;
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder);
    form.on_check_folder_clicked();
    // A backslash (0x5C) comes before "b" (0x62), yet the escaped name is in row 3, so the order
    // does not follow the text shown.
    QCOMPARE(rowsOf(form.table()), expected);
}

// Names that differ only in bytes that do not decode, and one that holds the text of such an
// escape: three rows that differ, each with its own file's verdict.
void TestSignCheckForm::undecodableNamesDiffer()
{
    const QString folder = m_dir->filePath(QStringLiteral("check"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray good = m_files.first().file;
    QByteArray changed = good;
    changed[7] = char(changed.at(7) ^ 0x01);
    const QByteArray native = QFile::encodeName(folder) + '/';
    QVERIFY(nativenames::writeNative(native + "same\xFF.vld", good));
    QVERIFY(nativenames::writeNative(native + "same\xFE.vld", changed));
    // The name here holds a real backslash followed by "xFE". It has the opposite verdict of the
    // file before it, so mixing up the two would be noticed.
    QVERIFY(nativenames::writeNative(native + "same\\xFE.vld", good));
    CheckFileForm form;
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder);
    form.on_check_folder_clicked();
    // A real backslash is shown doubled, which keeps it apart from an escape: same\\xFE.vld is the
    // literal name, same\xFE.vld the undecodable byte. FE is listed before FF although FF was
    // written first.
    QCOMPARE(rowsOf(form.table()), (QStringList{QStringLiteral("1|same\\\\xFE.vld|") + kValid,
                                                QStringLiteral("2|same\\xFE.vld|") + kInvalid,
                                                QStringLiteral("3|same\\xFF.vld|") + kValid}));
}

void TestSignCheckForm::unreadableFolder_data()
{
    readrefusal::unlistedFolderRows();
}

// A folder the check cannot list is reported, not shown as an empty folder.
void TestSignCheckForm::unreadableFolder()
{
    // The mode is the permission bits to give the folder, or a negative number to remove it; the
    // message has a %1 for the folder's path.
    QFETCH(int, mode);
    QFETCH(QString, message);
    const QString folder = m_dir->filePath(QStringLiteral("check"));
    put(QStringLiteral("check/a.vld"), m_files.first().file);
    // Removes the folder before the chooser returns it, as if it had vanished between choice and
    // check.
    if (mode < 0)
        QVERIFY(QDir(folder).removeRecursively());
    else
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
    CheckFileForm form;
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder);
    {
        // Permission bits do not hold back a process allowed to override them, such as root, so
        // the check runs under this guard. Without ok() the test would prove nothing.
        WithoutReadOverride asUser;
        QVERIFY(asUser.ok());
        form.on_check_folder_clicked();
    }
    // Restored before the first comparison, since a failing one returns at once and cleanup()
    // could then not list the folder to delete it.
    if (mode >= 0)
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    // The first entry is the folder chooser, the second the error message.
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(1).kind, QStringLiteral("message"));
    QCOMPARE(dialogs.asked.at(1).icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.at(1).text, message.arg(folder));
    QCOMPARE(form.table()->rowCount(), 0);
}

// A file the check may not read says so, in a folder and chosen alone, whatever its name.
void TestSignCheckForm::unreadableFiles()
{
    const QString folder = m_dir->filePath(QStringLiteral("check"));
    const QByteArray good = m_files.first().file;
    const QString locked = put(QStringLiteral("check/a.vld"), good);
    put(QStringLiteral("check/b.vld"), good);
    const QString other = put(QStringLiteral("check/c.dat"), good);
    // The mode needs no restoring: deleting a file depends on the rights of its folder, not on its
    // own.
    for (const QString &path : {locked, other})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    CheckFileForm form;
    ScriptedDialogs dialogs;
    // Both answers are queued up front and used in order, the folder first and then the single
    // file.
    dialogs.answerFile(folder);
    dialogs.answerFile(locked);
    // Stays in force to the end of the function, so it covers both checks.
    WithoutReadOverride asUser;
    QVERIFY(asUser.ok());
    form.on_check_folder_clicked();
    QCOMPARE(rowsOf(form.table()),
             (QStringList{QStringLiteral("1|a.vld|") + kRefused, QStringLiteral("2|b.vld|") + kValid,
                          QStringLiteral("3|c.dat|") + kRefused}));
    // The refusal is a third text in the verdict column, which has to widen for it as well.
    QCOMPARE(cutVerdict(form.table()), QString());
    form.on_check_file_clicked();
    QCOMPARE(rowsOf(form.table()), QStringList{QStringLiteral("1|a.vld|") + kRefused});
    // Only the two choosers came up: an unreadable file is reported in its row, not in a message
    // box.
    QCOMPARE(dialogs.asked.size(), 2);
}

void TestSignCheckForm::emptyFolder()
{
    // The folder holds nothing but a subfolder, and the valid file inside that must not be listed.
    put(QStringLiteral("nothing/sub/a.vld"), m_files.first().file);
    CheckFileForm form;
    form.addRow(QStringLiteral("x"), kInvalid);
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir->filePath(QStringLiteral("nothing")));
    form.on_check_folder_clicked();
    QCOMPARE(form.table()->rowCount(), 0);
    QCOMPARE(form.table()->columnCount(), 3);
    // Clearing the rows must leave the headers, which QTableWidget::clear() would remove as well.
    QCOMPARE(form.table()->horizontalHeaderItem(2)->text(), QStringLiteral("Подпись"));
}

void TestSignCheckForm::singleFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << QStringLiteral("valid") << true;
    QTest::newRow("valid, other extension") << QStringLiteral("other") << true;
    QTest::newRow("changed byte") << QStringLiteral("changed") << false;
    QTest::newRow("empty") << QStringLiteral("empty") << false;
    QTest::newRow("fifo") << QStringLiteral("fifo") << false;
    // Unlike in a folder check, where a FIFO or a dangling link gets no row, a path chosen alone
    // always gets one, here with the invalid verdict.
    QTest::newRow("dangling link") << QStringLiteral("dangling") << false;
}

// One row numbered 1 replaces the rows of an earlier check; a FIFO is not waited on.
void TestSignCheckForm::singleFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, valid);
    // Index 4 needs at least five files in the set; a different one from the first() that other
    // tests use.
    QByteArray bytes = m_files.at(4).file;
    QString path = m_dir->filePath(QStringLiteral("one/file.vld"));
    QDir().mkpath(m_dir->filePath(QStringLiteral("one")));
    if (kind == QLatin1String("other")) {
        path = m_dir->filePath(QStringLiteral("one/file.bin"));
    } else if (kind == QLatin1String("changed")) {
        // Flips the top bit of the very last byte, where folderVerdicts() changes one near the
        // start, so the end of the file is shown to count too.
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x80);
    } else if (kind == QLatin1String("empty")) {
        bytes.clear();
    }
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test.
    if (kind == QLatin1String("fifo"))
        QVERIFY(datafiles::makeFifo(path));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")), path));
    else
        QVERIFY(writeBytes(path, bytes));
    // Two files, so that the single row expected later can only come from replacing the earlier
    // rows.
    put(QStringLiteral("many/a.vld"), m_files.first().file);
    put(QStringLiteral("many/b.vld"), m_files.first().file);

    CheckFileForm form;
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir->filePath(QStringLiteral("many")));
    form.on_check_folder_clicked();
    QCOMPARE(form.table()->rowCount(), 2);
    dialogs.answerFile(path);
    form.on_check_file_clicked();
    QCOMPARE(dialogs.asked.at(1).kind, QStringLiteral("open"));
    QCOMPARE(dialogs.asked.at(1).title, QStringLiteral("Открыть файл"));
    // The chooser starts in the folder of the previous check.
    QCOMPARE(dialogs.asked.at(1).text, m_dir->filePath(QStringLiteral("many")));
    QCOMPARE(dialogs.asked.at(1).filter, QStringLiteral("Бинарный (*.vld);;Все файлы (*.*)"));
    QCOMPARE(rowsOf(form.table()),
             QStringList{QStringLiteral("1|%1|%2").arg(QFileInfo(path).fileName(), valid ? kValid : kInvalid)});
    // The remembered folder becomes that of the chosen file, whether its verdict was good or bad.
    QCOMPARE(Settings::instance().checkDir, m_dir->filePath(QStringLiteral("one")));
}

void TestSignCheckForm::cancelKeepsRows()
{
    put(QStringLiteral("many/a.vld"), m_files.first().file);
    CheckFileForm form;
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir->filePath(QStringLiteral("many")));
    form.on_check_folder_clicked();
    const QStringList rows = rowsOf(form.table());
    QCOMPARE(rows, QStringList{QStringLiteral("1|a.vld|") + kValid});
    // Both choosers are cancelled in turn; neither may clear the table or change the remembered
    // folder.
    dialogs.answerFile(QString());
    form.on_check_folder_clicked();
    dialogs.answerFile(QString());
    form.on_check_file_clicked();
    QCOMPARE(rowsOf(form.table()), rows);
    QCOMPARE(Settings::instance().checkDir, m_dir->filePath(QStringLiteral("many")));
}

void TestSignCheckForm::buttonsBound()
{
    CheckFileForm form;
    ScriptedDialogs dialogs;
    dialogs.answerFile(QString());
    dialogs.answerFile(QString());
    // The other tests call the slots directly, so only this one shows that the buttons are
    // connected to them.
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("check_file")), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("check_folder")), Qt::LeftButton);
    // Exactly two: a button connected twice would raise its chooser twice.
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("open"));
    QCOMPARE(dialogs.asked.at(1).kind, QStringLiteral("directory"));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("check_file"))->text(), QStringLiteral("Проверить файл"));
    QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("check_folder"))->text(),
             QStringLiteral("Проверить файлы в папке"));
}

// The form needs a QApplication, which this main creates in a widgets build before the tests run.
QTEST_MAIN(TestSignCheckForm)
#include "tst_signcheckform.moc"
