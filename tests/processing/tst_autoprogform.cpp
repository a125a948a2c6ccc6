/*
 * Drives the automatic processing page with emulated loggers and checks the traces it leaves:
 * rows, files, sounds, questions and the state of the chip itself. The usual path is to make a
 * chip, open the panel, set formats and task, then attach and poll; the call comes back when the
 * processing has ended or waits at the comment prompt. Afterwards stateOf() and clockFieldsOf()
 * read the chip again through the panel's own device object. The rule behind the fault tests is
 * that a logger whose log could not be saved keeps its mission, samples and comment. Disk faults
 * live in blocks of their own, so the checks after them run on a working disk.
 */
#include "autoprogfixture.h"

#include "devices/loggerread.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "processing/commentprogform.h"
#include "tests/support/diskfaults.h"
#include "tests/support/publishseam.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"
#include "tests/support/timezonescope.h"
#include "tests/support/windowgrab.h"
#include "tests/support/zonecheck.h"
#include "tests/support/zoneinstants.h"
#include "workspace/loadingform.h"
#include "workspace/msgform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace autoprog;

// Lists compared as one text, so that a failure shows both.
#define COMPARE_LIST(actual, expected) \
    QCOMPARE(QStringList(actual).join(QLatin1String(" | ")), QStringList(expected).join(QLatin1String(" | ")))

namespace {

// Status texts exactly as the page writes them into the fourth column. They are compared letter by
// letter, so a change of wording on the page has to be made here too.
const QString kSavedVld = QStringLiteral("Сохранено в формате VLD");
const QString kSavedPdf = QStringLiteral("Сохранено в формате PDF");
const QString kSavedCsv = QStringLiteral("Сохранено в формате CSV");
const QString kStarted = QStringLiteral("Миссия запущена");
const QString kStopped = QStringLiteral("Миссия остановлена");
const QString kHibernated = QStringLiteral("Консервация выполнена");
const QString kReadError = QStringLiteral("Ошибка чтения!");
const QString kWriteError = QStringLiteral("Ошибка записи в регистратор");
const QString kAgain = QStringLiteral("Выполнить обработку повторно?");

// The logger read completely through a session of the test's own, as a snapshot.
std::unique_ptr<TabletDevice_Data> readThroughOwnSession(Fixture &f, const std::shared_ptr<RomDevice> &chip)
{
    f.bus->bus->attach(chip);
    // Declared outside the block because the snapshot is used after the session and its device
    // objects are gone. It stays null when the logger is not found or not read to the end.
    std::unique_ptr<TabletDevice_Data> snapshot;
    {
        TabletSession session;
        session.scan();
        const int index = session.indexOfRom(testbus::toEntries(chip->rom()));
        if (index >= 0) {
            TabletDevice *d = session.devices.at(index);
            if (loggerread::readCompletely(*d) == loggerread::Outcome::Done)
                snapshot.reset(TabletDevice_Data::create(d));
        }
    }
    // Taken off again so that the panel later finds the logger as a new one.
    f.bus->bus->detach(chip.get());
    return snapshot;
}

// The logger's state as its driver reads it now, through the panel's object.
struct ChipState
{
    // These defaults are also what stateOf() answers when the status cannot be read.
    bool running = false;
    bool clockStopped = false;
    int samples = 0;
    int interval = 0;
    QString comment;
    bool passwordEnabled = false;
};

ChipState stateOf(TabletDevice *d)
{
    ChipState s;
    // Cleared first so that the values come from this read and not from what the processing left
    // in the object. The second clearing below leaves the object empty for a processing that may
    // follow.
    d->clearData();
    if (!d->readStatus())
        return s;
    s.running = d->isMissionRunning();
    // Clock control and password are asked about only where the model has them; for other models
    // the answer is false.
    s.clockStopped = d->hasClockControl() && d->isClockStopped();
    s.samples = d->missionSampleCount();
    s.interval = d->interval();
    s.comment = d->comment();
    s.passwordEnabled = d->hasPassword() && d->isPasswordEnabled();
    d->clearData();
    return s;
}

// The logger's clock as its driver reads it now, through the panel's object, as its fields;
// invalid when the read fails.
QDateTime clockFieldsOf(TabletDevice *d)
{
    d->clearData();
    if (!d->readStatus())
        return QDateTime();
    // The date and time fields are relabelled as UTC, not converted: a logger showing 12:20 gives
    // 12:20 UTC. Differences to another such value are then plain seconds, with no daylight saving
    // of the computer's zone mixed in.
    return QDateTime(d->deviceTime().date(), d->deviceTime().time(), Qt::UTC);
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a test once for each row of
// its _data slot. Every test builds a Fixture of its own, so rows, sounds and settings do not
// carry over from one to the next.
class TestAutoProgForm : public QObject
{
    Q_OBJECT

private slots:
    void page_header_data();
    void page_header();
    void everyFamily_data();
    void everyFamily();
    void names_data();
    void names();
    void oneLoggerPerPollInTurn();
    void pulledMidRead_data();
    void pulledMidRead();
    void pulledMidProgramming_data();
    void pulledMidProgramming();
    void diskFaults_data();
    void diskFaults();
    void fileNotSynced_data();
    void fileNotSynced();
    void dropBox_data();
    void dropBox();
    void newMissionWithoutFormat_data();
    void newMissionWithoutFormat();
    void refusedStaging_data();
    void refusedStaging();
    void protectedLoggerKeepsProtection();
    void reprocessQuestion();
    void reprocessAfterLoggerLeft();
    void reprocessWhileAnotherWaits_data();
    void reprocessWhileAnotherWaits();
    void commentPrompt_data();
    void commentPrompt();
    void startWait_data();
    void startWait();
    void taskZoneAcrossDaylightSaving_data();
    void taskZoneAcrossDaylightSaving();
    void computerClockInEveryZone_data();
    void computerClockInEveryZone();
    void taskMadeEarlierFollowsTheComputer_data();
    void taskMadeEarlierFollowsTheComputer();
    void noTask();
    void settingsWindowsHoldThePoll();
    void destructorLeavesLoggerInWork();
};

// The expected texts are exact, down to the spaces: two after the colon when formats are listed,
// one before "Не выбрано".
void TestAutoProgForm::page_header_data()
{
    QTest::addColumn<bool>("vld");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("saveText");
    QTest::addColumn<QString>("progText");
    QTest::newRow("nothing") << false << false << false << 0 << "Сохранение в формате: Не выбрано"
                             << "Режим программирования: Не выбрано";
    QTest::newRow("all, new mission") << true << true << true << 1 << "Сохранение в формате:  VLD PDF CSV"
                                      << "Режим программирования: Запуск новой миссии";
    QTest::newRow("pdf, stop") << false << true << false << 2 << "Сохранение в формате:  PDF"
                               << "Режим программирования: Останов миссии";
    QTest::newRow("vld csv, storage") << true << false << true << 3 << "Сохранение в формате:  VLD CSV"
                                      << "Режим программирования: Консервация";
    // The warning belongs to this combination, a new mission with nothing saved first. The row
    // with all formats starts a new mission too and shows none.
    QTest::newRow("no format, new mission warns")
        << false << false << false << 1 << "Сохранение в формате: Не выбрано"
        << "Режим программирования: Запуск новой миссии\nВнимание: журнал каждого регистратора будет стёрт без сохранения!";
    // A mode outside the 0 to 3 used by the other rows must read as no mode, not as one of them.
    QTest::newRow("unknown mode") << true << false << false << 7 << "Сохранение в формате:  VLD"
                                  << "Режим программирования: Не выбрано";
}

void TestAutoProgForm::page_header()
{
    QFETCH(bool, vld);
    QFETCH(bool, pdf);
    QFETCH(bool, csv);
    QFETCH(int, mode);
    QFETCH(QString, saveText);
    QFETCH(QString, progText);
    Fixture f;
    AutoProgForm &page = f.makePanel();
    // Checked before a task is set: a fresh panel shows no mode.
    QCOMPARE(page.findChild<QLabel *>("lb_progInfo")->text(), QStringLiteral("Режим программирования: Не выбрано"));
    f.setFormats(vld, pdf, csv);
    TabletProgSettings s;
    // Only the mode is set; the header does not depend on thresholds or interval here.
    s.progMode = mode;
    f.setTask(s);
    QCOMPARE(page.findChild<QLabel *>("lb_saveInfo")->text(), saveText);
    QCOMPARE(page.findChild<QLabel *>("lb_progInfo")->text(), progText);
    QTableWidget *table = f.table();
    QCOMPARE(table->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{QString(), "Регистратор", "Номер", "Статус"}));
    QCOMPARE(table->columnWidth(3), 350);
    QVERIFY(page.isReady());
    f.panel->show();
    // The picture is named after the data row, so the rows do not overwrite each other's.
    QVERIFY(saveWindowGrab(f.panel.get(), QStringLiteral("autoprog-") + QTest::currentDataTag()));
}

// Spreads formats and modes over the models instead of trying each combination. Formats are a sum
// of bits: 5 is 1 + 4, VLD and CSV. An empty outcome goes with mode 0, where nothing is written to
// the logger and no row follows the saves.
void TestAutoProgForm::everyFamily_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("formats"); // bits: 1 VLD, 2 PDF, 4 CSV
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("DS1921G vld, new mission") << "DS1921G" << 1 << 1 << kStarted;
    QTest::newRow("DS1921H pdf, stop") << "DS1921H" << 2 << 2 << kStopped;
    QTest::newRow("DS1921Z csv, storage") << "DS1921Z" << 4 << 3 << kHibernated;
    QTest::newRow("DS1922L vld pdf, none") << "DS1922L" << 3 << 0 << QString();
    QTest::newRow("DS1922T vld csv, new mission") << "DS1922T" << 5 << 1 << kStarted;
    QTest::newRow("DS1922E pdf csv, stop") << "DS1922E" << 6 << 2 << kStopped;
    QTest::newRow("DS1922F all, storage") << "DS1922F" << 7 << 3 << kHibernated;
    QTest::newRow("DS1923 all, new mission") << "DS1923" << 7 << 1 << kStarted;
    QTest::newRow("DS1925L vld, new mission") << "DS1925L" << 1 << 1 << kStarted;
    QTest::newRow("DS1925L pdf csv, stop") << "DS1925L" << 6 << 2 << kStopped;
    QTest::newRow("DS1922L all, stop") << "DS1922L" << 7 << 2 << kStopped;
    QTest::newRow("DS1921G all, none") << "DS1921G" << 7 << 0 << QString();
}

// Reads the logger once by itself, lets the page process it, then compares rows, files, charts and
// the chip's state with that first reading.
void TestAutoProgForm::everyFamily()
{
    QFETCH(QString, model);
    QFETCH(int, formats);
    QFETCH(int, mode);
    QFETCH(QString, outcome);
    Fixture f;
    auto chip = f.logger(model, 0x5A17);
    QVERIFY(chip);
    // Has to come before the page's turn: a new mission clears the log, and there would be nothing
    // left to compare with.
    const std::unique_ptr<TabletDevice_Data> logged = readThroughOwnSession(f, chip);
    QVERIFY(logged);
    QVERIFY(logged->missionSampleCount() > 0);

    AutoProgForm &page = f.makePanel();
    f.setFormats(formats & 1, formats & 2, formats & 4);
    TabletProgSettings task = Fixture::missionTask();
    task.progMode = mode;
    f.setTask(task);
    f.attachAndPoll(chip);

    TabletDevice *d = f.deviceOf(chip);
    QVERIFY(d);
    const QString rom = d->romString();
    // The rows are expected in the order VLD, PDF, CSV and then the outcome, whatever the
    // combination of bits.
    QStringList expected;
    QStringList files;
    if (formats & 1) {
        expected << kSavedVld;
        files << rom + ".vld";
    }
    if (formats & 2) {
        expected << kSavedPdf;
        files << rom + ".pdf";
    }
    if (formats & 4) {
        expected << kSavedCsv;
        files << rom + ".csv";
    }
    if (!outcome.isEmpty())
        expected << outcome;
    COMPARE_LIST(f.statuses(), expected);
    const QVector<Row> rows = f.rows();
    // The newest row is on top and numbers count from 1, so row r carries size - r: with four rows
    // the top one is 4. One logger was processed, so model and ROM text are the same in all of
    // them.
    for (int r = 0; r < rows.size(); ++r)
        QCOMPARE(rows.at(r).mid(0, 3), (Row{QString::number(rows.size() - r), logged->modelName(), rom}));
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Good});
    // Rows follow the order of saving, the folder listing follows the names: for all three formats
    // that is csv, pdf, vld.
    files.sort();
    COMPARE_LIST(f.autosaveFiles(), files);
    QVERIFY(page.isReady());
    // The page must not keep the log in the panel's object once the logger is done.
    QVERIFY(!d->isReadComplete());
    // The model and the ROM text fit their columns.
    QVERIFY(f.table()->columnWidth(1) > f.table()->fontMetrics().horizontalAdvance(logged->modelName()));
    QVERIFY(f.table()->columnWidth(2) > f.table()->fontMetrics().horizontalAdvance(rom));
    f.panel->show();
    QVERIFY(saveWindowGrab(f.panel.get(), QStringLiteral("autoprog-") + QTest::currentDataTag()));

    if (formats & 1) {
        // Opens the saved file and compares it chart by chart with the reading made before the
        // page touched the logger.
        std::unique_ptr<TabletDevice_Data> saved(openDataFile(f.autosaveDir + "/" + rom + ".vld"));
        QVERIFY(saved);
        QCOMPARE(saved->modelName(), logged->modelName());
        QCOMPARE(saved->chartCount(), logged->chartCount());
        for (int c = 0; c < logged->chartCount(); ++c) {
            const QVector<double> &was = logged->chart(c)->values;
            const QVector<double> &now = saved->chart(c)->values;
            // The logger may have taken one more sample while it was read a second time.
            QVERIFY2(now.size() == was.size() || now.size() == was.size() + 1, qPrintable(QString::number(now.size())));
            // An additional sample can only stand at the end, so the earlier values must be the
            // exact beginning of the saved ones.
            QCOMPARE(now.mid(0, was.size()), was);
        }
    }
    for (const QString &name : files)
        QVERIFY(QFileInfo(f.autosaveDir + "/" + name).size() > 0);

    // Read from the chip, since the rows tell only what the page believes it did.
    const ChipState after = stateOf(d);
    switch (mode) {
    case 0:
        QVERIFY(after.running);
        // Mode 0 leaves the mission alone, so the count may have grown since the first reading but
        // not shrunk.
        QVERIFY(after.samples >= logged->missionSampleCount());
        break;
    case 1:
        QVERIFY(after.running);
        // The new mission has just begun on the virtual clock and cannot hold more than its first
        // sample.
        QVERIFY(after.samples <= 1);
        QCOMPARE(after.interval, 600);
        QCOMPARE(after.comment, QStringLiteral("до: миссии")); // comment mode 0 keeps it
        break;
    case 2:
        QVERIFY(!after.running);
        break;
    case 3:
        QVERIFY(!after.running);
        QVERIFY(after.clockStopped);
        break;
    }
}

// The suffix is what the comment adds to the ROM text in a file name. Characters such as / and :
// turn into underscores, so "Склад/7:А" gives "_Склад_7_А". An empty comment still leaves the
// joining underscore.
void TestAutoProgForm::names_data()
{
    QTest::addColumn<int>("addComment");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << 0 << "Склад/7:А" << "";
    QTest::newRow("with comment") << 1 << "Склад/7:А" << "_Склад_7_А";
    QTest::newRow("empty comment") << 1 << "" << "_";
}

// Processes the same logger twice. The second time the wanted names are taken, so the page has to
// find free ones without touching what is there.
void TestAutoProgForm::names()
{
    QFETCH(int, addComment);
    QFETCH(QString, comment);
    QFETCH(QString, suffix);
    Fixture f;
    auto chip = f.logger("DS1922L", 0x77);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    Settings::instance().setAddComment(addComment);
    f.setFormats(true, false, true);
    TabletProgSettings task = Fixture::missionTask();
    task.commentMode = 1;
    task.comment = comment;
    f.setTask(task);
    // The first processing writes the comment; the second names its files after it.
    f.attachAndPoll(chip);
    TabletDevice *d = f.deviceOf(chip);
    QVERIFY(d);
    const QString rom = d->romString();
    COMPARE_LIST(f.statuses(), (QStringList{kSavedVld, kSavedCsv, kStarted}));

    // A VLD name already taken, and a folder under the CSV name with _2.
    const QString base = rom + suffix;
    QDir dir(f.autosaveDir);
    const QString taken = base + ".vld";
    // In the plain row the first processing has already made this file. In the comment rows it
    // used the logger's earlier comment, so the name is taken here by hand.
    if (!QFileInfo::exists(dir.filePath(taken)))
        QVERIFY(writeBytes(dir.filePath(taken), "somebody else's file"));
    const QByteArray takenBytes = fileBytes(dir.filePath(taken));
    // A folder blocks a name as well as a file does. With the plain name and _2 both gone, the CSV
    // must go to _3.
    QVERIFY(dir.mkdir(base + "_2.csv"));
    if (QFileInfo::exists(dir.filePath(base + ".csv")) == false)
        QVERIFY(writeBytes(dir.filePath(base + ".csv"), "x"));

    QVERIFY(page.isReady());
    // With false as the second argument a logger that is already listed is passed over without a
    // question or a row.
    page.processDevice(d, false); // already listed: nothing
    QCOMPARE(f.rows().size(), 3);
    // The answer is queued before the call, because the question opens and closes inside
    // processDevice().
    f.dialogs->answer(QStringLiteral("Да"));
    page.processDevice(d, true);
    COMPARE_LIST(f.statuses(), (QStringList{kSavedVld, kSavedCsv, kStarted, kSavedVld, kSavedCsv, kStarted}));
    // Numbers are counted for each format separately: the VLD stops at _2 while the CSV of the
    // same processing goes to _3.
    QVERIFY(QFileInfo(dir.filePath(base + "_2.vld")).isFile());
    QVERIFY(QFileInfo(dir.filePath(base + "_3.csv")).isFile());
    // The file that was in the way keeps its bytes.
    QCOMPARE(fileBytes(dir.filePath(taken)), takenBytes);
}

// Puts four loggers on the bus together and checks that a poll takes one of them, that a finished
// logger is not taken again, and that clearing the table forgets them all.
void TestAutoProgForm::oneLoggerPerPollInTurn()
{
    Fixture f;
    QVector<std::shared_ptr<RomDevice>> chips;
    const QStringList models{"DS1921G", "DS1922L", "DS1925L", "DS1923"};
    for (int i = 0; i < models.size(); ++i)
        chips << f.logger(models.at(i), 0x100 + i, 2);
    AutoProgForm &page = f.makePanel();
    f.setFormats(true, false, false);
    f.setTask(Fixture::missionTask());
    // All are attached before the first poll, so the page has to choose; attachAndPoll() would
    // hand them over singly.
    for (const auto &chip : chips)
        f.bus->bus->attach(chip);
    for (int poll = 1; poll <= models.size(); ++poll) {
        f.panel->poll();
        // A logger brings two rows, saved and started: after the third poll there are 6 rows and 3
        // processed loggers.
        QCOMPARE(f.rows().size(), 2 * poll);
        QCOMPARE(page.processedLoggers().size(), poll);
    }
    // Everything is listed by now, so one more poll must not add a row.
    f.panel->poll();
    QCOMPARE(f.rows().size(), 2 * models.size());
    QCOMPARE(f.sounds->played, QVector<Sound>(models.size(), Sound::Good));
    QCOMPARE(f.autosaveFiles().size(), models.size());

    // The button empties the list of processed loggers along with the table.
    page.findChild<QPushButton *>("bt_clearTable")->click();
    QCOMPARE(f.table()->rowCount(), 0);
    QCOMPARE(page.processedLoggers().size(), 0);
    // The answer is there in case the page asks; the count of questions below shows that it did
    // not.
    f.dialogs->answer(QStringLiteral("Да"));
    page.processDevice(f.deviceOf(chips.first()), true);
    QCOMPARE(f.dialogs->asked.size(), 0); // not listed any more: no question
    // Numbering starts again after the clearing: this processing made two rows and the newest is
    // number 2.
    QCOMPARE(f.rows().first().first(), QStringLiteral("2"));
}

// The number is how many bytes the bus carries before the logger leaves. After 30 the DS1922L
// gives the text about a password, after 300 and 900 the plain read error; the DS1921G gives the
// read error already after 50.
void TestAutoProgForm::pulledMidRead_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("row");
    const QString notIdentified = QStringLiteral("Ошибка! Возможно, регистратор защищён паролем");
    QTest::newRow("DS1922L after 30 bytes") << "DS1922L" << 30 << notIdentified;
    for (int bytes : {300, 900})
        QTest::addRow("DS1922L after %d bytes", bytes) << "DS1922L" << bytes << kReadError;
    for (int bytes : {50, 700})
        QTest::addRow("DS1921G after %d bytes", bytes) << "DS1921G" << bytes << kReadError;
}

// A logger that leaves while it is read must end in one row and the bad sound, with no file and no
// attempt to write to it.
void TestAutoProgForm::pulledMidRead()
{
    QFETCH(QString, model);
    QFETCH(int, bytes);
    QFETCH(QString, row);
    Fixture f;
    auto chip = f.logger(model, 0x31);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(true, true, true);
    f.setTask(Fixture::missionTask());
    f.bus->bus->attach(chip);
    // The count is set between attaching and polling, which is why attachAndPoll() is not used
    // here.
    f.bus->bus->leaveAfterBytes(chip.get(), bytes);
    f.panel->poll();
    COMPARE_LIST(f.statuses(), QStringList{row});
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Bad});
    // Nothing is saved from a partial read, though all three formats are chosen.
    COMPARE_LIST(f.autosaveFiles(), QStringList());
    QVERIFY(page.isReady());
    QVERIFY(!page.progressWindow()->isVisible());
    // The next poll drops the logger from the session and adds no second row about it.
    f.panel->poll();
    QVERIFY(!f.deviceOf(chip));
    QCOMPARE(f.rows().size(), 1);
}

// Here the bytes are counted from the moment the busy box appears, so 3 breaks the writing at its
// very start and 150 well into it.
void TestAutoProgForm::pulledMidProgramming_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bytes");
    for (int bytes : {3, 20, 60, 150})
        QTest::addRow("DS1922L new mission after %d bytes", bytes) << "DS1922L" << 1 << bytes;
    for (int bytes : {3, 40})
        QTest::addRow("DS1921G new mission after %d bytes", bytes) << "DS1921G" << 1 << bytes;
    QTest::newRow("DS1925L stop") << "DS1925L" << 2 << 5;
    QTest::newRow("DS1922T storage") << "DS1922T" << 3 << 5;
}

// The save comes before the writing, so a logger lost while it is programmed still leaves its file
// behind.
void TestAutoProgForm::pulledMidProgramming()
{
    QFETCH(QString, model);
    QFETCH(int, mode);
    QFETCH(int, bytes);
    Fixture f;
    auto chip = f.logger(model, 0x32);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(true, false, false);
    TabletProgSettings task = Fixture::missionTask();
    task.progMode = mode;
    f.setTask(task);
    // The logger leaves once the busy box for the writing is up.
    bool armed = false;
    MsgForm *busy = page.busyWindow();
    // A local class cannot carry Q_OBJECT; it does not need to, as it only overrides a virtual
    // function.
    struct Filter : QObject
    {
        std::function<void()> onShow;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show && onShow)
                onShow();
            // False lets the event go on to the window, which would otherwise not handle its own
            // showing.
            return false;
        }
    } filter;
    filter.onShow = [&] {
        // The count is set at the first showing only; a later one must not set it again.
        if (!armed) {
            armed = true;
            f.bus->bus->leaveAfterBytes(chip.get(), bytes);
        }
    };
    // The filter is declared after the fixture and so destroyed before it; Qt removes a destroyed
    // filter from the objects it watches.
    busy->installEventFilter(&filter);
    f.attachAndPoll(chip);
    // Proves that the box was shown and the logger told to leave, so the error below comes from
    // that.
    QVERIFY(armed);
    COMPARE_LIST(f.statuses(), (QStringList{kSavedVld, kWriteError}));
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Bad});
    QVERIFY(page.isReady());
    QVERIFY(!busy->isVisible());
    QVERIFY(QFileInfo(f.autosaveDir + "/" + f.rows().first().at(2) + ".vld").size() > 0);
    f.panel->poll();
    QVERIFY(!f.deviceOf(chip));
}

// Three kinds of fault: files that cannot grow, a path that cannot be created, and a folder that
// cannot be synced. Failing files give a row per format, while a path that cannot be made ends the
// processing with one row for all.
void TestAutoProgForm::diskFaults_data()
{
    QTest::addColumn<int>("formats");
    QTest::addColumn<bool>("folderUnderFile");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("unsynced"); // the folder cannot be synced once a file has its name
    QTest::newRow("full disk, vld") << 1 << false << QStringList{"Ошибка сохранения VLD"} << false;
    QTest::newRow("full disk, all") << 7 << false
                                    << QStringList{"Ошибка сохранения VLD", "Ошибка сохранения PDF",
                                                   "Ошибка сохранения CSV"}
                                    << false;
    QTest::newRow("folder under a file") << 7 << true << QStringList{"Ошибка при создании пути"} << false;
    QTest::newRow("folder not synced, vld") << 1 << false << QStringList{"Ошибка сохранения VLD"} << true;
}

// Whatever the disk does, the page must report it, leave older files alone and not start the new
// mission, since that would wipe a log that was not saved.
void TestAutoProgForm::diskFaults()
{
    QFETCH(int, formats);
    QFETCH(bool, folderUnderFile);
    QFETCH(QStringList, expected);
    QFETCH(bool, unsynced);
    Fixture f;
    auto chip = f.logger("DS1922L", 0x33);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    QString folder = f.autosaveDir;
    QVERIFY(QDir().mkpath(folder));
    const QString earlier = folder + "/earlier.vld";
    // Written before any limit is set. Its 300 bytes are compared afterwards to show that a failed
    // save does not damage its neighbours.
    QVERIFY(writeBytes(earlier, QByteArray(300, 'e')));
    if (folderUnderFile) {
        // The path leads through a regular file, so creating the folder fails for every user, root
        // included.
        QVERIFY(writeBytes(folder + "/plain", "a regular file"));
        folder += "/plain/autosave";
    }
    f.setFormats(formats & 1, formats & 2, formats & 4, folder);
    f.setTask(Fixture::missionTask());
    TabletDevice *before = nullptr;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!folderUnderFile && !unsynced) {
            // No file may grow past 200 bytes from here on. The limit ends with the block, so the
            // test's later work is not held by it.
            limit = std::make_unique<FileSizeLimit>(200);
            QVERIFY(limit->ok());
        }
        // The earlier file names the folder whose sync fails.
        std::unique_ptr<FolderSyncs> syncs;
        if (unsynced)
            syncs = std::make_unique<FolderSyncs>(QFile::encodeName(earlier), EIO);
        f.attachAndPoll(chip);
        before = f.deviceOf(chip);
    }
    QVERIFY(before);
    COMPARE_LIST(f.statuses(), expected);
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Bad});
    QCOMPARE(fileBytes(earlier), QByteArray(300, 'e'));
    QStringList left = folderUnderFile ? QStringList{"earlier.vld", "plain"} : QStringList{"earlier.vld"};
    // A file whose folder could not be synced is in place, but the save counts as failed.
    if (unsynced) {
        // The name is put together from the ROM text in the row, as in a normal save.
        left.append(f.rows().first().at(2) + ".vld");
        left.sort();
    }
    COMPARE_LIST(f.autosaveFiles(), left);
    QVERIFY(page.isReady());
    // Neither cleared, re-missioned nor stopped: the mission runs on with its samples.
    const ChipState after = stateOf(before);
    QVERIFY(after.running);
    // The old mission logs every 60 seconds and has run 3 hours, about 180 samples. More than 100
    // therefore means the old log is still there, while a new mission would have one at most.
    QVERIFY(after.samples > 100);
    QCOMPARE(after.comment, QStringLiteral("до: миссии"));
}

// The two lists run in the same order, so a row reads as the failed and the later successful form
// of the same saves.
void TestAutoProgForm::fileNotSynced_data()
{
    QTest::addColumn<int>("formats");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("vld") << 1 << QStringList{"Ошибка сохранения VLD"} << QStringList{kSavedVld};
    QTest::newRow("pdf") << 2 << QStringList{"Ошибка сохранения PDF"} << QStringList{kSavedPdf};
    QTest::newRow("csv") << 4 << QStringList{"Ошибка сохранения CSV"} << QStringList{kSavedCsv};
    QTest::newRow("all") << 7
                         << QStringList{"Ошибка сохранения VLD", "Ошибка сохранения PDF", "Ошибка сохранения CSV"}
                         << QStringList{kSavedVld, kSavedPdf, kSavedCsv};
}

// A save whose data the disk did not take fails: its row says so, nothing is left in the
// autosave folder or the temporary folder, and no new mission clears the logger's log, also
// when it is processed again under the same fault. Once the disk takes the data, the next
// processing saves it and starts the new mission.
void TestAutoProgForm::fileNotSynced()
{
    QFETCH(int, formats);
    QFETCH(QStringList, failed);
    QFETCH(QStringList, saved);
    Fixture f;
    auto chip = f.logger("DS1922L", 0x3F);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    QVERIFY(QDir().mkpath(f.autosaveDir));
    f.setFormats(formats & 1, formats & 2, formats & 4);
    f.setTask(Fixture::missionTask());
    // A temporary folder of the test's own, so that a working file left behind by a failed save
    // would show up in the listing below.
    PrivateTemporaryFolder temp;
    QVERIFY(temp.ok());
    TabletDevice *d = nullptr;
    {
        // Both processings run under the fault. The logger is listed after the first one even
        // though it failed, so the second has to be confirmed.
        FileSyncs fault(EIO);
        f.attachAndPoll(chip);
        d = f.deviceOf(chip);
        QVERIFY(d);
        f.dialogs->answer(QStringLiteral("Да"));
        page.processDevice(d, true);
    }
    // Each round gives the failed rows alone: no start follows, and the second round does not go
    // differently from the first.
    COMPARE_LIST(f.statuses(), failed + failed);
    QCOMPARE(f.sounds->played, (QVector<Sound>{Sound::Bad, Sound::Bad}));
    COMPARE_LIST(f.autosaveFiles(), QStringList());
    COMPARE_LIST(folderEntries(temp.path()), QStringList());
    const ChipState before = stateOf(d);
    QVERIFY(before.running);
    QVERIFY(before.samples > 100);
    QCOMPARE(before.comment, QStringLiteral("до: миссии"));

    // The fault is gone with its block; the same logger and the same task now go through.
    f.dialogs->answer(QStringLiteral("Да"));
    page.processDevice(d, true);
    COMPARE_LIST(f.statuses(), failed + failed + saved + QStringList{kStarted});
    QCOMPARE(f.autosaveFiles().size(), saved.size());
    // Fewer samples than before shows that the new mission replaced the log, after it had been
    // saved.
    QVERIFY(stateOf(f.deviceOf(chip)).samples < before.samples);
}

void TestAutoProgForm::dropBox_data()
{
    QTest::addColumn<int>("syncError"); // of the sync of the new file's file system, 0: it syncs
    QTest::newRow("saved") << 0;
    QTest::newRow("its file system not synced") << EIO;
}

// An autosave folder the program may write and search but not read (a drop box): each
// logger is saved once, under its name, and its new mission starts. Where the file system
// cannot be synced either, the file is in place, but the save counts as failed and the
// logger is left as it was.
void TestAutoProgForm::dropBox()
{
    QFETCH(int, syncError);
    Fixture f;
    auto chip = f.logger("DS1922L", 0x40);
    QVERIFY(chip);
    f.makePanel();
    QVERIFY(QDir().mkpath(f.autosaveDir));
    f.setFormats(true, false, true);
    f.setTask(Fixture::missionTask());
    TabletDevice *d = nullptr;
    {
        // The folder is closed to reading just for the processing; after the block the test can
        // list it and open the files again.
        DropBox box(f.autosaveDir);
        QVERIFY(box.ok());
        std::unique_ptr<UnreadableFolder> failing;
        if (syncError != 0)
            failing = std::make_unique<UnreadableFolder>(QFile::encodeName(f.autosaveDir), syncError);
        f.attachAndPoll(chip);
        d = f.deviceOf(chip);
        QVERIFY(d);
    }
    const QString rom = d->romString();
    // Both files are there under their plain names in either row, even where the save is reported
    // as failed.
    COMPARE_LIST(f.autosaveFiles(), (QStringList{rom + ".csv", rom + ".vld"}));
    QVERIFY(readDataFile(f.autosaveDir + "/" + rom + ".vld", nullptr, nullptr) == 1);
    const ChipState after = stateOf(d);
    if (syncError == 0) {
        COMPARE_LIST(f.statuses(), (QStringList{kSavedVld, kSavedCsv, kStarted}));
        QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Good});
        // The old mission held about 180 samples, so fewer than 100 can only be the new one.
        QVERIFY(after.samples < 100);
        return;
    }
    // With the sync failing there is no start row: the files are in place but do not count, so the
    // log must stay on the logger.
    COMPARE_LIST(f.statuses(), (QStringList{"Ошибка сохранения VLD", "Ошибка сохранения CSV"}));
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Bad});
    QVERIFY(after.running);
    QVERIFY(after.samples > 100);
    QCOMPARE(after.comment, QStringLiteral("до: миссии"));
}

// With 0 hours the logger has not run a mission before; the page has to start one there as well as
// on a logger with samples.
void TestAutoProgForm::newMissionWithoutFormat_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("hours");
    QTest::newRow("DS1922L with samples") << "DS1922L" << 3;
    QTest::newRow("DS1922L fresh") << "DS1922L" << 0;
    QTest::newRow("DS1921G with samples") << "DS1921G" << 3;
    QTest::newRow("DS1925L fresh") << "DS1925L" << 0;
}

// With no format chosen the page goes straight to programming. The filter collects the texts of
// the busy box to check what the user is told meanwhile.
void TestAutoProgForm::newMissionWithoutFormat()
{
    QFETCH(QString, model);
    QFETCH(int, hours);
    Fixture f;
    auto chip = f.logger(model, 0x34, hours);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(false, false, false);
    f.setTask(Fixture::missionTask());
    QStringList busyTexts;
    struct Filter : QObject
    {
        // A local class cannot reach the function's variables, so it gets the address of the list.
        QStringList *texts;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // The text is taken at the moment of showing, because the same window is used again
            // with another one.
            if (e->type() == QEvent::Show)
                *texts << o->findChild<QLabel *>()->text();
            return false;
        }
    } filter;
    filter.texts = &busyTexts;
    page.busyWindow()->installEventFilter(&filter);
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), QStringList{kStarted});
    // The box comes up twice, first for the processing and then for the writing.
    QCOMPARE(busyTexts, (QStringList{"Идёт обработка регистратора...", "Идёт запись в регистратор...\nПожалуйста, подождите"}));
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Good});
    COMPARE_LIST(f.autosaveFiles(), QStringList());
    const ChipState after = stateOf(f.deviceOf(chip));
    QVERIFY(after.running);
    QCOMPARE(after.interval, 600);
}

// A setting the model cannot take gives a row of its own, but the mission still starts with the
// rest. The last column is the interval the logger ends up with.
void TestAutoProgForm::refusedStaging_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("interval");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("rollover");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("stagedInterval");
    // 90 seconds is not a whole number of minutes, so the page reports it and the logger runs with
    // one minute, 60 seconds.
    QTest::newRow("DS1921G seconds in the interval")
        << "DS1921G" << 90 << 10.0 << 30.0 << false
        << QStringList{kSavedVld, "Интервал измерений не должен содержать секунды", kStarted} << 60;
    QTest::newRow("DS1921H default thresholds")
        << "DS1921H" << 600 << 8.0 << 15.0 << false
        << QStringList{kSavedVld, "Нижний температурный порог за пределами измерения", kStarted} << 600;
    QTest::newRow("DS1925L ring buffer")
        << "DS1925L" << 600 << 10.0 << 30.0 << true
        << QStringList{kSavedVld, "Регистратор не поддерживает циклическую запись", kStarted} << 600;
    // The same ring buffer setting that the DS1925L refuses is accepted here, so no third row
    // appears.
    QTest::newRow("DS1922L all taken") << "DS1922L" << 600 << 10.0 << 30.0 << true
                                       << QStringList{kSavedVld, kStarted} << 600;
}

void TestAutoProgForm::refusedStaging()
{
    QFETCH(QString, model);
    QFETCH(int, interval);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, rollover);
    QFETCH(QStringList, expected);
    QFETCH(int, stagedInterval);
    Fixture f;
    auto chip = f.logger(model, 0x35);
    QVERIFY(chip);
    f.makePanel();
    f.setFormats(true, false, false);
    TabletProgSettings task = Fixture::missionTask(interval);
    task.tLow = low;
    task.tHigh = high;
    task.rollover = rollover;
    f.setTask(task);
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), expected);
    // Two rows are the save and the start. A third one is a refusal, and it turns the sound to the
    // bad one although the mission runs.
    const bool clean = expected.size() == 2;
    QCOMPARE(f.sounds->played, QVector<Sound>{clean ? Sound::Good : Sound::Bad});
    const ChipState after = stateOf(f.deviceOf(chip));
    QVERIFY(after.running);
    QCOMPARE(after.interval, stagedInterval);
}

// Reads and restarts a logger that asks for a password, and checks that the new mission does not
// switch the protection off.
void TestAutoProgForm::protectedLoggerKeepsProtection()
{
    Fixture f;
    auto chip = f.logger("DS1922L", 0x36);
    QVERIFY(chip);
    auto *ds1922 = static_cast<onewire::emu::Ds1922Chip *>(chip.get());
    // Different passwords for reading and for full access, both switched on. The settings are
    // given the second one, which the writing needs.
    ds1922->setPasswords(QByteArray("secret12"), QByteArray("secret34"), true);
    f.makePanel();
    const QByteArray full("secret34");
    // setPassword() takes a bare pointer without a length; the text here is 8 bytes long, like the
    // one set on the chip.
    Settings::instance().setPassword(reinterpret_cast<const unsigned char *>(full.constData()));
    Settings::instance().passwordEnabled = true;
    f.setFormats(true, false, false);
    f.setTask(Fixture::missionTask());
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), (QStringList{kSavedVld, kStarted}));
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Good});
    const ChipState after = stateOf(f.deviceOf(chip));
    QVERIFY(after.running);
    QVERIFY(after.passwordEnabled);
}

// No task is set, so a processing is a single save with one row. That makes it easy to see whether
// an answer led to another one.
void TestAutoProgForm::reprocessQuestion()
{
    Fixture f;
    auto chip = f.logger("DS1921G", 0x37);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(true, false, false);
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), QStringList{kSavedVld});
    TabletDevice *d = f.deviceOf(chip);
    const QString question = QStringLiteral("Регистратор %1 уже обработан.\n").arg(d->romString()) + kAgain;
    // With "Нет" the question is asked but no row is added.
    f.dialogs->answer(QStringLiteral("Нет"));
    page.processDevice(d, true);
    COMPARE_LIST(f.askedTexts(), QStringList{question});
    QCOMPARE(f.rows().size(), 1);
    f.dialogs->answer(QStringLiteral("Да"));
    page.processDevice(d, true);
    COMPARE_LIST(f.statuses(), (QStringList{kSavedVld, kSavedVld}));
    QCOMPARE(f.rows().first().first(), QStringLiteral("2"));
    // The repeat does not overwrite the first file, it adds a second one with _2.
    COMPARE_LIST(f.autosaveFiles(), (QStringList{d->romString() + ".vld", d->romString() + "_2.vld"}));
    QCOMPARE(f.sounds->played, (QVector<Sound>{Sound::Good, Sound::Good}));
}

void TestAutoProgForm::reprocessAfterLoggerLeft()
{
    Fixture f;
    auto chip = f.logger("DS1922L", 0x38);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(true, false, false);
    f.setTask(Fixture::missionTask());
    f.attachAndPoll(chip);
    QCOMPARE(f.rows().size(), 2);
    TabletDevice *d = f.deviceOf(chip);
    // Copied now, because d is no longer valid once the logger has left during the question.
    const QString romText = d->romString();
    const QString model = d->modelName();
    const QString question = QStringLiteral("Регистратор %1 уже обработан.\n").arg(d->romString()) + kAgain;
    // Runs while the question is open: the logger leaves and a poll notices it before the user's
    // answer arrives. The trace is cleared last, so whatever is in it afterwards came after the
    // question.
    f.dialogs->during(question, [&] {
        f.bus->bus->detach(chip.get());
        f.panel->poll();
        f.bus->bus->clearTrace();
    });
    f.dialogs->answer(QStringLiteral("Да"));
    const int played = f.sounds->played.size();
    page.processDevice(d, true);
    QVERIFY(!f.deviceOf(chip));
    // The answer is not dropped without a word: the row says why nothing was done.
    QCOMPARE(f.rows().size(), 3);
    COMPARE_LIST(f.rows().first(), (QStringList{"3", model, romText, "Выбранный регистратор был отключен"}));
    // The row is the whole reaction; no sound goes with it.
    QCOMPARE(f.sounds->played.size(), played);
    QVERIFY(page.isReady());
    // After the question nothing touched the bus.
    COMPARE_LIST(f.bus->bus->traceLines(), QStringList());
}

void TestAutoProgForm::reprocessWhileAnotherWaits_data()
{
    QTest::addColumn<bool>("cancel"); // the other logger's comment prompt given up
    QTest::newRow("other started") << false;
    QTest::newRow("other cancelled") << true;
}

// Another logger handed over while the question is open waits for its comment: the repeat
// the user asked for follows it, however that logger's prompt ends.
void TestAutoProgForm::reprocessWhileAnotherWaits()
{
    QFETCH(bool, cancel);
    Fixture f;
    auto first = f.logger("DS1921G", 0x3D);
    auto second = f.logger("DS1922L", 0x3E);
    QVERIFY(first && second);
    AutoProgForm &page = f.makePanel();
    f.setFormats(true, false, false);
    // Processed before a task exists, so the first logger is listed after its save, without a
    // prompt.
    f.attachAndPoll(first);
    COMPARE_LIST(f.statuses(), QStringList{kSavedVld});
    TabletProgSettings task = Fixture::missionTask();
    // Comment mode 2 makes the page ask for the comment of the next mission. Set only now, it
    // stops the second logger at the prompt.
    task.commentMode = 2;
    f.setTask(task);
    TabletDevice *d = f.deviceOf(first);
    const QString firstRom = d->romString();
    const QString question = QStringLiteral("Регистратор %1 уже обработан.\n").arg(firstRom) + kAgain;
    // The second logger arrives while the user is still being asked about the first, and the page
    // takes it at once.
    f.dialogs->during(question, [&] { f.attachAndPoll(second); });
    f.dialogs->answer(QStringLiteral("Да"));
    page.processDevice(d, true);
    CommentProgForm *prompt = page.commentWindow();
    QVERIFY(prompt->isVisible());
    const QString secondRom = f.deviceOf(second)->romString();
    // The answer "Да" must not push the first logger in between: the second one is still in work.
    QCOMPARE(page.deviceInWork()->romString(), secondRom);

    if (cancel) {
        // The cancel button asks for confirmation, and the answer has to be queued before the
        // click.
        f.dialogs->answer(QStringLiteral("Да"));
        prompt->findChild<QPushButton *>("bt_cancel")->click();
    } else {
        prompt->findChild<QPushButton *>("bt_apply")->click();
    }
    // The first logger follows from the event loop, up to its own comment prompt.
    QCoreApplication::sendPostedEvents();
    QVERIFY(prompt->isVisible());
    QVERIFY(page.deviceInWork());
    QCOMPARE(page.deviceInWork()->romString(), firstRom);
    prompt->findChild<QPushButton *>("bt_apply")->click();
    QVERIFY(page.isReady());
    // The ROM text in front of each status shows which logger a row belongs to: the first saved,
    // the second saved and ended, then the first saved again and started.
    QStringList byLogger;
    const QVector<Row> rows = f.rows();
    for (int r = rows.size() - 1; r >= 0; --r)
        byLogger << rows.at(r).at(2) + QLatin1Char(' ') + rows.at(r).at(3);
    const QString secondEnd = cancel ? QStringLiteral("Прервано пользователем") : kStarted;
    COMPARE_LIST(byLogger,
                 (QStringList{firstRom + ' ' + kSavedVld, secondRom + ' ' + kSavedVld, secondRom + ' ' + secondEnd,
                              firstRom + ' ' + kSavedVld, firstRom + ' ' + kStarted}));
    // One sound for each of the three processings; a cancelled one counts as bad.
    QCOMPARE(f.sounds->played, (QVector<Sound>{Sound::Good, cancel ? Sound::Bad : Sound::Good, Sound::Good}));
    QVERIFY(stateOf(f.deviceOf(first)).running);
}

void TestAutoProgForm::commentPrompt_data()
{
    QTest::addColumn<QStringList>("answers"); // "apply:TEXT", "cancel:Да|Нет", "close:Да|Нет"
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("comment"); // the logger's comment afterwards
    QTest::newRow("apply") << QStringList{"apply:Камера 4"} << QStringList{kSavedVld, kStarted} << "Камера 4";
    // 31 Cyrillic letters would take 62 bytes in UTF-8, so this row shows that the limit counts
    // characters.
    QTest::newRow("31 characters") << QStringList{"apply:" + QString(31, QChar(0x416))}
                                   << QStringList{kSavedVld, kStarted} << QString(31, QChar(0x416));
    QTest::newRow("32 characters refused, then 31")
        << QStringList{"apply:" + QString(32, 'x'), "apply:" + QString(31, 'x')}
        << QStringList{kSavedVld, kStarted} << QString(31, 'x');
    // An empty comment is accepted and replaces the old one.
    QTest::newRow("empty") << QStringList{"apply:"} << QStringList{kSavedVld, kStarted} << "";
    QTest::newRow("cancel, no, then yes")
        << QStringList{"cancel:Нет", "cancel:Да"} << QStringList{kSavedVld, "Прервано пользователем"} << "до: миссии";
    QTest::newRow("title-bar close") << QStringList{"close:Да"} << QStringList{kSavedVld, "Прервано пользователем"}
                                     << "до: миссии";
    QTest::newRow("title-bar close, no, then apply")
        << QStringList{"close:Нет", "apply:Новый"} << QStringList{kSavedVld, kStarted} << "Новый";
}

// Plays a list of answers to the prompt. Until one of them is final the prompt must stay open and
// the logger untouched.
void TestAutoProgForm::commentPrompt()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, expected);
    QFETCH(QString, comment);
    Fixture f;
    auto chip = f.logger("DS1922L", 0x39);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(true, false, false);
    TabletProgSettings task = Fixture::missionTask();
    task.commentMode = 2;
    f.setTask(task);
    f.attachAndPoll(chip);
    CommentProgForm *prompt = page.commentWindow();
    QVERIFY(prompt->isVisible());
    // The page counts as busy as long as the prompt is open.
    QVERIFY(!page.isReady());
    QCOMPARE(prompt->findChild<QLabel *>("lb_deviceField")->text(), f.deviceOf(chip)->modelName());
    QCOMPARE(prompt->findChild<QLabel *>("lb_serialField")->text(), f.deviceOf(chip)->romString());
    // The prompt starts with the comment the logger carries now.
    QCOMPARE(prompt->findChild<QLineEdit *>("ed_comment")->text(), QStringLiteral("до: миссии"));
    QVERIFY(saveWindowGrab(prompt, QStringLiteral("open")));
    // The log is saved before the prompt opens, so giving up the start loses no data. The sound
    // waits for the end.
    COMPARE_LIST(f.statuses(), QStringList{kSavedVld});
    QVERIFY(f.sounds->played.isEmpty());
    // The poll holds while the prompt is open; nothing has been written to the logger.
    f.bus->bus->clearTrace();
    f.panel->poll();
    QVERIFY(f.bus->bus->trace().isEmpty());

    for (const QString &answer : answers) {
        const QString kind = answer.section(':', 0, 0);
        // Everything after the first colon, so a comment may itself contain colons.
        const QString value = answer.section(':', 1);
        const int asked = f.dialogs->asked.size();
        if (kind == "apply") {
            prompt->findChild<QLineEdit *>("ed_comment")->setText(value);
            // One character over the limit brings a message; the prompt keeps the text so that the
            // user can shorten it, and the next answer of the row does so.
            if (value.size() > 31) {
                prompt->findChild<QPushButton *>("bt_apply")->click();
                QCOMPARE(f.dialogs->asked.size(), asked + 1);
                QCOMPARE(f.dialogs->asked.last().text, QStringLiteral("Максимальный размер комментария: 31"));
                QVERIFY(prompt->isVisible());
                QCOMPARE(prompt->text(), value);
                QVERIFY(f.bus->bus->trace().isEmpty());
                continue;
            }
            prompt->findChild<QPushButton *>("bt_apply")->click();
        } else {
            f.dialogs->answer(value);
            // For the title bar, close() answers false when the user refuses. With "Нет" it must
            // therefore be false; with "Да" its result does not matter.
            if (kind == "cancel")
                prompt->findChild<QPushButton *>("bt_cancel")->click();
            else
                QVERIFY(!prompt->close() || value == "Да");
            QCOMPARE(f.dialogs->asked.last().text, QStringLiteral("Прервать запуск миссии?"));
            // Refusing to give up returns to the prompt as it was, with nothing sent to the
            // logger.
            if (value == "Нет") {
                QVERIFY(prompt->isVisible());
                QVERIFY(f.bus->bus->trace().isEmpty());
                continue;
            }
        }
    }
    QVERIFY(!prompt->isVisible());
    QVERIFY(page.isReady());
    COMPARE_LIST(f.statuses(), expected);
    const bool good = expected.last() == kStarted;
    QCOMPARE(f.sounds->played, QVector<Sound>{good ? Sound::Good : Sound::Bad});
    const ChipState after = stateOf(f.deviceOf(chip));
    QCOMPARE(after.comment, comment);
    QCOMPARE(after.running, true); // a cancelled start leaves the old mission running
    // 600 is the interval of the task, 60 that of the mission the logger came with.
    QCOMPARE(after.interval, good ? 600 : 60);
}

// The start keeps clear of the change of minute. From 57 it waits 5 seconds and from 0 it waits 2,
// in both cases reaching second 2 of a minute; from 30 it does not wait.
void TestAutoProgForm::startWait_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("waitSeconds");
    QTest::newRow("57") << 57 << 5;
    QTest::newRow("30") << 30 << 0;
    QTest::newRow("0") << 0 << 2;
}

void TestAutoProgForm::startWait()
{
    QFETCH(int, second);
    QFETCH(int, waitSeconds);
    Fixture f;
    auto chip = f.logger("DS1922L", 0x3A, 0);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(false, false, false);
    TabletProgSettings task = Fixture::missionTask();
    // The prompt is used to stop the processing just before the start, so the clock can be put on
    // the chosen second.
    task.commentMode = 2;
    // With zone 0 the logger's clock runs in UTC and can be compared directly with the chosen
    // instant.
    task.timeZone = 0;
    f.setTask(task);
    f.attachAndPoll(chip);
    QVERIFY(page.commentWindow()->isVisible());
    // The logger's estimated clock reads the chosen second when the start is prepared.
    const QDateTime at = utc(2026, 6, 10, 12, 20, second);
    f.clock->setMSecsSinceEpoch(at.toMSecsSinceEpoch());
    f.clock->clearWaits();
    page.commentWindow()->findChild<QPushButton *>("bt_apply")->click();
    COMPARE_LIST(f.statuses(), QStringList{kStarted});
    // The logger's clock was set from the PC one second ahead of the moment after the wait.
    const QDateTime loggerClock = clockFieldsOf(f.deviceOf(chip));
    QVERIFY(loggerClock.isValid());
    // Made up of the wait, the one second ahead and the bus time: 6 to 8 for second 57, 1 to 3 for
    // second 30, 3 to 5 for second 0.
    const qint64 ahead = at.secsTo(loggerClock);
    // The writes themselves take under a second of bus time here.
    QVERIFY2(ahead >= waitSeconds + 1 && ahead <= waitSeconds + 3, qPrintable(QString::number(ahead)));
}

void TestAutoProgForm::taskZoneAcrossDaylightSaving_data()
{
    QTest::addColumn<QDateTime>("pc");
    QTest::addColumn<QDateTime>("otherSide"); // an instant on the other side of the change
    // The PC runs in Europe/Berlin; summer time begins 2026-03-29 at 01:00 UTC and ends
    // 2026-10-25 at 01:00 UTC, when 02:00 to 03:00 comes twice.
    QTest::newRow("winter side") << utc(2026, 3, 29, 0, 40, 20) << utc(2026, 3, 29, 1, 20, 20);
    QTest::newRow("summer side") << utc(2026, 3, 29, 1, 20, 20) << utc(2026, 3, 29, 0, 40, 20);
    // Both instants read 02:30:20 on the wall in Berlin, first in summer time and then in winter
    // time.
    QTest::newRow("autumn, repeated hour") << utc(2026, 10, 25, 0, 30, 20) << utc(2026, 10, 25, 1, 30, 20);
}

// The task names a fixed offset, so the logger's clock must follow that and not the computer's
// zone, also next to a change of summer time.
void TestAutoProgForm::taskZoneAcrossDaylightSaving()
{
    QFETCH(QDateTime, pc);
    QFETCH(QDateTime, otherSide);
    // The row has a meaning only if the computer's offset differs between the two instants, so
    // this is checked first.
    VERIFY_ZONE_CHANGES(pc.toMSecsSinceEpoch(), otherSide.toMSecsSinceEpoch());
    Fixture f;
    f.clock->setMSecsSinceEpoch(pc.toMSecsSinceEpoch());
    auto chip = f.logger("DS1921G", 0x3B, 0);
    QVERIFY(chip);
    f.makePanel();
    f.setFormats(false, false, false);
    TabletProgSettings task = Fixture::missionTask();
    // Five hours is neither of Berlin's offsets, 1 and 2, so a clock set to local time would be
    // hours off.
    task.timeZone = 5;
    f.setTask(task);
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), QStringList{kStarted});
    const QDateTime loggerClock = clockFieldsOf(f.deviceOf(chip));
    QVERIFY(loggerClock.isValid());
    // The expected wall time, labelled UTC like the value from clockFieldsOf(): 00:40:20 UTC
    // becomes 05:40:20.
    const QDateTime inZone = QDateTime::fromMSecsSinceEpoch(f.clock->currentMSecsSinceEpoch() + 5 * 3600 * 1000LL, Qt::UTC);
    QVERIFY2(qAbs(loggerClock.secsTo(inZone)) <= 3, qPrintable(loggerClock.toString(Qt::ISODate)));
}

void TestAutoProgForm::computerClockInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("utc");
    QTest::newRow("Europe/Berlin summer") << QByteArray("Europe/Berlin") << utc(2026, 6, 10, 10, 0, 20);
    QTest::newRow("Europe/Berlin winter") << QByteArray("Europe/Berlin") << utc(2026, 1, 10, 11, 0, 20);
    // The other zones and instants come from a shared list, so a zone added there is tested here
    // too.
    for (const ZoneInstant &z : zoneInstants())
        QTest::newRow(z.row) << z.zone << z.utc;
}

// A task made on this computer sets every logger's clock to the computer's wall time.
void TestAutoProgForm::computerClockInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, utc);
    // Set before the fixture is built and undone after it is gone, so the zone holds for
    // everything the page does.
    TimeZoneScope tz(zone.constData());
    Fixture f;
    f.clock->setMSecsSinceEpoch(utc.toMSecsSinceEpoch());
    auto chip = f.logger("DS1922L", 0x3F, 0);
    QVERIFY(chip);
    f.makePanel();
    f.setFormats(false, false, false);
    // Has to be made after the zone is set, because the record takes the offset the computer has
    // at that moment.
    TabletProgSettings task; // the computer's offset, as a new record takes it
    task.progMode = TabletProgSettings::ProgNewMission;
    task.tLow = 10.0;
    task.tHigh = 30.0;
    task.interval = 600;
    f.setTask(task);
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), QStringList{kStarted});
    const QDateTime loggerClock = clockFieldsOf(f.deviceOf(chip));
    QVERIFY(loggerClock.isValid());
    const QDateTime pcWall = vl::localNow();
    // A few seconds are allowed for the second added at the start and for the time on the bus.
    QVERIFY2(qAbs(loggerClock.secsTo(pcWall)) <= 3,
             qPrintable(loggerClock.toString(Qt::ISODate) + QLatin1String(" / ") + pcWall.toString(Qt::ISODate)));
}

void TestAutoProgForm::taskMadeEarlierFollowsTheComputer_data()
{
    QTest::addColumn<QByteArray>("zone"); // the computer's zone at the start
    QTest::addColumn<QDateTime>("utc");   // the instant of the start
    QTest::addColumn<bool>("restart");    // the program ran again in between
    // The task is applied in Berlin in winter (UTC+1).
    QTest::newRow("summer, the same run") << QByteArray("Europe/Berlin") << utc(2026, 6, 10, 10, 0, 20) << false;
    QTest::newRow("summer, applied again") << QByteArray("Europe/Berlin") << utc(2026, 6, 10, 10, 0, 20) << true;
    // 20 seconds after the change: the wall shows 03:00:20 where winter time would have shown
    // 02:00:20.
    QTest::newRow("just after the spring change")
        << QByteArray("Europe/Berlin") << utc(2026, 3, 29, 1, 0, 20) << false;
    QTest::newRow("Asia/Kolkata, the same run")
        << QByteArray("Asia/Kolkata") << utc(2026, 1, 20, 9, 30, 20) << false;
    QTest::newRow("Asia/Kolkata, applied again")
        << QByteArray("Asia/Kolkata") << utc(2026, 1, 20, 9, 30, 20) << true;
    // St. John's is at UTC-2:30 in June and Kolkata at UTC+5:30, so offsets that are not whole
    // hours are covered on both sides of UTC.
    QTest::newRow("America/St_Johns, applied again")
        << QByteArray("America/St_Johns") << utc(2026, 6, 10, 14, 30, 20) << true;
}

// A task whose zone the user left at the computer's sets every logger to the computer's
// wall time when it is used, after a change of summer time or of the computer's zone.
void TestAutoProgForm::taskMadeEarlierFollowsTheComputer()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, utc);
    QFETCH(bool, restart);
    Fixture f;
    // The leading :: reaches the function, which is hidden here by the fetched variable of the
    // same name.
    f.clock->setMSecsSinceEpoch(::utc(2026, 1, 10, 11, 0, 20).toMSecsSinceEpoch());
    // Goes through the window's own controls instead of setTask(), because the zone has to be left
    // as the editor offers it for the task to follow the computer.
    const auto applyNewMission = [&f](AutoProgForm &page) {
        page.findChild<QPushButton *>("bt_progSettings")->click();
        TabletProgSettingsForm *editor = page.progSettingsWindow();
        QVERIFY(editor->isVisible());
        auto *mode = editor->findChild<QComboBox *>("cb_progMode");
        mode->setCurrentIndex(TabletProgSettings::ProgNewMission);
        // Setting the index in code does not send activated(), which Qt keeps for the user's
        // choice, so it is sent by hand.
        emit mode->activated(TabletProgSettings::ProgNewMission);
        f.dialogs->answer(QStringLiteral("Да")); // no save format: the logs are wiped
        editor->findChild<QPushButton *>("bt_apply")->click();
        QVERIFY(editor->isHidden());
    };
    AutoProgForm *page = &f.makePanel();
    f.setFormats(false, false, false);
    applyNewMission(*page);
    // The condition for all that follows: the applied task stores no fixed offset of the user's
    // but follows the computer.
    QVERIFY(f.task().followsComputer());
    const qint64 appliedMs = f.clock->currentMSecsSinceEpoch();
    const int appliedOffset = zonecheck::offsetAt(appliedMs);
    const QString applied = zonecheck::describe(appliedMs);

    // The zone changes after the task has been applied, and before the logger appears.
    TimeZoneScope tz(zone.constData());
    f.clock->setMSecsSinceEpoch(utc.toMSecsSinceEpoch());
    // Stops a row whose two moments share an offset; the task would then be right by chance.
    QVERIFY2(zonecheck::offsetAt(utc.toMSecsSinceEpoch()) != appliedOffset,
             qPrintable(QStringLiteral(
                            "the task applied at %1 is used at %2, at the same offset: the row changes nothing")
                            .arg(applied, zonecheck::describe(utc.toMSecsSinceEpoch()))));
    // Stands for a new run of the program: settings loaded anew, a new panel, and the task applied
    // again in the new zone.
    if (restart) {
        Settings::resetForTesting();
        page = &f.makePanel();
        f.setFormats(false, false, false);
        applyNewMission(*page);
    }
    auto chip = f.logger("DS1922L", 0x40, 0);
    QVERIFY(chip);
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), QStringList{kStarted});
    const QDateTime loggerClock = clockFieldsOf(f.deviceOf(chip));
    QVERIFY(loggerClock.isValid());
    // Read back after the start: ahead by the second the start adds, less the bus time.
    const qint64 ahead = vl::localNow().secsTo(loggerClock);
    QVERIFY2(qAbs(ahead) <= 2, qPrintable(loggerClock.toString(Qt::ISODate) + QLatin1String(" / ")
                                          + vl::localNow().toString(Qt::ISODate)));
}

// With neither a format nor a mode there is nothing to do, and the page says so with a row and the
// bad sound instead of passing the logger over silently.
void TestAutoProgForm::noTask()
{
    Fixture f;
    auto chip = f.logger("DS1921Z", 0x3C);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(false, false, false);
    f.attachAndPoll(chip);
    COMPARE_LIST(f.statuses(), QStringList{"Задача обработки не назначена"});
    QCOMPARE(f.sounds->played, QVector<Sound>{Sound::Bad});
    QVERIFY(page.isReady());
    // Processed again: the same row, and no exchange on the bus at all.
    page.findChild<QPushButton *>("bt_clearTable")->click();
    // The table was cleared because a listed logger would be passed over with false below. The
    // trace is cleared so that it holds just the traffic of this call.
    f.bus->bus->clearTrace();
    page.processDevice(f.deviceOf(chip), false);
    COMPARE_LIST(f.statuses(), QStringList{"Задача обработки не назначена"});
    COMPARE_LIST(f.bus->bus->traceLines(), QStringList());
    QCOMPARE(f.sounds->played, (QVector<Sound>{Sound::Bad, Sound::Bad}));
}

// While one of the settings windows is open the page is not ready, and a poll must not start work
// with settings that are being edited.
void TestAutoProgForm::settingsWindowsHoldThePoll()
{
    Fixture f;
    auto chip = f.logger("DS1922L", 0x3E);
    QVERIFY(chip);
    AutoProgForm &page = f.makePanel();
    f.setFormats(false, false, false);
    page.findChild<QPushButton *>("bt_saveSettings")->click();
    TabletSaveSettingsForm *save = page.saveSettingsWindow();
    QVERIFY(save->isVisible());
    QVERIFY(!page.isReady());
    // The logger is on the bus from here on, but stays unnoticed until a later poll finds the page
    // ready.
    f.attachAndPoll(chip);
    QVERIFY(!f.deviceOf(chip)); // the poll did nothing at all
    save->findChild<QCheckBox *>("cb_csvFlag")->setChecked(true);
    save->findChild<QLineEdit *>("ed_path")->setText(f.autosaveDir);
    f.dialogs->answer(QStringLiteral("Да"));
    save->findChild<QPushButton *>("bt_apply")->click();
    QVERIFY(!save->isVisible());
    // Applying in the window brings the header up to date by itself, without the refresh that
    // setFormats() has to do.
    QCOMPARE(page.findChild<QLabel *>("lb_saveInfo")->text(), QStringLiteral("Сохранение в формате:  CSV"));
    QVERIFY(page.isReady());

    page.findChild<QPushButton *>("bt_progSettings")->click();
    QVERIFY(!page.isReady());
    // Closed without applying: the page is ready again and the task stays unset, which is why the
    // save is the only row at the end.
    page.progSettingsWindow()->hide();
    QVERIFY(page.isReady());
    f.panel->poll();
    TabletDevice *d = f.deviceOf(chip);
    QVERIFY(d);
    COMPARE_LIST(f.statuses(), QStringList{kSavedCsv});
    COMPARE_LIST(f.autosaveFiles(), QStringList{d->romString() + ".csv"});
}

void TestAutoProgForm::destructorLeavesLoggerInWork()
{
    // The panel is deleted while the comment prompt holds a logger in work: the session
    // deletes the logger first and the page must not touch it afterwards.
    auto f = std::make_unique<Fixture>();
    auto chip = f->logger("DS1922L", 0x3D);
    QVERIFY(chip);
    AutoProgForm &page = f->makePanel();
    f->setFormats(false, false, false);
    TabletProgSettings task = Fixture::missionTask();
    task.commentMode = 2;
    f->setTask(task);
    f->attachAndPoll(chip);
    QVERIFY(page.deviceInWork());
    // Only the panel goes; the bus and the sound player stay, so a late sound would still be
    // recorded. The page belongs to the panel, so the reference to it must not be used after this
    // line.
    f->panel.reset();
    QVERIFY(f->sounds->played.isEmpty());
}

// Supplies main() with the application object that widgets need. The include after it is required
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAutoProgForm)
#include "tst_autoprogform.moc"
