// The batch conversion: a folder of data files of every family among damaged data files and
// other files, each report checked by a real PDF parser and each table read back to the
// logged samples; replace, skip and abort at either step; a data file is never replaced; the
// output folder (made when missing, reported once when it cannot be), the target names, the
// stored record.

#include "processing/processingfileform.h"

#include "tests/processing/readrefusal.h"
#include "tests/support/datafiles.h"
#include "tests/support/nativenames.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/pdffiles.h"
#include "tests/support/publishseam.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowgrab.h"

#include "foundation/settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using datafiles::Logged;

namespace {

const QString kUnknown = QStringLiteral("Файл не распознан.");
const QString kRefused = QStringLiteral("Нет прав на чтение файла.");

// Every row as "source|result".
QStringList rowsOf(const QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        rows << (t->item(r, 0) ? t->item(r, 0)->text() : QStringLiteral("<none>")) + QLatin1Char('|')
                    + (t->item(r, 1) ? t->item(r, 1)->text() : QStringLiteral("<none>"));
    }
    return rows;
}

bool isCsv(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    return lines.size() > 1 && QString::fromUtf8(lines.at(1)) == QStringLiteral("// Информация о файле \\\\");
}

int countKind(const ScriptedDialogs &dialogs, const QString &kind)
{
    return int(std::count_if(dialogs.asked.begin(), dialogs.asked.end(),
                             [&](const ScriptedDialogs::Call &c) { return c.kind == kind; }));
}

} // namespace

class TestBatchForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void folderOfEveryFamily();
    void answers_data();
    void answers();
    void dataFileNeverReplaced();
    void becameDataFileDuringQuestion();
    void targetNames_data();
    void targetNames();
    void namesInAnotherEncoding_data();
    void namesInAnotherEncoding();
    void targetsInAnotherEncodingReplaced();
    void replacedTargets_data();
    void replacedTargets();
    void undecodableNamesDiffer();
    void unreadableSourceFolder_data();
    void unreadableSourceFolder();
    void unreadableSourceFile_data();
    void unreadableSourceFile();
    void longNamesAndRefusedLinks_data();
    void longNamesAndRefusedLinks();
    void targetNamesTooLong_data();
    void targetNamesTooLong();
    void singleFileNotData_data();
    void singleFileNotData();
    void noFormat_data();
    void noFormat();
    void missingDefaultFolderMade();
    void defaultFolderCannotBeMade();
    void typedFolder_data();
    void typedFolder();
    void storedRecord();
    void rowsAppendUntilCleared();
    void folderNotSynced_data();
    void folderNotSynced();

private:
    QString put(const QString &name, const QByteArray &bytes);
    QByteArray fileOf(const QString &model) const;
    void setUi(ProcessingFileForm &form, bool pdf, bool csv, const QString &out);

    QVector<Logged> m_files;
    std::unique_ptr<nativenames::Utf8Names> m_utf8;
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<datafiles::SettingsScope> m_settings;
    QByteArray m_home;
};

void TestBatchForm::initTestCase()
{
    QString error;
    m_files = datafiles::readAll(&error);
    QVERIFY2(!m_files.isEmpty(), qPrintable(error));
    m_home = qgetenv("HOME");
    m_utf8 = std::make_unique<nativenames::Utf8Names>();
}

void TestBatchForm::init()
{
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("caseXXXXXX")));
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<datafiles::SettingsScope>(m_dir->filePath(QStringLiteral("settings")));
    // A home of each case's own, for the default output folder.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("home"))));
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
}

void TestBatchForm::cleanup()
{
    qputenv("HOME", m_home);
    m_settings.reset();
    // Names in another encoding are beyond QTemporaryDir's removal.
    nativenames::removeTree(m_dir->path());
    m_dir.reset();
}

QString TestBatchForm::put(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeBytes(path, bytes) ? path : QString();
}

QByteArray TestBatchForm::fileOf(const QString &model) const
{
    for (const Logged &l : m_files) {
        if (l.model == model)
            return l.file;
    }
    return QByteArray();
}

void TestBatchForm::setUi(ProcessingFileForm &form, bool pdf, bool csv, const QString &out)
{
    form.findChild<QCheckBox *>(QStringLiteral("cb_pdfFlag"))->setChecked(pdf);
    form.findChild<QCheckBox *>(QStringLiteral("cb_csvFlag"))->setChecked(csv);
    form.findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->setText(out);
}

void TestBatchForm::construction()
{
    ProcessingFileForm form;
    const QTableWidget *t = form.table();
    QCOMPARE(t->columnCount(), 2);
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Файл"));
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("Преобразован в"));
    QCOMPARE(t->columnWidth(0), 500);
    QCOMPARE(t->columnWidth(1), 300);
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QCOMPARE(form.defaultOutputFolder(), home + QStringLiteral("/VLStation/Autosave"));
    // A fresh record: PDF only, into the default folder, which is not made yet.
    QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cb_pdfFlag"))->isChecked());
    QVERIFY(!form.findChild<QCheckBox *>(QStringLiteral("cb_csvFlag"))->isChecked());
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->text(), form.defaultOutputFolder());
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/VLStation")));
    saveWindowGrab(&form, QStringLiteral("fresh"));
}

// The rows exactly; every report sound with the pages the snapshot plans, every table the
// logged samples; nothing else written, no scrap left.
void TestBatchForm::folderOfEveryFamily()
{
    const QString src = m_dir->filePath(QStringLiteral("src"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    for (const Logged &l : m_files)
        put(QStringLiteral("src/") + l.model + QStringLiteral(".vld"), l.file);
    QByteArray damaged = m_files.first().file;
    damaged[100] = char(damaged.at(100) ^ 0x04);
    put(QStringLiteral("src/broken.vld"), damaged);
    put(QStringLiteral("src/BROKEN2.VLD"), QByteArray());
    put(QStringLiteral("src/readme.txt"), QByteArray("text\n"));
    put(QStringLiteral("src/sub/inner.vld"), m_files.first().file);
    put(QStringLiteral("src/.hidden.vld"), m_files.first().file);
    QVERIFY(datafiles::makeFifo(src + QStringLiteral("/pipe.vld")));

    ProcessingFileForm form;
    form.show();
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("directory"));
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Выбор папки"));
    QCOMPARE(dialogs.asked.at(0).options, QFileDialog::Options(QFileDialog::DontResolveSymlinks));

    QStringList models;
    for (const Logged &l : m_files)
        models << l.model;
    models.sort(Qt::CaseInsensitive);
    QStringList expected{QStringLiteral("broken.vld|") + kUnknown, QStringLiteral("BROKEN2.VLD|") + kUnknown};
    QStringList written;
    for (const QString &m : models) {
        expected << m + QStringLiteral(".vld|PDF CSV");
        written << m + QStringLiteral(".csv") << m + QStringLiteral(".pdf");
    }
    // The FIFO is no regular file: not listed, so no row, and never waited on.
    QCOMPARE(rowsOf(form.table()), expected);
    written.sort();
    QCOMPARE(folderEntries(out), written);
    saveWindowGrab(&form, QStringLiteral("folder"));

    for (const Logged &l : m_files) {
        const QString pdf = out + QLatin1Char('/') + l.model + QStringLiteral(".pdf");
        QCOMPARE(pdffiles::qpdfCheck(pdf), QString());
        QCOMPARE(pdffiles::pdfinfoPages(pdf), l.reportPages);
        const QByteArray csv = fileBytes(out + QLatin1Char('/') + l.model + QStringLiteral(".csv"));
        QVERIFY(isCsv(csv));
        QVERIFY(!l.charts.isEmpty());
        const QString diff = datafiles::compareSeries(csv, l.charts, 0.0051);
        QVERIFY2(diff.isEmpty(), qPrintable(l.model + QStringLiteral(": ") + diff));
    }
    QCOMPARE(Settings::instance().processingSettings.lastSourceDir, src);
    QCOMPARE(Settings::instance().processingSettings.outPath, out);
}

void TestBatchForm::answers_data()
{
    QTest::addColumn<QStringList>("taken");   // names in the output folder before the run
    QTest::addColumn<QStringList>("buttons"); // the answers, in order
    QTest::addColumn<QStringList>("questioned");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("reports"); // names that hold a new report or table after

    const QStringList both{QStringLiteral("a.pdf"), QStringLiteral("a.csv")};
    QTest::newRow("skip the report, replace the table")
        << both << QStringList{QStringLiteral("Пропустить"), QStringLiteral("Заменить")}
        << QStringList{QStringLiteral("a.pdf"), QStringLiteral("a.csv")}
        << QStringList{QStringLiteral("a.vld|PDF(пропуск) CSV(замена)"), QStringLiteral("b.vld|PDF CSV")}
        << QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv"), QStringLiteral("b.pdf")};
    QTest::newRow("replace the report, skip the table")
        << both << QStringList{QStringLiteral("Заменить"), QStringLiteral("Пропустить")}
        << QStringList{QStringLiteral("a.pdf"), QStringLiteral("a.csv")}
        << QStringList{QStringLiteral("a.vld|PDF(замена) CSV(пропуск)"), QStringLiteral("b.vld|PDF CSV")}
        << QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.csv"), QStringLiteral("b.pdf")};
    QTest::newRow("abort at the report")
        << both << QStringList{QStringLiteral("Прервать")} << QStringList{QStringLiteral("a.pdf")}
        << QStringList{QStringLiteral("a.vld|PDF(прервано)")} << QStringList();
    QTest::newRow("abort at the table")
        << both << QStringList{QStringLiteral("Заменить"), QStringLiteral("Прервать")}
        << QStringList{QStringLiteral("a.pdf"), QStringLiteral("a.csv")}
        << QStringList{QStringLiteral("a.vld|PDF(замена) CSV(прервано)")} << QStringList{QStringLiteral("a.pdf")};
    QTest::newRow("abort at the second file's table")
        << QStringList{QStringLiteral("b.csv")} << QStringList{QStringLiteral("Прервать")}
        << QStringList{QStringLiteral("b.csv")}
        << QStringList{QStringLiteral("a.vld|PDF CSV"), QStringLiteral("b.vld|PDF CSV(прервано)")}
        << QStringList{QStringLiteral("a.csv"), QStringLiteral("a.pdf"), QStringLiteral("b.pdf")};
    QTest::newRow("skip both")
        << both << QStringList{QStringLiteral("Пропустить"), QStringLiteral("Пропустить")}
        << QStringList{QStringLiteral("a.pdf"), QStringLiteral("a.csv")}
        << QStringList{QStringLiteral("a.vld|PDF(пропуск) CSV(пропуск)"), QStringLiteral("b.vld|PDF CSV")}
        << QStringList{QStringLiteral("b.csv"), QStringLiteral("b.pdf")};
    QTest::newRow("a folder in the way, replaced")
        << QStringList{QStringLiteral("a.pdf/")} << QStringList{QStringLiteral("Заменить")}
        << QStringList{QStringLiteral("a.pdf")}
        << QStringList{QStringLiteral("a.vld|PDF(ошибка) CSV"), QStringLiteral("b.vld|PDF CSV")}
        << QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv"), QStringLiteral("b.pdf")};
}

// The three-button question for every taken target, and what each answer does.
void TestBatchForm::answers()
{
    QFETCH(QStringList, taken);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, questioned);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, reports);

    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1921G")));
    put(QStringLiteral("src/b.vld"), fileOf(QStringLiteral("DS1922L")));
    const QByteArray earlier("an earlier file\n");
    for (const QString &name : taken) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(out + QLatin1Char('/') + name));
        else
            put(QStringLiteral("out/") + name, earlier);
    }

    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir->filePath(QStringLiteral("src")));
    for (const QString &b : buttons)
        dialogs.answer(b);
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.unanswered, 0);
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QStringList asked;
    for (const ScriptedDialogs::Call &c : dialogs.asked) {
        if (c.kind != QLatin1String("question"))
            continue;
        QCOMPARE(c.title, QStringLiteral("Действие"));
        QCOMPARE(c.buttons, (QStringList{QStringLiteral("Заменить"), QStringLiteral("Пропустить"), QStringLiteral("Прервать")}));
        QCOMPARE(c.defaultButton, 0);
        QCOMPARE(c.escapeButton, -1);
        asked << c.text;
    }
    QStringList want;
    for (const QString &q : questioned)
        want << QStringLiteral("Файл %1 уже существует!").arg(q);
    QCOMPARE(asked, want);
    QCOMPARE(rowsOf(form.table()), rows);

    for (const QString &name : {QStringLiteral("a.pdf"), QStringLiteral("a.csv"), QStringLiteral("b.pdf"), QStringLiteral("b.csv")}) {
        const QString path = out + QLatin1Char('/') + name;
        const QByteArray bytes = fileBytes(path);
        if (reports.contains(name)) {
            if (name.endsWith(QStringLiteral(".pdf")))
                QCOMPARE(pdffiles::qpdfCheck(path), QString());
            else
                QVERIFY(isCsv(bytes));
        } else if (taken.contains(name)) {
            QCOMPARE(bytes, earlier);
        } else if (!taken.contains(name + QLatin1Char('/'))) {
            QVERIFY2(!QFileInfo::exists(path), qPrintable(name));
        }
    }
    // No scrap of a write is left beside the targets.
    for (const QString &name : folderEntries(out))
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
}

// Output folder equal to the source folder, holding a data file named x.pdf (and one named
// y.csv): listed as sources, and never overwritten, without a question.
void TestBatchForm::dataFileNeverReplaced()
{
    const QString folder = m_dir->filePath(QStringLiteral("both"));
    const QByteArray x = fileOf(QStringLiteral("DS1921G"));
    const QByteArray y = fileOf(QStringLiteral("DS1923"));
    put(QStringLiteral("both/x.pdf"), x);
    put(QStringLiteral("both/y.csv"), y);
    put(QStringLiteral("both/y.vld"), y);

    ProcessingFileForm form;
    setUi(form, true, true, folder);
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder);
    // y.pdf, written from y.csv in this run, is no data file: that one is asked about.
    dialogs.answer(QStringLiteral("Пропустить"));
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QCOMPARE(countKind(dialogs, QStringLiteral("question")), 1);
    QCOMPARE(dialogs.asked.at(1).text, QStringLiteral("Файл y.pdf уже существует!"));
    QCOMPARE(rowsOf(form.table()), (QStringList{QStringLiteral("x.pdf|PDF(пропуск) CSV"), QStringLiteral("y.csv|PDF CSV(пропуск)"),
                                                QStringLiteral("y.vld|PDF(пропуск) CSV(пропуск)")}));
    QCOMPARE(fileBytes(folder + QStringLiteral("/x.pdf")), x);
    QCOMPARE(fileBytes(folder + QStringLiteral("/y.csv")), y);
    QCOMPARE(fileBytes(folder + QStringLiteral("/y.vld")), y);
    QVERIFY(isCsv(fileBytes(folder + QStringLiteral("/x.csv"))));
    QCOMPARE(pdffiles::qpdfCheck(folder + QStringLiteral("/y.pdf")), QString());
    QCOMPARE(folderEntries(folder), (QStringList{QStringLiteral("x.csv"), QStringLiteral("x.pdf"), QStringLiteral("y.csv"),
                                                 QStringLiteral("y.pdf"), QStringLiteral("y.vld")}));

    // A second run lists the reports too, but they are no data files: no rows for them.
    const int before = form.table()->rowCount();
    dialogs.answerFile(folder);
    for (int i = 0; i < 3; ++i)
        dialogs.answer(QStringLiteral("Пропустить"));
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QCOMPARE(form.table()->rowCount() - before, 3);
    QCOMPARE(fileBytes(folder + QStringLiteral("/x.pdf")), x);
}

// A target that turns into a data file while the question is open is still not replaced.
void TestBatchForm::becameDataFileDuringQuestion()
{
    const QString out = m_dir->filePath(QStringLiteral("out"));
    const QString src = put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1921G")));
    put(QStringLiteral("out/a.pdf"), QByteArray("an earlier report\n"));
    const QByteArray data = fileOf(QStringLiteral("DS1925L"));
    ProcessingFileForm form;
    setUi(form, true, false, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    dialogs.answer(QStringLiteral("Заменить"));
    dialogs.during(QStringLiteral("Файл a.pdf уже существует!"),
                   [&] { QVERIFY(writeBytes(out + QStringLiteral("/a.pdf"), data)); });
    form.on_bt_procFile_clicked();
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QCOMPARE(rowsOf(form.table()), QStringList{QStringLiteral("a.vld|PDF(пропуск)")});
    QCOMPARE(fileBytes(out + QStringLiteral("/a.pdf")), data);
}

void TestBatchForm::targetNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("x.y.vld") << QStringLiteral("x.y.vld") << QStringList{QStringLiteral("x.y.csv"), QStringLiteral("x.y.pdf")};
    QTest::newRow("no dot") << QStringLiteral("plain") << QStringList{QStringLiteral("plain.csv"), QStringLiteral("plain.pdf")};
    QTest::newRow("capital ending") << QStringLiteral("Z.VLD") << QStringList{QStringLiteral("Z.csv"), QStringLiteral("Z.pdf")};
    QTest::newRow("dot first") << QStringLiteral(".vld") << QStringList{QStringLiteral(".csv"), QStringLiteral(".pdf")};
    QTest::newRow("Cyrillic and spaces") << QStringLiteral("склад 7.vld")
                                         << QStringList{QStringLiteral("склад 7.csv"), QStringLiteral("склад 7.pdf")};
}

// The source's name up to its last dot, in the output folder and nowhere else.
void TestBatchForm::targetNames()
{
    QFETCH(QString, source);
    QFETCH(QStringList, written);
    const QString path = put(QStringLiteral("src/") + source, fileOf(QStringLiteral("DS1922T")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(path);
    form.on_bt_procFile_clicked();
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("open"));
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Открыть файл"));
    QCOMPARE(dialogs.asked.at(0).filter, QStringLiteral("Бинарный (*.vld);;Все файлы (*.*)"));
    QCOMPARE(rowsOf(form.table()), QStringList{source + QStringLiteral("|PDF CSV")});
    QCOMPARE(folderEntries(out), written);
    QCOMPARE(folderEntries(m_dir->filePath(QStringLiteral("src"))), QStringList{source});
    QCOMPARE(Settings::instance().processingSettings.lastSourceDir, m_dir->filePath(QStringLiteral("src")));
}

namespace {

// Names as the system holds them: Windows-1251 Cyrillic "Склад.vld", bytes that are no UTF-8
// at all, and the UTF-8 name that the first one reads as text.
const QByteArray kCp1251("\xD1\xEA\xEB\xE0\xE4.vld");
const QByteArray kNoUtf8("bad\xFF\xFEname.vld");
const QByteArray kAsText("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.vld");
// The rows show each byte that does not decode as an escape.
const QString kShownCp1251 = QStringLiteral("\\xD1\\xEA\\xEB\\xE0\\xE4.vld");
const QString kShownNoUtf8 = QStringLiteral("bad\\xFF\\xFEname.vld");
const QString kShownAsText = QString(5, QChar::ReplacementCharacter) + QStringLiteral(".vld");

QByteArray withSuffix(const QByteArray &name, const char *suffix)
{
    return name.left(name.lastIndexOf('.') + 1) + suffix;
}

} // namespace

void TestBatchForm::namesInAnotherEncoding_data()
{
    QTest::addColumn<QByteArrayList>("names"); // beside ok.vld (a DS1921G file)
    QTest::addColumn<QStringList>("models");   // each name's content: a model's file, or "damaged"
    QTest::addColumn<QStringList>("rows");

    const QString both = QStringLiteral("|PDF CSV");
    QTest::newRow("Windows-1251 Cyrillic") << QByteArrayList{kCp1251} << QStringList{QStringLiteral("DS1922L")}
                                           << QStringList{QStringLiteral("ok.vld") + both, kShownCp1251 + both};
    QTest::newRow("bytes that are no UTF-8") << QByteArrayList{kNoUtf8} << QStringList{QStringLiteral("DS1923")}
                                             << QStringList{kShownNoUtf8 + both, QStringLiteral("ok.vld") + both};
    QTest::newRow("both") << QByteArrayList{kCp1251, kNoUtf8}
                          << QStringList{QStringLiteral("DS1922L"), QStringLiteral("DS1923")}
                          << QStringList{kShownNoUtf8 + both, QStringLiteral("ok.vld") + both,
                                         kShownCp1251 + both};
    QTest::newRow("damaged") << QByteArrayList{kCp1251, kNoUtf8}
                             << QStringList{QStringLiteral("damaged"), QStringLiteral("damaged")}
                             << QStringList{kShownNoUtf8 + QStringLiteral("|") + kUnknown,
                                            QStringLiteral("ok.vld") + both,
                                            kShownCp1251 + QStringLiteral("|") + kUnknown};
    // The file its name reads as stands beside it: each is converted from its own bytes.
    QTest::newRow("beside the name it reads as")
        << QByteArrayList{kCp1251, kAsText} << QStringList{QStringLiteral("DS1922L"), QStringLiteral("DS1925L")}
        << QStringList{QStringLiteral("ok.vld") + both, kShownCp1251 + both, kShownAsText + both};
}

// A file of the folder whose name is not text in the locale's encoding is read by the bytes
// of its name, and its targets are named from them; a damaged one gets its row.
void TestBatchForm::namesInAnotherEncoding()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QStringList, models);
    QFETCH(QStringList, rows);

    const QString src = m_dir->filePath(QStringLiteral("src"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    put(QStringLiteral("src/ok.vld"), fileOf(QStringLiteral("DS1921G")));
    QByteArray damaged = fileOf(QStringLiteral("DS1921G"));
    damaged[100] = char(damaged.at(100) ^ 0x04);
    QMap<QByteArray, QString> converted{{QByteArray("ok"), QStringLiteral("DS1921G")}};
    for (int i = 0; i < names.size(); ++i) {
        const bool sound = models.at(i) != QLatin1String("damaged");
        QVERIFY(nativenames::writeNative(QFile::encodeName(src) + '/' + names.at(i),
                                         sound ? fileOf(models.at(i)) : damaged));
        if (sound)
            converted.insert(names.at(i).left(names.at(i).lastIndexOf('.')), models.at(i));
    }

    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(rowsOf(form.table()), rows);

    QByteArrayList written;
    for (auto it = converted.cbegin(); it != converted.cend(); ++it)
        written << it.key() + ".csv" << it.key() + ".pdf";
    std::sort(written.begin(), written.end());
    QCOMPARE(nativenames::nativeEntries(out), written);
    for (auto it = converted.cbegin(); it != converted.cend(); ++it) {
        const QByteArray base = QFile::encodeName(out) + '/' + it.key();
        const QByteArray csv = nativenames::nativeBytes(base + ".csv");
        QVERIFY(isCsv(csv));
        QVector<ChartData> charts;
        for (const Logged &l : m_files) {
            if (l.model == it.value())
                charts = l.charts;
        }
        const QString diff = datafiles::compareSeries(csv, charts, 0.0051);
        QVERIFY2(diff.isEmpty(), qPrintable(it.value() + QStringLiteral(": ") + diff));
        // The report checked under a name the checker can be given.
        const QString pdf = m_dir->filePath(QStringLiteral("report.pdf"));
        QVERIFY(writeBytes(pdf, nativenames::nativeBytes(base + ".pdf")));
        QCOMPARE(pdffiles::qpdfCheck(pdf), QString());
    }
}

// Targets named in another encoding are asked about by the name they show, replaced when the
// user says so and kept when not; nothing of the write is left beside them.
void TestBatchForm::targetsInAnotherEncodingReplaced()
{
    const QString src = m_dir->filePath(QStringLiteral("src"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(nativenames::writeNative(QFile::encodeName(src) + '/' + kCp1251, fileOf(QStringLiteral("DS1922L"))));
    const QByteArray pdf = QFile::encodeName(out) + '/' + withSuffix(kCp1251, "pdf");
    const QByteArray csv = QFile::encodeName(out) + '/' + withSuffix(kCp1251, "csv");
    const QByteArray earlier("an earlier file\n");
    QVERIFY(nativenames::writeNative(pdf, earlier));
    QVERIFY(nativenames::writeNative(csv, earlier));
    QVERIFY(::chmod(pdf.constData(), 0600) == 0);

    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    dialogs.answer(QStringLiteral("Заменить"));
    dialogs.answer(QStringLiteral("Пропустить"));
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.pendingAnswers(), 0);
    const QString shown = QStringLiteral("\\xD1\\xEA\\xEB\\xE0\\xE4");
    QCOMPARE(dialogs.asked.size(), 3);
    QCOMPARE(dialogs.asked.at(1).text, QStringLiteral("Файл %1.pdf уже существует!").arg(shown));
    QCOMPARE(dialogs.asked.at(2).text, QStringLiteral("Файл %1.csv уже существует!").arg(shown));
    QCOMPARE(rowsOf(form.table()), QStringList{kShownCp1251 + QStringLiteral("|PDF(замена) CSV(пропуск)")});

    const QString copy = m_dir->filePath(QStringLiteral("report.pdf"));
    QVERIFY(writeBytes(copy, nativenames::nativeBytes(pdf)));
    QCOMPARE(pdffiles::qpdfCheck(copy), QString());
    struct stat info;
    QVERIFY(::stat(pdf.constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(nativenames::nativeBytes(csv), earlier);
    QCOMPARE(nativenames::nativeEntries(out),
             (QByteArrayList{withSuffix(kCp1251, "csv"), withSuffix(kCp1251, "pdf")}));
}

void TestBatchForm::replacedTargets_data()
{
    QTest::addColumn<QByteArray>("base"); // the source's name without its ending, as bytes
    QTest::addColumn<QString>("shown");   // the same as the rows and the question show it
    QTest::addColumn<QString>("kind");    // what stands at the report's name, for nonregularnames::make
    QTest::addColumn<bool>("replaced");
    const struct
    {
        const char *label;
        QByteArray base;
        QString shown;
    } names[] = {{"text", "report", QStringLiteral("report")},
                 {"Windows-1251", "\xD1\xEA\xEB\xE0\xE4", QStringLiteral("\\xD1\\xEA\\xEB\\xE0\\xE4")},
                 {"no UTF-8", "bad\xFF", QStringLiteral("bad\\xFF")}};
    for (const auto &n : names) {
        for (const nonregularnames::TargetKind &k : nonregularnames::targetKinds())
            QTest::addRow("%s, %s", n.label, qPrintable(k.kind)) << n.base << n.shown << k.kind << k.replaceable;
    }
}

// "Заменить" writes over a regular file the program may write (a link to one stays a link,
// and the file it names gets the report), whatever the encoding of the target's name; any
// other target is left as it was, also outside the output folder, and its row says so.
void TestBatchForm::replacedTargets()
{
    QFETCH(QByteArray, base);
    QFETCH(QString, shown);
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    const QString src = m_dir->filePath(QStringLiteral("src"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(
        nativenames::writeNative(QFile::encodeName(src) + '/' + base + ".vld", fileOf(QStringLiteral("DS1921G"))));
    const QByteArray target = QFile::encodeName(out) + '/' + base + ".pdf";
    NONREGULAR_MAKE_OR_SKIP(target, kind);
    const QString before = nonregularnames::describe(target);
    const QByteArrayList entries = nativenames::nativeEntries(out);
    const QString elsewhere = out + QStringLiteral("/elsewhere");
    const QByteArrayList far = nativenames::nativeEntries(elsewhere);

    ProcessingFileForm form;
    setUi(form, true, false, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    dialogs.answer(QStringLiteral("Заменить"));
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(1).text, QStringLiteral("Файл %1.pdf уже существует!").arg(shown));
    QCOMPARE(
        rowsOf(form.table()),
        QStringList{shown + (replaced ? QStringLiteral(".vld|PDF(замена)") : QStringLiteral(".vld|PDF(ошибка)"))});
    // Nothing of the write stays behind, in either folder.
    QCOMPARE(nativenames::nativeEntries(out), entries);
    QCOMPARE(nativenames::nativeEntries(elsewhere), far);
    if (!replaced) {
        QCOMPARE(nonregularnames::describe(target), before);
        return;
    }
    // The same entries of the same kinds and permissions; only the bytes are a new report.
    const QByteArray report = nativenames::nativeBytes(target);
    const QString own = QString::fromLatin1(QByteArray("target's own bytes").toHex());
    QCOMPARE(nonregularnames::describe(target), QString(before).replace(own, QString::fromLatin1(report.toHex())));
    const QString copy = m_dir->filePath(QStringLiteral("report-copy.pdf"));
    QVERIFY(writeBytes(copy, report));
    QCOMPARE(pdffiles::qpdfCheck(copy), QString());
}

// Names that differ only in bytes that do not decode, and a name that holds the text of such
// an escape: each row shows its own file, and each file gets its own report.
void TestBatchForm::undecodableNamesDiffer()
{
    const QString src = m_dir->filePath(QStringLiteral("src"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
    const QByteArray folder = QFile::encodeName(src) + '/';
    QVERIFY(nativenames::writeNative(folder + "same\xFF.vld", fileOf(QStringLiteral("DS1921G"))));
    QVERIFY(nativenames::writeNative(folder + "same\xFE.vld", fileOf(QStringLiteral("DS1922L"))));
    QVERIFY(nativenames::writeNative(folder + "same\\xFF.vld", fileOf(QStringLiteral("DS1923"))));
    ProcessingFileForm form;
    setUi(form, true, false, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    form.on_bt_procFolder_clicked();
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(rowsOf(form.table()),
             (QStringList{QStringLiteral("same\\\\xFF.vld|PDF"), QStringLiteral("same\\xFE.vld|PDF"),
                          QStringLiteral("same\\xFF.vld|PDF")}));
    QCOMPARE(nativenames::nativeEntries(out), (QByteArrayList{"same\\xFF.pdf", "same\xFE.pdf", "same\xFF.pdf"}));
}

void TestBatchForm::unreadableSourceFolder_data()
{
    readrefusal::unlistedFolderRows();
}

// A source folder the run cannot list is reported once; nothing is converted or written.
void TestBatchForm::unreadableSourceFolder()
{
    QFETCH(int, mode);
    QFETCH(QString, message);
    const QString src = m_dir->filePath(QStringLiteral("src"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1921G")));
    if (mode < 0)
        QVERIFY(QDir(src).removeRecursively());
    else
        QVERIFY(::chmod(QFile::encodeName(src).constData(), mode_t(mode)) == 0);
    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    {
        WithoutReadOverride asUser;
        QVERIFY(asUser.ok());
        form.on_bt_procFolder_clicked();
    }
    if (mode >= 0)
        QVERIFY(::chmod(QFile::encodeName(src).constData(), 0700) == 0);
    QCOMPARE(countKind(dialogs, QStringLiteral("message")), 1);
    QCOMPARE(dialogs.asked.last().icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.last().text, message.arg(src));
    QCOMPARE(form.table()->rowCount(), 0);
    QCOMPARE(folderEntries(out), QStringList());
}

void TestBatchForm::unreadableSourceFile_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("in a folder") << true;
    QTest::newRow("chosen alone") << false;
}

// A file the run may not read says so, under any name (it may be a data file); the others
// are converted.
void TestBatchForm::unreadableSourceFile()
{
    QFETCH(bool, folder);
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QByteArray data = fileOf(QStringLiteral("DS1921G"));
    const QString locked = put(QStringLiteral("src/a.vld"), data);
    put(QStringLiteral("src/b.vld"), data);
    const QString other = put(QStringLiteral("src/c.dat"), data);
    for (const QString &path : {locked, other})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    ProcessingFileForm form;
    setUi(form, true, false, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder ? m_dir->filePath(QStringLiteral("src")) : locked);
    {
        WithoutReadOverride asUser;
        QVERIFY(asUser.ok());
        if (folder)
            form.on_bt_procFolder_clicked();
        else
            form.on_bt_procFile_clicked();
    }
    QCOMPARE(dialogs.asked.size(), 1);
    if (folder) {
        QCOMPARE(rowsOf(form.table()),
                 (QStringList{QStringLiteral("a.vld|") + kRefused, QStringLiteral("b.vld|PDF"),
                              QStringLiteral("c.dat|") + kRefused}));
        QCOMPARE(folderEntries(out), QStringList{QStringLiteral("b.pdf")});
    } else {
        QCOMPARE(rowsOf(form.table()), QStringList{QStringLiteral("a.vld|") + kRefused});
        QCOMPARE(folderEntries(out), QStringList());
    }
}

void TestBatchForm::longNamesAndRefusedLinks_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("renameErrno");
    QTest::addColumn<int>("linkErrno");
    QTest::addColumn<QString>("taken"); // a target that is there before the run
    // 240 bytes of Cyrillic: the source and both targets are 244 bytes long, a valid name.
    const QString longBase(120, QChar(0x0434));
    QTest::newRow("244 bytes") << longBase << 0 << 0 << QString();
    QTest::newRow("244 bytes, no no-replace rename") << longBase << EINVAL << 0 << QString();
    QTest::newRow("244 bytes, neither rename nor link") << longBase << EINVAL << EPERM << QString();
    QTest::newRow("neither rename nor link, PDF taken")
        << QStringLiteral("x") << ENOSYS << EOPNOTSUPP << QStringLiteral("x.pdf");
}

// Long names and file systems without a no-replace rename or hard links: the targets are
// written whole, a taken one is asked about and kept, and no scratch file stays behind.
void TestBatchForm::longNamesAndRefusedLinks()
{
    QFETCH(QString, base);
    QFETCH(int, renameErrno);
    QFETCH(int, linkErrno);
    QFETCH(QString, taken);
    const QString source = base + QStringLiteral(".vld");
    QCOMPARE(QFile::encodeName(source).size(), taken.isEmpty() ? 244 : 5);
    const QString path = put(QStringLiteral("src/") + source, fileOf(QStringLiteral("DS1922L")));
    QVERIFY(!path.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QByteArray earlier("somebody else's report");
    if (!taken.isEmpty())
        QVERIFY(writeBytes(out + QLatin1Char('/') + taken, earlier));
    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(path);
    if (!taken.isEmpty())
        dialogs.answer(QStringLiteral("Пропустить"));
    {
        RefusedLinks refused(renameErrno, linkErrno);
        form.on_bt_procFile_clicked();
    }
    QCOMPARE(dialogs.unanswered, 0);
    QCOMPARE(rowsOf(form.table()),
             QStringList{source
                         + (taken.isEmpty() ? QStringLiteral("|PDF CSV") : QStringLiteral("|PDF(пропуск) CSV"))});
    QStringList written{base + QStringLiteral(".csv"), base + QStringLiteral(".pdf")};
    QCOMPARE(folderEntries(out), written);
    if (taken.isEmpty()) {
        QCOMPARE(pdffiles::qpdfCheck(out + QLatin1Char('/') + base + QStringLiteral(".pdf")), QString());
    } else {
        QCOMPARE(fileBytes(out + QLatin1Char('/') + taken), earlier);
    }
    const QByteArray csv = fileBytes(out + QLatin1Char('/') + base + QStringLiteral(".csv"));
    QVERIFY(isCsv(csv));
    for (const Logged &l : m_files) {
        if (l.model == QLatin1String("DS1922L"))
            QCOMPARE(datafiles::compareSeries(csv, l.charts, 0.0051), QString());
    }
}

void TestBatchForm::targetNamesTooLong_data()
{
    QTest::addColumn<int>("length"); // of the data file's name, which has no ending
    QTest::addColumn<bool>("folder");
    for (int length = 252; length <= 255; ++length) {
        QTest::addRow("%d bytes, chosen alone", length) << length << false;
        QTest::addRow("%d bytes, in a folder", length) << length << true;
    }
}

// A data file whose name is up to the longest a name may be gives targets longer than that:
// such a name is not taken, so nothing is asked, and the row says the name is too long.
void TestBatchForm::targetNamesTooLong()
{
    QFETCH(int, length);
    QFETCH(bool, folder);
    const QString name(length, QLatin1Char('n'));
    const QString path = put(QStringLiteral("src/") + name, fileOf(QStringLiteral("DS1921G")));
    QVERIFY(!path.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder ? m_dir->filePath(QStringLiteral("src")) : path);
    if (folder)
        form.on_bt_procFolder_clicked();
    else
        form.on_bt_procFile_clicked();
    QCOMPARE(dialogs.unanswered, 0);
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(rowsOf(form.table()),
             QStringList{name + QStringLiteral("|PDF(слишком длинное имя) CSV(слишком длинное имя)")});
    QCOMPARE(folderEntries(out), QStringList());
}

void TestBatchForm::singleFileNotData_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : {"text", "damaged", "fifo", "folder link"})
        QTest::newRow(k) << QString::fromLatin1(k);
}

// One chosen file that is no data file gets its row; a FIFO is not waited on.
void TestBatchForm::singleFileNotData()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath(QStringLiteral("src/x.dat"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("src"))));
    if (kind == QLatin1String("text")) {
        QVERIFY(writeBytes(path, QByteArray("text")));
    } else if (kind == QLatin1String("damaged")) {
        QVERIFY(writeBytes(path, fileOf(QStringLiteral("DS1925L")).left(4096)));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(datafiles::makeFifo(path));
    } else {
        QVERIFY(QFile::link(m_dir->path(), path));
    }
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(path);
    form.on_bt_procFile_clicked();
    QCOMPARE(rowsOf(form.table()), QStringList{QStringLiteral("x.dat|") + kUnknown});
    QCOMPARE(folderEntries(out), QStringList());
}

void TestBatchForm::noFormat_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("one file") << false;
    QTest::newRow("folder") << true;
}

// The dialog first, then the error; the record is stored all the same.
void TestBatchForm::noFormat()
{
    QFETCH(bool, folder);
    const QString src = put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1921Z")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    ProcessingFileForm form;
    setUi(form, false, false, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(folder ? QFileInfo(src).absolutePath() : src);
    if (folder)
        form.on_bt_procFolder_clicked();
    else
        form.on_bt_procFile_clicked();
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(1).icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.at(1).text, folder ? QStringLiteral("Ошибка: Не выбран целевой формат преобразования файлов.")
                                              : QStringLiteral("Ошибка: Не выбран целевой формат преобразования файла."));
    QCOMPARE(form.table()->rowCount(), 0);
    QCOMPARE(folderEntries(out), QStringList());
    QVERIFY(!Settings::instance().processingSettings.pdf);
    QCOMPARE(Settings::instance().processingSettings.outPath, out);
}

// The default folder is made when the first conversion needs it.
void TestBatchForm::missingDefaultFolderMade()
{
    const QString src = put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1922E")));
    ProcessingFileForm form;
    const QString folder = form.defaultOutputFolder();
    QVERIFY(!QFileInfo::exists(folder));
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    form.on_bt_procFile_clicked();
    QCOMPARE(dialogs.asked.size(), 1); // no question about the default folder
    QCOMPARE(rowsOf(form.table()), QStringList{QStringLiteral("a.vld|PDF")});
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("a.pdf")});
    QCOMPARE(pdffiles::qpdfCheck(folder + QStringLiteral("/a.pdf")), QString());
}

// A default folder that cannot be made is reported once, not as an error per file.
void TestBatchForm::defaultFolderCannotBeMade()
{
    for (const Logged &l : m_files)
        put(QStringLiteral("src/") + l.model + QStringLiteral(".vld"), l.file);
    put(QStringLiteral("home/VLStation"), QByteArray("a file where the folder should be\n"));
    ProcessingFileForm form;
    setUi(form, true, true, form.defaultOutputFolder());
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir->filePath(QStringLiteral("src")));
    form.on_bt_procFolder_clicked();
    QCOMPARE(countKind(dialogs, QStringLiteral("message")), 1);
    QCOMPARE(dialogs.asked.last().icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.last().text, QStringLiteral("Ошибка: Путь `%1` не доступен!").arg(form.defaultOutputFolder()));
    QCOMPARE(form.table()->rowCount(), 0);
}

void TestBatchForm::typedFolder_data()
{
    QTest::addColumn<bool>("blocked"); // a regular file stands where the folder should go
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("usedFolder"); // "typed", "default" or empty: nothing runs

    QTest::newRow("make it") << false << QStringList{QStringLiteral("Да")} << QStringLiteral("typed");
    QTest::newRow("do not make it") << false << QStringList{QStringLiteral("Нет")} << QString();
    QTest::newRow("cannot, back to the default") << true << QStringList{QStringLiteral("Да"), QStringLiteral("Да")}
                                                 << QStringLiteral("default");
    QTest::newRow("cannot, stop") << true << QStringList{QStringLiteral("Да"), QStringLiteral("Нет")} << QString();
}

// A typed folder that does not exist: asked to make it, and what follows each answer.
void TestBatchForm::typedFolder()
{
    QFETCH(bool, blocked);
    QFETCH(QStringList, buttons);
    QFETCH(QString, usedFolder);

    const QString src = put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1922F")));
    if (blocked)
        put(QStringLiteral("block"), QByteArray("x"));
    const QString typed = m_dir->filePath(blocked ? QStringLiteral("block/new/out") : QStringLiteral("new/out"));
    ProcessingFileForm form;
    setUi(form, true, false, typed);
    ScriptedDialogs dialogs;
    for (const QString &b : buttons)
        dialogs.answer(b);
    dialogs.answerFile(src);
    form.on_bt_procFile_clicked();
    QCOMPARE(dialogs.asked.at(0).text, QStringLiteral("Путь для формирования файлов `%1` не существует.\nСоздать?").arg(typed));
    if (blocked)
        QCOMPARE(dialogs.asked.at(1).text, QStringLiteral("Не удалось создать путь!\nВернуть путь по умолчанию?"));
    const QString field = form.findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->text();
    if (usedFolder.isEmpty()) {
        QCOMPARE(dialogs.pendingAnswers(), 1); // the file dialog was never shown
        QCOMPARE(form.table()->rowCount(), 0);
        QCOMPARE(Settings::instance().processingSettings.outPath, QString());
        return;
    }
    QCOMPARE(dialogs.pendingAnswers(), 0);
    const QString folder = usedFolder == QLatin1String("typed") ? typed : form.defaultOutputFolder();
    QCOMPARE(field, folder);
    QCOMPARE(rowsOf(form.table()), QStringList{QStringLiteral("a.vld|PDF")});
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("a.pdf")});
    QCOMPARE(Settings::instance().processingSettings.outPath, folder);
}

// The record reaches the settings file with a run, and a stored folder that went away is
// replaced by the default at the next start.
void TestBatchForm::storedRecord()
{
    const QString out = m_dir->filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(out));
    {
        ProcessingFileForm form;
        setUi(form, false, true, out);
        QCOMPARE(Settings::instance().processingSettings.outPath, QString()); // not before a run
        ScriptedDialogs dialogs;
        dialogs.answerFile(put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1921H"))));
        form.on_bt_procFile_clicked();
        QCOMPARE(rowsOf(form.table()), QStringList{QStringLiteral("a.vld|CSV")});
    }
    Settings::resetForTesting();
    const ProcessingFileSettings stored = Settings::instance().processingSettings;
    QVERIFY(!stored.pdf);
    QVERIFY(stored.csv);
    QCOMPARE(stored.outPath, out);
    QCOMPARE(stored.lastSourceDir, m_dir->filePath(QStringLiteral("src")));
    {
        ProcessingFileForm form;
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->text(), out);
        QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cb_csvFlag"))->isChecked());
        ScriptedDialogs dialogs;
        dialogs.answerFile(QString());
        form.on_bt_procFolder_clicked();
        QCOMPARE(dialogs.asked.at(0).text, m_dir->filePath(QStringLiteral("src")));
    }
    QVERIFY(QDir(out).removeRecursively());
    ProcessingFileForm form;
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->text(), form.defaultOutputFolder());
    QCOMPARE(Settings::instance().processingSettings.outPath, out);
}

void TestBatchForm::rowsAppendUntilCleared()
{
    const QString src = put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1921G")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    ProcessingFileForm form;
    form.show();
    setUi(form, true, false, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(src);
    form.on_bt_procFile_clicked();
    dialogs.answerFile(src);
    dialogs.answer(QStringLiteral("Заменить"));
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("bt_procFile")), Qt::LeftButton);
    QCOMPARE(rowsOf(form.table()), (QStringList{QStringLiteral("a.vld|PDF"), QStringLiteral("a.vld|PDF(замена)")}));
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("bt_clear")), Qt::LeftButton);
    QCOMPARE(form.table()->rowCount(), 0);
    QCOMPARE(form.table()->columnCount(), 2);
    QCOMPARE(form.table()->horizontalHeaderItem(1)->text(), QStringLiteral("Преобразован в"));
}

void TestBatchForm::folderNotSynced_data()
{
    QTest::addColumn<QString>("way"); // "new names", "replaced" (both taken, "Заменить"), "drop box"
    QTest::addColumn<QString>("row");
    const QString notSynced = QStringLiteral("(папка не записана)");
    QTest::newRow("new names") << "new names" << QStringLiteral("a.vld|PDF%1 CSV%1").arg(notSynced);
    QTest::newRow("replaced") << "replaced" << QStringLiteral("a.vld|PDF%1 CSV%1").arg(notSynced);
    // A folder that may be written but not read is synced through the new file.
    QTest::newRow("drop box") << "drop box" << QStringLiteral("a.vld|PDF CSV");
}

// A report or table in place whose folder could not be synced to the disk: its row says that
// it is saved but its folder did not reach the disk, not that it failed; the file is in place.
void TestBatchForm::folderNotSynced()
{
    QFETCH(QString, way);
    QFETCH(QString, row);
    const bool replacing = way == QLatin1String("replaced");
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    put(QStringLiteral("src/a.vld"), fileOf(QStringLiteral("DS1922L")));
    if (replacing) {
        put(QStringLiteral("out/a.pdf"), "an earlier report\n");
        put(QStringLiteral("out/a.csv"), "an earlier table\n");
    }
    ProcessingFileForm form;
    setUi(form, true, true, out);
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir->filePath(QStringLiteral("src")));
    if (replacing) {
        dialogs.answer(QStringLiteral("Заменить"));
        dialogs.answer(QStringLiteral("Заменить"));
    }
    {
        std::unique_ptr<FolderSyncs> syncs;
        std::unique_ptr<DropBox> box;
        if (way == QLatin1String("drop box")) {
            box = std::make_unique<DropBox>(out);
            QVERIFY(box->ok());
        } else {
            syncs = std::make_unique<FolderSyncs>(QFile::encodeName(out + QStringLiteral("/a.pdf")), EIO);
        }
        form.on_bt_procFolder_clicked();
    }
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QCOMPARE(rowsOf(form.table()), QStringList{row});
    // The short mark is told in full on the cell's tip, below the whole result, which the
    // column may cut short; a row saved whole has no tip.
    const QString tip = form.table()->item(0, 1)->toolTip();
    if (way == QLatin1String("drop box")) {
        QCOMPARE(tip, QString());
    } else {
        QCOMPARE(tip, row.section(QLatin1Char('|'), 1)
                          + QStringLiteral("\nФайл сохранён, но его папку не удалось записать на диск: сбой "
                                           "питания может отменить сохранение."));
    }
    form.show();
    saveWindowGrab(&form, QStringLiteral("folder-not-synced-") + QTest::currentDataTag());
    QCOMPARE(folderEntries(out), (QStringList{QStringLiteral("a.csv"), QStringLiteral("a.pdf")}));
    QCOMPARE(pdffiles::qpdfCheck(out + QStringLiteral("/a.pdf")), QString());
    QVERIFY(isCsv(fileBytes(out + QStringLiteral("/a.csv"))));
}

QTEST_MAIN(TestBatchForm)
#include "tst_batchform.moc"
