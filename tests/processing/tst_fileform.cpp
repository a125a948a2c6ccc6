// The file form: its page codes and which view holds the snapshot, opening data files of
// every family and files that are none (the open file stays), export by the name's ending and
// the chosen filter, a failed export that keeps the earlier file, and the remembered folders.

#include "processing/fileform.h"

#include "tests/processing/readrefusal.h"
#include "tests/support/datafiles.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/pdffiles.h"
#include "tests/support/readchecks.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowgrab.h"

#include "documents/tabletdevice_data.h"
#include "foundation/settings.h"
#include "processing/checkfileform.h"
#include "processing/processingfileform.h"
#include "workspace/curveform.h"
#include "workspace/histogramform.h"
#include "workspace/stateform.h"
#include "workspace/tableform.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

using datafiles::Logged;

namespace {

// The exact filter text that openButtonOpens expects the open dialog to be given; a changed word
// or order in the form's own string fails that test.
const QString kOpenFilter = QStringLiteral("Бинарный (*.vld);;Все файлы (*.*)");
// Serves twice with kCsvFilter: as the filter a scripted user picks in the save dialog, and,
// joined by ";;" with Pdf first, as the whole filter text that dialog must offer.
const QString kPdfFilter = QStringLiteral("Pdf (*.pdf)");
const QString kCsvFilter = QStringLiteral("Таблица (*.csv)");
// The writers' own texts for a file they cannot create, and the reasons added to them.
const QString kPdfNotCreated = QStringLiteral("Ошибка при записи файла");
const QString kCsvNotCreated = QStringLiteral("Ошибка при записи файла: не удаётся создать файл");
const QString kNotRegular = QStringLiteral("Это не обычный файл: он оставлен как есть.");
const QString kNoWrite = QStringLiteral("Нет прав на запись файла.");
// Expected on a second line of the error box, after kCsvNotCreated and a newline.
const QString kTooLong = QStringLiteral("Слишком длинное имя файла.");

// Reads the child by its object name, as do the next two helpers. The result of findChild is used
// unchecked, so renaming the widget in the form means renaming it here too.
QString fileNameShown(FileForm &form)
{
    return form.findChild<QLineEdit *>(QStringLiteral("ed_filename"))->text();
}

// An index in the stack, not a page code: codes 2 to 7 stand at indexes 0 to 5, so code 5 (table)
// gives 3. Codes outside that range show index 0.
int stackIndex(FileForm &form)
{
    return form.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex();
}

bool groupShown(FileForm &form)
{
    // isHidden() tells whether the group itself was hidden, so the answer also holds for a form
    // that was never shown, where isVisible() would be false for every child.
    return !form.findChild<QGroupBox *>(QStringLiteral("group_common"))->isHidden();
}

// The views that show the open file's data.
// The first visible field or button of page squeezed below the height it needs, or an empty
// string when every one keeps its height.
QString squeezedRow(QWidget *page)
{
    // isVisibleTo(page) leaves out widgets hidden within the page but doesn't need the page itself
    // to be on screen. The heights mean something only after the layout has run, so callers show
    // the form and process events first.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (w->isVisibleTo(page) && (qobject_cast<QLineEdit *>(w) || qobject_cast<QPushButton *>(w))
            && w->height() < w->minimumSizeHint().height())
            return w->objectName();
    }
    return QString();
}

// How many major ticks of the curve's time axis carry a label that fits the axis.
int timeLabelsShown(CurveForm *curve)
{
    QwtPlot *plot = curve->findChild<QwtPlot *>();
    const QwtScaleWidget *axis = plot->axisWidget(QwtPlot::xBottom);
    // The draw object gives both the height the labels need in the axis font and the text of each
    // label.
    const QwtScaleDraw *draw = axis->scaleDraw();
    int shown = 0;
    // Taller labels than the axis holds show cut or not at all.
    if (axis->height() < int(draw->extent(axis->font())))
        return 0;
    // The tick list can reach past the ends of the scale, so a tick counts only if the scale
    // contains it and its label has text.
    for (double v : draw->scaleDiv().ticks(QwtScaleDiv::MajorTick)) {
        if (draw->scaleDiv().contains(v) && !draw->label(v).isEmpty())
            ++shown;
    }
    return shown;
}

// Names the views that have data now, in the fixed order state, curve, histogram, table, since
// callers compare the whole list. The last three are judged by their content: a view given a
// logger without such data is not listed.
QStringList holders(FileForm &form)
{
    QStringList views;
    // Compared by pointer, so the state view must hold the form's very snapshot, and with nothing
    // open a null device doesn't count as holding.
    if (form.snapshot() && form.stateView()->currentDevice() == form.snapshot())
        views << QStringLiteral("state");
    // Catches a device the form no longer owns, or one left behind when no file is open. The extra
    // entry makes the list differ from any expected one.
    if (form.stateView()->currentDevice() && form.stateView()->currentDevice() != form.snapshot())
        views << QStringLiteral("state holds a stranger");
    if (!form.curveView()->values().isEmpty())
        views << QStringLiteral("curve");
    if (!form.histogramView()->binCounts().isEmpty())
        views << QStringLiteral("histogram");
    if (form.tableView()->findChild<QTableWidget *>(QStringLiteral("tb_table"))->rowCount() > 0)
        views << QStringLiteral("table");
    return views;
}

QString secondLine(const QByteArray &bytes)
{
    // Splitting "a\nb\n" gives "a", "b" and an empty last part, so the answer is "b". Without a
    // newline there is one part and the answer is empty, which also fails a comparison with the
    // expected heading.
    const QList<QByteArray> lines = bytes.split('\n');
    return lines.size() > 1 ? QString::fromUtf8(lines.at(1)) : QString();
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data supplies
// the rows for the test of the same name, and init and cleanup run around every row, so rows share
// no folder and no settings scope.
class TestFileForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshForm();
    void pageCodes_data();
    void pageCodes();
    void openEachFamily_data();
    void openEachFamily();
    void openButtonOpens();
    void openFailureKeepsFile_data();
    void openFailureKeepsFile();
    void replacedSnapshotHeldByNoView();
    void exportWithoutFile();
    void exportNames_data();
    void exportNames();
    void appendedNameTaken_data();
    void appendedNameTaken();
    void failedExportKeepsEarlier_data();
    void failedExportKeepsEarlier();
    void exportOverEveryKindOfName_data();
    void exportOverEveryKindOfName();
    void exportNamesTooLong_data();
    void exportNamesTooLong();
    void rememberedFolders();

private:
    // Writes bytes under the row's folder and returns the full path, or an empty string if the
    // write failed.
    QString put(const QString &name, const QByteArray &bytes);
    // Gives the path of a new copy of the model's data file in the row's folder, or an empty
    // string for an unknown model.
    QString fileOf(const QString &model);
    void openInto(FileForm &form, const QString &path);

    // Read once for the whole run; the tests only copy from it.
    QVector<Logged> m_files;
    // Parent of the folders made for the rows.
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Its path lies inside m_dir, so it is made after that folder and released before it.
    std::unique_ptr<datafiles::SettingsScope> m_settings;
};

void TestFileForm::initTestCase()
{
    // Without data files nothing below can run. A failure here makes Qt Test skip every test
    // function, with the reader's reason in the report.
    QString error;
    m_files = datafiles::readAll(&error);
    QVERIFY2(!m_files.isEmpty(), qPrintable(error));
}

void TestFileForm::init()
{
    // QTemporaryDir replaces the six X with characters of its own, so each row gets a new, empty
    // folder below m_root.
    m_dir = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("caseXXXXXX")));
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<datafiles::SettingsScope>(m_dir->filePath(QStringLiteral("settings")));
}

void TestFileForm::cleanup()
{
    // The settings scope goes first, while its folder still exists; resetting m_dir then deletes
    // the folder with everything the row wrote.
    m_settings.reset();
    m_dir.reset();
}

QString TestFileForm::put(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    // The name may hold folders, such as "out/plain", and these are created first. A failure here
    // needs no check of its own, because the write then fails and the result is empty.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeBytes(path, bytes) ? path : QString();
}

QString TestFileForm::fileOf(const QString &model)
{
    // The first entry with the model's name wins. Each call writes files/<model>.vld anew, so a
    // repeated call gives the same path with the original bytes.
    for (const Logged &l : m_files) {
        if (l.model == model)
            return put(QStringLiteral("files/") + model + QStringLiteral(".vld"), l.file);
    }
    return QString();
}

// Opens path through the form's own slot with one scripted dialog answer. The checks return from
// this helper only, so after a failure the calling test is marked failed but goes on. Tests call
// it before making their own ScriptedDialogs, which then record only the calls under test.
void TestFileForm::openInto(FileForm &form, const QString &path)
{
    ScriptedDialogs dialogs;
    dialogs.answerFile(path);
    form.on_bt_open_clicked();
    // Exactly one call means the file dialog alone; an error box would be the second. An empty
    // path from fileOf counts as a cancelled dialog and is caught by the snapshot check below.
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY(form.snapshot());
}

// Right after start: the empty state view, the file group, nothing open.
void TestFileForm::freshForm()
{
    FileForm form;
    // The form starts on page code 2, the state page, which stands at index 0 of the stack.
    QCOMPARE(form.currentPage(), 2);
    QCOMPARE(stackIndex(form), 0);
    QVERIFY(groupShown(form));
    QVERIFY(!form.snapshot());
    QCOMPARE(holders(form), QStringList());
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("ed_filename"))->text(), QString());
    QVERIFY(form.findChild<QLineEdit *>(QStringLiteral("ed_filename"))->isReadOnly());
    saveWindowGrab(&form, QStringLiteral("empty"));
}

// Each row lists codes passed to setPage after a file is opened, and what must hold at the end.
// Code 0 refreshes the current page: {6, 0} stays on page 6.
void TestFileForm::pageCodes_data()
{
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shown"); // index in the stack
    QTest::addColumn<bool>("group");
    QTest::addColumn<QStringList>("holding");

    const QStringList state{QStringLiteral("state")};
    // With no codes, the row checks what opening a file leaves by itself: the state page, holding
    // the snapshot.
    QTest::newRow("opened") << QVector<int>{} << 2 << 0 << true << state;
    QTest::newRow("state") << QVector<int>{2} << 2 << 0 << true << state;
    QTest::newRow("curve") << QVector<int>{3} << 3 << 1 << true << QStringList{QStringLiteral("curve")};
    QTest::newRow("histogram") << QVector<int>{4} << 4 << 2 << true << QStringList{QStringLiteral("histogram")};
    QTest::newRow("table") << QVector<int>{5} << 5 << 3 << true << QStringList{QStringLiteral("table")};
    // Pages 6 and 7 hide the file group and hold no snapshot, though the file stays open.
    QTest::newRow("batch") << QVector<int>{6} << 6 << 4 << false << QStringList();
    QTest::newRow("check") << QVector<int>{7} << 7 << 5 << false << QStringList();
    QTest::newRow("batch anew") << QVector<int>{6, 0} << 6 << 4 << false << QStringList();
    QTest::newRow("check anew") << QVector<int>{7, 0} << 7 << 5 << false << QStringList();
    QTest::newRow("curve anew") << QVector<int>{3, 0} << 3 << 1 << true << QStringList{QStringLiteral("curve")};
    QTest::newRow("curve twice") << QVector<int>{3, 3} << 3 << 1 << true << QStringList{QStringLiteral("curve")};
    QTest::newRow("curve, back to state") << QVector<int>{3, 2} << 2 << 0 << true << state;
    // Every view left on the way has to let go of the snapshot: after 3, 4, 5, 2, 5 only the table
    // may have data, and it must be filled again on its second turn.
    QTest::newRow("every view in turn") << QVector<int>{3, 4, 5, 2, 5} << 5 << 3 << true << QStringList{QStringLiteral("table")};
    QTest::newRow("table to batch") << QVector<int>{5, 6} << 6 << 4 << false << QStringList();
    QTest::newRow("check to histogram") << QVector<int>{7, 4} << 4 << 2 << true << QStringList{QStringLiteral("histogram")};
    // Unknown codes are kept as the current page, even -4, yet the stack shows index 0 with the
    // state view empty.
    QTest::newRow("code 1") << QVector<int>{1} << 1 << 0 << true << QStringList();
    QTest::newRow("code 8") << QVector<int>{3, 8} << 8 << 0 << true << QStringList();
    QTest::newRow("negative") << QVector<int>{-4} << -4 << 0 << true << QStringList();
    // The stack index is 0 both before and after, but the state view has to be given the snapshot
    // again. A shortcut that compares indexes would leave it empty.
    QTest::newRow("code 1 then 2") << QVector<int>{1, 2} << 2 << 0 << true << state;
    QTest::newRow("code 1 anew") << QVector<int>{1, 0} << 1 << 0 << true << QStringList();
}

// Only the view of the chosen page holds the snapshot.
void TestFileForm::pageCodes()
{
    QFETCH(QVector<int>, codes);
    QFETCH(int, page);
    QFETCH(int, shown);
    QFETCH(bool, group);
    QFETCH(QStringList, holding);

    FileForm form;
    openInto(form, fileOf(QStringLiteral("DS1921G")));
    // The chosen model has a histogram, an alarm log and charts, so each view has something to
    // show and a missing name in holders means the view wasn't filled, not that the logger lacks
    // the data.
    QVERIFY(form.snapshot()->hasHistogram() && form.snapshot()->hasAlarmLog() && form.snapshot()->hasCharts());
    // Only the state after the last code is checked.
    for (int code : codes)
        form.setPage(code);
    QCOMPARE(form.currentPage(), page);
    QCOMPARE(stackIndex(form), shown);
    QCOMPARE(groupShown(form), group);
    QCOMPARE(holders(form), holding);
}

void TestFileForm::openEachFamily_data()
{
    QTest::addColumn<QString>("model");
    // The rows follow the list of emulated models, so a model added there is tested here too and
    // needs a data file under the same name.
    for (const emulated::Model &m : emulated::models())
        QTest::newRow(qPrintable(m.name)) << m.name;
}

// The file's logger on the state page and, in turn, every view; the open folder is kept.
void TestFileForm::openEachFamily()
{
    QFETCH(QString, model);
    const QString path = fileOf(model);
    FileForm form;
    // The form is shown because the grabs, the row heights and the axis labels depend on a real
    // layout.
    form.show();
    openInto(form, path);
    // A contains check, since the snapshot's name may hold more than the short model name.
    QVERIFY2(form.snapshot()->modelName().contains(model), qPrintable(form.snapshot()->modelName()));
    QVERIFY(!form.snapshot()->isDevice());
    QCOMPARE(fileNameShown(form), path);
    QCOMPARE(Settings::instance().openDir, QFileInfo(path).absolutePath());
    QCOMPARE(holders(form), QStringList{QStringLiteral("state")});
    // Lets the pending layout and paint events run before the heights are measured.
    QCoreApplication::processEvents();
    QCOMPARE(squeezedRow(form.stateView()), QString());
    saveWindowGrab(&form, model + QStringLiteral("-state"));
    form.setPage(3);
    QCOMPARE(holders(form), QStringList{QStringLiteral("curve")});
    // Two labels are the least from which a time span can be read; the count found goes into the
    // failure message.
    QVERIFY2(timeLabelsShown(form.curveView()) >= 2, qPrintable(QString::number(timeLabelsShown(form.curveView()))));
    saveWindowGrab(&form, model + QStringLiteral("-curve"));
    form.setPage(4);
    // Only the absence of the state and curve views is demanded here, because a model without
    // histogram data leaves the bin counts empty and holders then doesn't list the histogram.
    QCOMPARE(holders(form).contains(QStringLiteral("state")), false);
    QCOMPARE(holders(form).contains(QStringLiteral("curve")), false);
    saveWindowGrab(&form, model + QStringLiteral("-histogram"));
    form.setPage(5);
    saveWindowGrab(&form, model + QStringLiteral("-table"));
    form.setPage(6);
    // These two pages don't show the open logger, so their grabs carry no model name and every row
    // uses the same two names.
    saveWindowGrab(&form, QStringLiteral("batch"));
    form.setPage(7);
    saveWindowGrab(&form, QStringLiteral("check"));
    QCOMPARE(holders(form), QStringList());
}

// The button is bound to the open slot.
void TestFileForm::openButtonOpens()
{
    FileForm form;
    form.show();
    ScriptedDialogs dialogs;
    dialogs.answerFile(fileOf(QStringLiteral("DS1923")));
    // A real click rather than a call of the slot, so it also proves that the button's name still
    // matches on_bt_open_clicked. The form has to be visible for it.
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("bt_open")), Qt::LeftButton);
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("open"));
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Открыть файл"));
    QCOMPARE(dialogs.asked.at(0).filter, kOpenFilter);
    QVERIFY(form.snapshot());
    QVERIFY(form.snapshot()->modelName().contains(QStringLiteral("DS1923")));
}

void TestFileForm::openFailureKeepsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Damaged content and names that are no regular file all give the same general message; only
    // the missing read permission has a text of its own.
    for (const char *k : {"changed byte", "truncated", "empty", "text", "oversize", "dangling link", "folder", "fifo"})
        QTest::newRow(k) << QString::fromLatin1(k) << QStringLiteral("Ошибка обработки файла");
    // A data file, but one the program may not read.
    QTest::newRow("no read permission")
        << QStringLiteral("no read permission") << QStringLiteral("Нет прав на чтение файла.");
}

// A file that does not open: the error, and the file, its name and the page shown before stay.
void TestFileForm::openFailureKeepsFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // A copy: changing it below leaves m_files as read, for the tests that follow.
    QByteArray good = m_files.first().file;
    QString bad = m_dir->filePath(QStringLiteral("bad.vld"));
    if (kind == QLatin1String("changed byte")) {
        // Flips a single bit in the middle byte, for example 0x41 to 0x51. The length stays right,
        // so only a check of the content can notice.
        good[good.size() / 2] = char(good.at(good.size() / 2) ^ 0x10);
        QVERIFY(writeBytes(bad, good));
    } else if (kind == QLatin1String("truncated")) {
        // Drops the last 16 bytes and leaves the rest intact.
        QVERIFY(writeBytes(bad, good.left(good.size() - 16)));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(writeBytes(bad, QByteArray()));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(writeBytes(bad, QByteArray("no data file\n")));
    } else if (kind == QLatin1String("oversize")) {
        // The valid data comes first, followed by 200000 zero bytes, so reading only the start and
        // ignoring the length would wrongly accept it.
        QVERIFY(writeBytes(bad, good + QByteArray(200000, '\0')));
    } else if (kind == QLatin1String("dangling link")) {
        // gone.vld is never created, so the link's name exists but leads nowhere.
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.vld")), bad));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(bad));
    } else if (kind == QLatin1String("no read permission")) {
        QVERIFY(writeBytes(bad, good));
        // Leaves the owner the write bit alone; the content itself is a good data file.
        QVERIFY(QFile::setPermissions(bad, QFileDevice::WriteOwner));
    } else {
        // Takes the remaining kind, the FIFO. Nothing writes to it, so a plain blocking open for
        // reading would hang the test instead of failing.
        QVERIFY(datafiles::makeFifo(bad));
    }

    FileForm form;
    const QString path = fileOf(QStringLiteral("DS1922L"));
    openInto(form, path);
    // Page 3 differs from the page a fresh open leads to, so a form that fell back to the state
    // page would be noticed.
    form.setPage(3);
    // Kept as a pointer: the form has to keep the same object, not load the earlier file again.
    TabletDevice_Data *before = form.snapshot();

    ScriptedDialogs dialogs;
    dialogs.answerFile(bad);
    {
        // Covers the open alone. A superuser's right to read anything would otherwise get past the
        // missing read bit and the row would find no error.
        WithoutReadOverride asUser;
        QVERIFY(asUser.ok());
        form.on_bt_open_clicked();
    }
    // The file dialog is call 0 and the error box call 1; a further box would fail here.
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(1).kind, QStringLiteral("message"));
    QCOMPARE(dialogs.asked.at(1).icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.at(1).title, QStringLiteral("Ошибка"));
    QCOMPARE(dialogs.asked.at(1).text, message);
    QCOMPARE(form.snapshot(), before);
    QCOMPARE(fileNameShown(form), path);
    QCOMPARE(form.currentPage(), 3);
    QCOMPARE(holders(form), QStringList{QStringLiteral("curve")});
    // The folder is remembered all the same.
    QCOMPARE(Settings::instance().openDir, m_dir->path());
}

// Opening a second file deletes the first; no view may still draw it (the sanitizers see a
// view that does).
void TestFileForm::replacedSnapshotHeldByNoView()
{
    FileForm form;
    form.show();
    openInto(form, fileOf(QStringLiteral("DS1921H")));
    // The numbers serve as page codes and as indexes into m_files, so at least six data files are
    // needed. The replacement thus happens with each of the four data views on show.
    for (int page : {3, 4, 5, 2}) {
        form.setPage(page);
        openInto(form, fileOf(m_files.at(page).model));
        QVERIFY(form.snapshot()->modelName().contains(m_files.at(page).model));
        // After each replacement all pages are visited, with code 0 first and last to refresh the
        // current one, so each view gets the chance to touch a snapshot it kept.
        for (int code : {0, 2, 3, 4, 5, 6, 7, 1, 0}) {
            form.setPage(code);
            // Called on every page, also while the curve is not on show, because its periodic work
            // may still reach for old data.
            form.curveView()->tick();
            form.repaint();
            // Runs the queued paints now, before the next page change can hide a late use of the
            // old snapshot.
            QCoreApplication::processEvents();
        }
    }
}

void TestFileForm::exportWithoutFile()
{
    FileForm form;
    ScriptedDialogs dialogs;
    form.exportFile();
    // The message is the only call: the save dialog must not appear when there is nothing to
    // export.
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("message"));
    QCOMPARE(dialogs.asked.at(0).icon, DialogSeam::Icon::Information);
    QCOMPARE(dialogs.asked.at(0).text, QStringLiteral("Файл не выбран. Необходимо открыть файл регистратора."));
}

void TestFileForm::exportNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("pdf");

    // One typed name with the file name and kind expected under each filter. Where the typed
    // ending decides, both halves are the same; they differ only where an ending is added.
    struct Row
    {
        const char *typed;
        const char *pdfWritten;
        bool pdfKind;
        const char *csvWritten;
        bool csvKind;
    };
    // "x.txt" has no ending the export knows, so one is appended and not swapped: "x.txt.pdf" or
    // "x.txt.csv". In "x.pdf.csv" the last ending counts, so it is a table under either filter.
    const Row rows[] = {
        {"x.pdf", "x.pdf", true, "x.pdf", true},
        {"x.PDF", "x.PDF", true, "x.PDF", true},
        {"x.Csv", "x.Csv", false, "x.Csv", false},
        {"x.csv", "x.csv", false, "x.csv", false},
        {"x", "x.pdf", true, "x.csv", false},
        {"x.txt", "x.txt.pdf", true, "x.txt.csv", false},
        {"x.pdf.csv", "x.pdf.csv", false, "x.pdf.csv", false},
    };
    // Each entry gives two rows, one per filter, with the filter in the row's name so that a
    // failure shows which half broke.
    for (const Row &r : rows) {
        QTest::newRow(qPrintable(QStringLiteral("%1 under Pdf").arg(QLatin1String(r.typed))))
            << QString::fromLatin1(r.typed) << kPdfFilter << QString::fromLatin1(r.pdfWritten) << r.pdfKind;
        QTest::newRow(qPrintable(QStringLiteral("%1 under Таблица").arg(QLatin1String(r.typed))))
            << QString::fromLatin1(r.typed) << kCsvFilter << QString::fromLatin1(r.csvWritten) << r.csvKind;
    }
    // With an empty filter and no ending, the export falls back to Pdf.
    QTest::newRow("x, no filter reported") << QStringLiteral("x") << QString() << QStringLiteral("x.pdf") << true;
}

// The writer follows the ending in any case; a name without one gets the filter's.
void TestFileForm::exportNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(bool, pdf);

    FileForm form;
    openInto(form, fileOf(QStringLiteral("DS1922T")));
    form.setPage(3);
    // A folder of its own, so that its listing holds the export and nothing from the data files or
    // settings.
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    ScriptedDialogs dialogs;
    dialogs.answerFile(out + QLatin1Char('/') + typed, filter);
    form.exportFile();
    // The save dialog and the closing message; no question about replacing a file, since the
    // folder is empty.
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("save"));
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Сохранить файл"));
    QCOMPARE(dialogs.asked.at(0).filter, kPdfFilter + QStringLiteral(";;") + kCsvFilter);
    QCOMPARE(dialogs.asked.at(1).text, QStringLiteral("Сохранение завершено"));
    QCOMPARE(dialogs.asked.at(1).icon, DialogSeam::Icon::Information);
    // The whole listing is compared, which checks the letter case of the name and that no scratch
    // file is left.
    QCOMPARE(folderEntries(out), QStringList{written});
    const QString file = out + QLatin1Char('/') + written;
    if (pdf) {
        // The first bytes show which writer ran; qpdfCheck then looks at the whole file and gives
        // an empty string when it has no complaint.
        QVERIFY(fileBytes(file).startsWith("%PDF-"));
        QCOMPARE(pdffiles::qpdfCheck(file), QString());
    } else {
        // The escaped literal stands for a line ending in two backslashes. The line tells a table
        // from a PDF without depending on the measured values.
        QCOMPARE(secondLine(fileBytes(file)), QStringLiteral("// Информация о файле \\\\"));
    }
    QCOMPARE(Settings::instance().saveDir, out);
    // Exporting changes neither the page nor the open file.
    QCOMPARE(form.currentPage(), 3);
    QCOMPARE(holders(form), QStringList{QStringLiteral("curve")});
}

void TestFileForm::appendedNameTaken_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("button"); // empty: no question
    QTest::addColumn<bool>("replaced");

    QTest::newRow("x, x.csv taken, Да") << QStringLiteral("x") << QStringLiteral("x.csv") << QStringLiteral("Да") << true;
    QTest::newRow("x, x.csv taken, Нет") << QStringLiteral("x") << QStringLiteral("x.csv") << QStringLiteral("Нет") << false;
    // The dialog itself confirmed a name typed with its ending.
    QTest::newRow("x.csv taken") << QStringLiteral("x.csv") << QStringLiteral("x.csv") << QString() << true;
    // The file in the way is "x", but the export goes to "x.csv", which is free: no question is
    // due and "x" must keep its bytes.
    QTest::newRow("x, only x taken") << QStringLiteral("x") << QStringLiteral("x") << QString() << true;
}

void TestFileForm::appendedNameTaken()
{
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    QFETCH(QString, button);
    QFETCH(bool, replaced);

    FileForm form;
    openInto(form, fileOf(QStringLiteral("DS1925L")));
    const QByteArray earlier("an earlier file\n");
    const QString takenPath = put(QStringLiteral("out/") + taken, earlier);
    // Every row leads to this name, whether the ending was typed or appended.
    const QString target = m_dir->filePath(QStringLiteral("out/x.csv"));
    ScriptedDialogs dialogs;
    dialogs.answerFile(m_dir->filePath(QStringLiteral("out/") + typed), kCsvFilter);
    // An answer is queued only where a question is expected, so the two counters below can catch
    // an error either way.
    if (!button.isEmpty())
        dialogs.answer(button);
    form.exportFile();
    // Zero here means no box came up without an answer waiting; zero pending answers means the
    // expected question was really asked.
    QCOMPARE(dialogs.unanswered, 0);
    QCOMPARE(dialogs.pendingAnswers(), 0);
    const auto questions = std::count_if(dialogs.asked.begin(), dialogs.asked.end(),
                                         [](const ScriptedDialogs::Call &c) { return c.kind == QLatin1String("question"); });
    QCOMPARE(int(questions), button.isEmpty() ? 0 : 1);
    // Call 0 is the save dialog and call 1 the question, which has to name the file with its
    // appended ending, a name the user never typed.
    if (!button.isEmpty())
        QVERIFY2(dialogs.asked.at(1).text.contains(QStringLiteral("x.csv")), qPrintable(dialogs.asked.at(1).text));
    if (replaced) {
        QCOMPARE(dialogs.asked.last().text, QStringLiteral("Сохранение завершено"));
        QCOMPARE(secondLine(fileBytes(target)), QStringLiteral("// Информация о файле \\\\"));
    } else {
        // After "Нет" the question is the last call: neither a second save dialog nor a closing
        // message follows.
        QCOMPARE(dialogs.asked.last().kind, QStringLiteral("question"));
        QCOMPARE(fileBytes(target), earlier);
    }
    // Applies to the row where "x" stands beside the target; in the other rows the taken name is
    // the target itself.
    if (takenPath != target)
        QCOMPARE(fileBytes(takenPath), earlier);
}

void TestFileForm::failedExportKeepsEarlier_data()
{
    // Each expected error is the writer's own text, a newline and the reason. The same fault can
    // meet the two writers at different steps, hence two texts for the table: one for creating the
    // file, one for writing to it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fault"); // under a file, disk full, shut folder, deep folder
    QTest::addColumn<QString>("error");

    const QString pdf = QStringLiteral("Ошибка при записи файла");
    const QString csvOpen = QStringLiteral("Ошибка при записи файла: не удаётся создать файл");
    const QString csvWrite = QStringLiteral("Ошибка при записи файла: не удаётся произвести запись в файл");
    const QString missing = QStringLiteral("\nПапка не найдена.");
    const QString limit = QStringLiteral("\nПревышено ограничение размера файла.");
    const QString shut = QStringLiteral("\nНет прав на запись в папку.");
    const QString deep = QStringLiteral("\nСлишком длинный путь к папке.");
    QTest::newRow("pdf under a regular file") << QStringLiteral("x.pdf") << "under a file" << pdf + missing;
    QTest::newRow("csv under a regular file") << QStringLiteral("x.csv") << "under a file" << csvOpen + missing;
    QTest::newRow("pdf, disk full") << QStringLiteral("x.pdf") << "disk full" << pdf + limit;
    // The table's scratch file can be created here and fails only while it is filled, so the text
    // is the one for writing.
    QTest::newRow("csv, disk full") << QStringLiteral("x.csv") << "disk full" << csvWrite + limit;
    QTest::newRow("pdf, folder it may not write") << QStringLiteral("x.pdf") << "shut folder" << pdf + shut;
    QTest::newRow("csv, folder it may not write") << QStringLiteral("x.csv") << "shut folder" << csvOpen + shut;
    QTest::newRow("csv, folder too deep for the scratch name")
        << QStringLiteral("x.csv") << "deep folder" << csvWrite + deep;
}

// The writer's own text as an error, with why; the earlier file byte for byte, no scrap
// beside it.
void TestFileForm::failedExportKeepsEarlier()
{
    QFETCH(QString, name);
    QFETCH(QString, fault);
    QFETCH(QString, error);

    FileForm form;
    openInto(form, fileOf(QStringLiteral("DS1923")));
    const QByteArray earlier("an earlier file of that name\n");
    // Has two uses: in the "under a file" rows it stands where a folder should be, giving
    // out/plain/x.pdf, and in all rows it is a neighbour that must stay unchanged.
    const QString blocker = put(QStringLiteral("out/plain"), earlier);
    const bool underFile = fault == QLatin1String("under a file");
    // True when nothing stands at the target beforehand, which is every fault except "disk full".
    // It decides below whether the target must be absent or keep its earlier bytes.
    const bool newName = underFile || fault != QLatin1String("disk full");
    QString folder = m_dir->filePath(QStringLiteral("out"));
    if (fault == QLatin1String("shut folder")) {
        folder += QStringLiteral("/shut");
        QVERIFY(QDir().mkdir(folder));
    } else if (fault == QLatin1String("deep folder")) {
        // The helper is given the name because the depth has to leave room for the target but not
        // for the longer scratch name beside it. An empty result means no such folder could be
        // made.
        folder = folderTooDeepForScratch(folder, name);
        QVERIFY(!folder.isEmpty());
    }
    // Only the last branch writes anything: put creates the earlier file for "disk full". The
    // other two just form a path.
    const QString target = underFile ? blocker + QLatin1Char('/') + name
                           : newName ? folder + QLatin1Char('/') + name
                                     : put(QStringLiteral("out/") + name, earlier);
    ScriptedDialogs dialogs;
    // The Pdf filter is reported for the .csv rows as well; the typed ending decides the writer.
    dialogs.answerFile(target, kPdfFilter);
    if (fault == QLatin1String("disk full")) {
        // No file may grow past 4096 bytes while this object lives, which stands in for a full
        // disk. It ends with the block, before the checks.
        FileSizeLimit full(4096);
        QVERIFY(full.ok());
        form.exportFile();
    } else if (fault == QLatin1String("shut folder")) {
        // The folder can still be listed and entered but takes no new names. The right to override
        // permissions is dropped as well, since a superuser would otherwise create the file
        // anyway.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
        QVERIFY(user.ok());
        form.exportFile();
    } else {
        form.exportFile();
    }
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(1).icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.at(1).text, error);
    QCOMPARE(fileBytes(blocker), earlier);
    // Where nothing stood before, a failed export must not leave a partial file under the chosen
    // name.
    QVERIFY(!QFileInfo::exists(target) || !newName);
    if (!newName)
        QCOMPARE(fileBytes(target), earlier);
    if (fault == QLatin1String("shut folder"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The folder was created empty and must be empty again, scratch files included. Under a
    // regular file there is no folder to list.
    if (newName && !underFile)
        QCOMPARE(folderEntries(folder), QStringList());
    // Builds the listing due for out: "disk full" with a PDF gives plain and x.pdf, the shut
    // folder gives plain and shut. Sorting puts the names in the order of the listing whatever
    // order they were added in.
    QStringList expected{QStringLiteral("plain")};
    if (!newName)
        expected.prepend(name);
    if (fault == QLatin1String("shut folder"))
        expected.prepend(QStringLiteral("shut"));
    expected.sort();
    // With the deep folder, the names below out are chosen by the helper, so they are not
    // compared.
    if (fault != QLatin1String("deep folder"))
        QCOMPARE(folderEntries(m_dir->filePath(QStringLiteral("out"))), expected);
    // A failed export does not close the open file.
    QVERIFY(form.snapshot());
}

void TestFileForm::exportOverEveryKindOfName_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the chosen name, for nonregularnames::make
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("pdf");
    // The table export meets every kind of target; the PDF export repeats four of them, two that
    // are replaced and two that are refused.
    for (const nonregularnames::TargetKind &k : nonregularnames::targetKinds())
        QTest::addRow("%s, CSV", qPrintable(k.kind)) << k.kind << k.replaceable << false;
    QTest::newRow("regular file, PDF") << QStringLiteral("regular file") << true << true;
    QTest::newRow("link to a regular file in another folder, PDF")
        << QStringLiteral("link to a regular file in another folder") << true << true;
    QTest::newRow("FIFO, PDF") << QStringLiteral("FIFO") << false << true;
    QTest::newRow("read-only file, PDF") << QStringLiteral("read-only file") << false << true;
}

// The export is written whole aside and then put in the place of a regular file the program
// may write (a link to one stays a link, and the file it names gets the export); anything
// else is left as it is, also outside the chosen folder, and the writer's error box says why.
void TestFileForm::exportOverEveryKindOfName()
{
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    QFETCH(bool, pdf);
    FileForm form;
    openInto(form, fileOf(QStringLiteral("DS1923")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString target = out + (pdf ? QStringLiteral("/x.pdf") : QStringLiteral("/x.csv"));
    // Has to come before the descriptions below, which record the state that the export is
    // measured against.
    NONREGULAR_MAKE_OR_SKIP(target, kind);
    // Taken before the export: a refused target must give the same text afterwards, and for a
    // replaced one the text predicts the result.
    const QString before = nonregularnames::describe(target);
    const QStringList entries = nonregularnames::entries(out);
    // The other folder a link may lead to. It is listed before and after, so a scratch file left
    // beside the link's real file would show.
    const QString elsewhere = out + QStringLiteral("/elsewhere");
    const QStringList far = nonregularnames::entries(elsewhere);
    ScriptedDialogs dialogs;
    dialogs.answerFile(target, pdf ? kPdfFilter : kCsvFilter);
    form.exportFile();
    QCOMPARE(dialogs.asked.size(), 2);
    // Nothing of the write stays behind, in either folder.
    QCOMPARE(nonregularnames::entries(out), entries);
    QCOMPARE(nonregularnames::entries(elsewhere), far);
    if (!replaced) {
        QCOMPARE(dialogs.asked.at(1).icon, DialogSeam::Icon::Critical);
        // Read-only kinds are refused for lack of write permission; the other kinds that are not
        // replaced are refused because they are no regular file.
        QCOMPARE(dialogs.asked.at(1).text,
                 (pdf ? kPdfNotCreated : kCsvNotCreated) + QLatin1Char('\n')
                     + (kind.contains(QLatin1String("read-only")) ? kNoWrite : kNotRegular));
        QCOMPARE(nonregularnames::describe(target), before);
        return;
    }
    QCOMPARE(dialogs.asked.at(1).text, QStringLiteral("Сохранение завершено"));
    const QByteArray written = fileBytes(target);
    if (pdf)
        QVERIFY(written.startsWith("%PDF-"));
    else
        QCOMPARE(secondLine(written), QStringLiteral("// Информация о файле \\\\"));
    // The same entries of the same kinds and permissions; only the bytes are new.
    const QString own = QString::fromLatin1(QByteArray("target's own bytes").toHex());
    // The description shows content in hex, so the old bytes (starting 746172676574 for "target")
    // are swapped for the written ones in a copy of the earlier text. A link turned into a file or
    // a changed permission would still differ.
    QCOMPARE(nonregularnames::describe(target),
             QString(before).replace(own, QString::fromLatin1(written.toHex())));
}

void TestFileForm::exportNamesTooLong_data()
{
    QTest::addColumn<int>("length"); // of the name typed, without an ending
    QTest::addColumn<bool>("written");
    // The ending ".csv" adds 4 bytes: 251 + 4 = 255, the longest file name common file systems
    // allow.
    QTest::newRow("251 bytes: 255 with the ending") << 251 << true;
    // Names of 252 to 255 bytes still fit as typed, but become 256 to 259 with the ending, so only
    // a check made after appending can refuse them.
    for (int length = 252; length <= 255; ++length)
        QTest::addRow("%d bytes: %d with the ending", length, length + 4) << length << false;
}

// A name that grows past the longest a file's name may be with its ending is not taken: no
// question, and the error box says the name is too long.
void TestFileForm::exportNamesTooLong()
{
    QFETCH(int, length);
    QFETCH(bool, written);
    FileForm form;
    openInto(form, fileOf(QStringLiteral("DS1922L")));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // Each letter takes one byte in a file name, so the length in characters is also the length in
    // bytes.
    const QString typed(length, QLatin1Char('n'));
    ScriptedDialogs dialogs;
    dialogs.answerFile(out + QLatin1Char('/') + typed, kCsvFilter);
    form.exportFile();
    QCOMPARE(dialogs.unanswered, 0);
    QCOMPARE(dialogs.asked.size(), 2);
    QCOMPARE(dialogs.asked.at(1).kind, QStringLiteral("message"));
    if (written) {
        QCOMPARE(dialogs.asked.at(1).text, QStringLiteral("Сохранение завершено"));
        // The name is written in full, not shortened to make room.
        QCOMPARE(folderEntries(out), QStringList{typed + QStringLiteral(".csv")});
        return;
    }
    QCOMPARE(dialogs.asked.at(1).icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.at(1).text, kCsvNotCreated + QLatin1Char('\n') + kTooLong);
    // The refusal leaves nothing behind, neither a shortened name nor a scratch file.
    QCOMPARE(folderEntries(out), QStringList());
}

// The open dialog starts where the last open went, export where the last save went, also
// after a restart; the two never mix.
void TestFileForm::rememberedFolders()
{
    const QString a = fileOf(QStringLiteral("DS1921Z"));
    const QString exportDir = m_dir->filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(exportDir));
    {
        // The inner block ends this form and its dialogs before the settings are reset, as closing
        // the program would.
        FileForm form;
        ScriptedDialogs dialogs;
        dialogs.answerFile(QString()); // cancelled: nothing changes
        form.on_bt_open_clicked();
        QCOMPARE(Settings::instance().openDir, QString());
        QVERIFY(!form.snapshot());
        dialogs.answerFile(a);
        form.on_bt_open_clicked();
        // Cancels an export while a file is open: the folder just used for opening must not slip
        // into saveDir.
        dialogs.answerFile(QString());
        form.exportFile();
        QCOMPARE(Settings::instance().saveDir, QString());
        dialogs.answerFile(exportDir + QStringLiteral("/r.pdf"));
        form.exportFile();
        dialogs.answerFile(QString());
        form.on_bt_open_clicked();
        // For file dialogs the recorded text is the folder they start in. The calls are: 0 open
        // cancelled, 1 open, 2 export cancelled, 3 export, 4 its closing message, 5 open again.
        // Calls 2 and 3 start empty although a file was opened, and call 5 starts in the data
        // file's folder although an export went elsewhere.
        QCOMPARE(dialogs.asked.at(0).text, QString());
        QCOMPARE(dialogs.asked.at(2).text, QString());
        QCOMPARE(dialogs.asked.at(3).text, QString());
        QCOMPARE(dialogs.asked.at(5).text, QFileInfo(a).absolutePath());
        QVERIFY(form.snapshot());
    }
    // Stands for a restart: the folders checked below have to come from what was stored, not from
    // memory.
    Settings::resetForTesting();
    FileForm form;
    ScriptedDialogs dialogs;
    dialogs.answerFile(a);
    form.on_bt_open_clicked();
    dialogs.answerFile(QString());
    form.exportFile();
    // The first dialog of each kind after the reset already starts in its own remembered folder.
    QCOMPARE(dialogs.asked.at(0).text, QFileInfo(a).absolutePath());
    QCOMPARE(dialogs.asked.at(1).text, exportDir);
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFileForm)
#include "tst_fileform.moc"
