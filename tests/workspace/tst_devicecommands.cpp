// The logger panel's commands on the emulated bus: preconditions and their messages, both
// answers of every question, the logger pulled (and plugged in again) while a question or a
// message is open, saving in each format under each filter, read back, and why a save failed.

#include "panelfixture.h"

#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/newfile.h"
#include "tests/support/diskfaults.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/pdffiles.h"
#include "tests/support/publishseam.h"
#include "tests/support/readchecks.h"
#include "workspace/realtimeform.h"
#include "workspace/sequenceform.h"
#include "workspace/stateform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

using namespace panel;

namespace {

// Drives the logger panel's commands on an emulated bus and compares, word for word, what the user
// is asked and told. Before each data row init builds a new fixture; selectRunning or threeRunning
// then bring loggers with running missions to the panel. A test queues its answers first and calls
// the command afterwards, because the dialogs are answered inside that call. What is left behind
// is then checked: the recorded dialogs, the bus trace, the selected device, the open windows and
// the files on disk. The Russian strings below must match the program's messages exactly.
const QString kNone = QStringLiteral("Регистратор не выбран");
const QString kQuestionRunning = QStringLiteral("Запуск новой миссии прервёт выполнение текущей.\nПродолжить?");
const QString kQuestionSamples = QStringLiteral("Запуск новой миссии удалит текущие замеры.\nПродолжить?");
const QString kQuestionStop = QStringLiteral("Выполнение миссии будет прервано. Продолжить?");
const QString kStopped = QStringLiteral("Миссия успешно остановлена");
const QString kGone = QStringLiteral("Выбранный регистратор был отключен");
const QString kData = QStringLiteral("Бинарный (*.vld)");
const QString kPdf = QStringLiteral("Pdf (*.pdf)");
const QString kCsv = QStringLiteral("Таблица (*.csv)");
// First line of the error box when the file could not be created. The tests append a newline and
// one of the reasons below, so the reason is expected on a line of its own.
const QString kNotCreated = QStringLiteral("Ошибка при записи файла: не удаётся создать файл");
const QString kNotRegular = QStringLiteral("Это не обычный файл: он оставлен как есть.");
const QString kNoWrite = QStringLiteral("Нет прав на запись файла.");
const QString kTooLong = QStringLiteral("Слишком длинное имя файла.");

using Command = void (DeviceForm::*)();

// A write past this many bytes fails while a file size limit holds: less than any file the
// panel saves.
constexpr rlim_t kSizeLimit = 256;

// While the object lives, the file size limit is set just before a new file is written into
// its target in place (after it was written whole aside): that write is cut short.
class LimitTheWriteInPlace
{
public:
    // Hands over only the second of the two calls; the first stays null. The limit is thus not yet
    // in force while the new file is written whole aside, and it strikes only the write into the
    // target.
    LimitTheWriteInPlace() { NewFile::setReplaceCallsForTesting(nullptr, &limit); }
    // The hook goes first, so that no later save can set the limit again, and then the held limit
    // is dropped. After this wasSet() answers false, so it has to be asked while the object still
    // lives.
    ~LimitTheWriteInPlace()
    {
        NewFile::setReplaceCallsForTesting(nullptr, nullptr);
        held().reset();
    }
    // The hook and the held limit belong to the whole process, not to one object. A copy's
    // destructor would take them away while the first object still relies on them.
    LimitTheWriteInPlace(const LimitTheWriteInPlace &) = delete;
    LimitTheWriteInPlace &operator=(const LimitTheWriteInPlace &) = delete;
    // The limit was set, and held.
    static bool wasSet() { return held() && held()->ok(); }

private:
    // The hook is a plain function pointer and carries no object, so the limit it creates is kept
    // in a function-local static that limit(), wasSet() and the destructor can all reach. It is
    // null until the hook has run.
    static std::unique_ptr<FileSizeLimit> &held()
    {
        static std::unique_ptr<FileSizeLimit> limit;
        return limit;
    }
    // Runs at the moment a write in place begins. From then on a write past 256 bytes fails, so
    // the target keeps at most the first 256 bytes of the new file.
    static void limit(const char *) { held() = std::make_unique<FileSizeLimit>(kSizeLimit); }
};

} // namespace

// Lets QFETCH and addColumn carry a pointer to a panel slot as test data. The macro specialises a
// Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Command)

class TestDeviceCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not once per test function, so no row
    // sees the bus, the panel or the recorded dialogs of the row before it.
    void init();
    void cleanup();

    void preconditions_data();
    void preconditions();
    void newMissionQuestions_data();
    void newMissionQuestions();
    void stopAnswers_data();
    void stopAnswers();
    void stopFails();
    void loggerPulledDuringAQuestion_data();
    void loggerPulledDuringAQuestion();
    void loggerPulledDuringTheStopResult();
    void save_data();
    void save();
    void saveCancelled();
    void saveAsksBeforeReplacingTheLongerName_data();
    void saveAsksBeforeReplacingTheLongerName();
    void saveToAnUnwritableFolder();
    void saveOverEveryKindOfName_data();
    void saveOverEveryKindOfName();
    void saveUnderANameTooLong();
    void saveFailureSaysWhy_data();
    void saveFailureSaysWhy();
    void saveDialogStartsInTheLastFolder();
    void clockViewer();
    void commandsActOnTheHighlightedLogger_data();
    void commandsActOnTheHighlightedLogger();
    void filterHidingTheSelectedLoggerDeselects_data();
    void filterHidingTheSelectedLoggerDeselects();
    void keyMoveOnTheAutomaticPageDeselects_data();
    void keyMoveOnTheAutomaticPageDeselects();

private:
    // Three DS1921 with running missions on a shown panel; their chips.
    QVector<std::shared_ptr<Ds1921Chip>> threeRunning();
    // Runs a command by name: the panel's slots, or the state page's buttons.
    void runCommand(const QString &command);

    // A DS1921 with a mission of samples selected and read; its chip.
    std::shared_ptr<Ds1921Chip> selectRunning(bool samples = true);

    // Made in init and destroyed in cleanup. The tests borrow the panel and the devices from it by
    // reference or pointer, and none of these may be kept past the row.
    std::unique_ptr<Fixture> f;
};

void TestDeviceCommands::init()
{
    f = std::make_unique<Fixture>();
}

void TestDeviceCommands::cleanup()
{
    // Done here and not at the end of each test, because a failed QVERIFY or QCOMPARE returns from
    // the test at once while cleanup still runs.
    f.reset();
}

// The mission is started before the row is clicked, because the click is what reads the logger:
// started later, it would not be in the data the panel holds. The emulated clock is moved for the
// same reason before the click, by three hours when samples are wanted and not at all otherwise,
// which leaves a running mission with a sample count of 0.
std::shared_ptr<Ds1921Chip> TestDeviceCommands::selectRunning(bool samples)
{
    f->addIdChip();
    auto chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    f->startMission(f->deviceOf(chip->rom()));
    if (samples)
        f->clock->advanceMs(3 * 3600 * 1000);
    f->clickRow(0);
    // QVERIFY and QCOMPARE contain a bare return, which does not compile in a function that
    // returns a value, so each stands in a lambda of its own. A failure is recorded and leaves the
    // lambda only; the function goes on.
    [&] { QVERIFY(panel.selectedDevice() && panel.selectedDevice()->isReadComplete()); }();
    [&] { QCOMPARE(panel.selectedDevice()->isMissionRunning(), true); }();
    // Whatever was asked while the panel was set up is forgotten, so the tests can count from zero
    // and take the first entry as their command's first dialog.
    f->dialogs->asked.clear();
    return chip;
}

// Four commands with two rows each, none selected and not read, and a ninth row for stop on a
// logger that is read but has no mission. With nothing selected the four share one text; for an
// unread logger each has its own.
void TestDeviceCommands::preconditions_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("state"); // 0 none selected, 1 selected but not read, 2 read and stopped
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const struct
    {
        const char *name;
        Command command;
        const char *unread;
    } commands[] = {
        {"new mission", &DeviceForm::sl_startSequenceNewMission, "Перед запуском необходимо считать данные с устойства"},
        {"stop", &DeviceForm::sl_stopCurrentDevice, "Перед остановкой необходимо считать данные регистратора"},
        {"save", &DeviceForm::sl_saveCurrentDevice, "Перед сохранением необходимо считать данные регистратора"},
        {"clock", &DeviceForm::sl_showRealTime, "Перед просмотром необходимо считать данные регистратора"},
    };
    for (const auto &c : commands) {
        QTest::addRow("%s, none selected", c.name) << c.command << 0 << "Информация" << kNone;
        QTest::addRow("%s, not read", c.name) << c.command << 1 << "Предупреждение" << QString::fromUtf8(c.unread);
    }
    QTest::newRow("stop, already stopped") << Command(&DeviceForm::sl_stopCurrentDevice) << 2
                                           << "Информация" << "Регистратор уже остановлен";
}

// The states build on each other: 0 leaves the list unclicked, 1 clicks the row and then throws
// the read data away, 2 clicks and keeps it. No mission is ever started here, so a read logger
// counts as stopped.
void TestDeviceCommands::preconditions()
{
    QFETCH(Command, command);
    QFETCH(int, state);
    QFETCH(QString, title);
    QFETCH(QString, text);
    f->addIdChip();
    auto chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    TabletDevice *device = f->deviceOf(chip->rom());
    if (state >= 1)
        f->clickRow(0);
    if (state == 1)
        device->clearData(); // as the state page's clock commands leave it
    const QString settingsBefore = Settings::instance().saveDir;
    // The click above read the logger and left traffic in the trace. It is cleared right before
    // the command, so that a trace of size 0 afterwards speaks for the command alone.
    f->bus->bus->clearTrace();
    f->dialogs->asked.clear();
    (panel.*command)();
    QCOMPARE(f->dialogs->asked.size(), 1);
    QCOMPARE(f->dialogs->asked.first().kind, QStringLiteral("message"));
    QCOMPARE(f->dialogs->asked.first().title, title);
    QCOMPARE(f->dialogs->asked.first().text, text);
    // Nothing reached the logger, the selection stays, no window opened.
    QCOMPARE(f->bus->bus->trace().size(), 0);
    QCOMPARE(panel.selectedDevice(), state >= 1 ? device : nullptr);
    QVERIFY(panel.wizard()->isHidden());
    QVERIFY(panel.clockViewer()->isHidden());
    // The save command must give up before its file dialog, so the remembered folder is the one
    // from before the call.
    QCOMPARE(Settings::instance().saveDir, settingsBefore);
}

// The second question depends on the samples: a running mission with none yet asks only whether to
// interrupt it. A no ends the command at once, so the row with a single "Нет" expects a single
// question and no wizard.
void TestDeviceCommands::newMissionQuestions_data()
{
    QTest::addColumn<bool>("samples");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("wizard");
    QTest::newRow("running with samples, yes, yes") << true << QStringList{"Да", "Да"}
                                                    << QStringList{kQuestionRunning, kQuestionSamples} << true;
    QTest::newRow("running with samples, yes, no") << true << QStringList{"Да", "Нет"}
                                                   << QStringList{kQuestionRunning, kQuestionSamples} << false;
    QTest::newRow("running with samples, no") << true << QStringList{"Нет"} << QStringList{kQuestionRunning} << false;
    QTest::newRow("running, no samples yet, yes") << false << QStringList{"Да"} << QStringList{kQuestionRunning} << true;
}

void TestDeviceCommands::newMissionQuestions()
{
    QFETCH(bool, samples);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, wizard);
    selectRunning(samples);
    DeviceForm &panel = *f->panel;
    TabletDevice *device = panel.selectedDevice();
    // Checks the starting state itself. If the fixture produced samples in the row that wants
    // none, or none in the others, the list of questions below would be compared for the wrong
    // case.
    QCOMPARE(device->missionSampleCount() > 0, samples);
    for (const QString &a : answers)
        f->dialogs->answer(a);
    f->bus->bus->clearTrace();
    panel.sl_startSequenceNewMission();
    QCOMPARE(f->askedTexts(), asked);
    for (const ScriptedDialogs::Call &call : f->dialogs->asked) {
        QCOMPARE(call.title, QStringLiteral("Действие"));
        QCOMPARE(call.buttons, (QStringList{"Да", "Нет"}));
    }
    QCOMPARE(panel.wizard()->isVisible(), wizard);
    // The command asks and opens the wizard but sends nothing on the bus. The mission must still
    // be running when the wizard appears, because the user can still leave it.
    QCOMPARE(f->bus->bus->trace().size(), 0);
    QCOMPARE(panel.selectedDevice(), device);
    QVERIFY(device->isMissionRunning());
    panel.wizard()->hide();
}

void TestDeviceCommands::stopAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("yes") << "Да";
    QTest::newRow("no") << "Нет";
}

// After a yes the device object stays in the list but loses its selection and its read data, and a
// new click has to show the mission stopped. After a no everything stays, and the logger itself is
// asked whether its mission goes on.
void TestDeviceCommands::stopAnswers()
{
    QFETCH(QString, answer);
    auto chip = selectRunning();
    DeviceForm &panel = *f->panel;
    TabletDevice *device = panel.selectedDevice();
    f->dialogs->answer(answer);
    panel.sl_stopCurrentDevice();
    const bool yes = answer == QStringLiteral("Да");
    QCOMPARE(f->askedTexts(), yes ? (QStringList{kQuestionStop, kStopped}) : QStringList{kQuestionStop});
    if (yes) {
        QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Информация"));
        // Deselected and dropped: the list keeps it, the next click reads it anew.
        QVERIFY(!panel.selectedDevice());
        QVERIFY(!device->isReadComplete());
        QCOMPARE(f->list()->count(), 1);
        QCOMPARE(f->list()->currentRow(), -1);
        QCOMPARE(f->shortState(), kNone);
        f->clickRow(0);
        // The same pointer as before the stop: the command dropped the data of the object, not the
        // object.
        QCOMPARE(panel.selectedDevice(), device);
        QVERIFY(!device->isMissionRunning());
    } else {
        QCOMPARE(panel.selectedDevice(), device);
        QVERIFY(device->isReadComplete());
        // Without this the next check could be met by the values read earlier. Cleared and read
        // again, the running state comes from the chip.
        device->clearData();
        QVERIFY(device->readStatus());
        QVERIFY(device->isMissionRunning());
    }
    Q_UNUSED(chip);
}

// The callback runs while the question is open and arranges for the chip to leave the bus after
// two more bytes, so the logger is present when the user agrees and gone in the middle of the
// stop. The message for a lost logger is not expected, since it comes from a poll and none runs
// here.
void TestDeviceCommands::stopFails()
{
    auto chip = selectRunning();
    DeviceForm &panel = *f->panel;
    TabletDevice *device = panel.selectedDevice();
    f->dialogs->answer(QStringLiteral("Да"));
    // The logger leaves as the stop begins; no poll runs before the result.
    f->dialogs->during(kQuestionStop, [&] { f->bus->bus->leaveAfterBytes(chip.get(), 2); });
    panel.sl_stopCurrentDevice();
    QCOMPARE(f->askedTexts(), (QStringList{kQuestionStop, "Ошибка при работе с регистратором"}));
    QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Ошибка"));
    // Deselected and dropped also when the stop failed.
    QVERIFY(!panel.selectedDevice());
    QVERIFY(!device->isReadComplete());
}

// Three places to pull the logger, each with and without plugging it in again, make six rows. The
// second variant matters because a logger with the same ROM is then on the bus, and a command that
// looked it up again by ROM would find it.
void TestDeviceCommands::loggerPulledDuringAQuestion_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("replug");
    const Command start = &DeviceForm::sl_startSequenceNewMission;
    const Command stop = &DeviceForm::sl_stopCurrentDevice;
    for (bool replug : {false, true}) {
        const char *how = replug ? "pulled and plugged in again" : "pulled";
        QTest::addRow("new mission, first question, %s", how) << start << kQuestionRunning << replug;
        QTest::addRow("new mission, second question, %s", how) << start << kQuestionSamples << replug;
        QTest::addRow("stop question, %s", how) << stop << kQuestionStop << replug;
    }
}

// The callback polls while the command is still waiting for its answer, so the device it started
// with leaves the session before the command continues. Once the question closes, the command has
// to notice this and stop without using the old pointer, although the answer it gets is yes.
void TestDeviceCommands::loggerPulledDuringAQuestion()
{
    QFETCH(Command, command);
    QFETCH(QString, question);
    QFETCH(bool, replug);
    auto chip = selectRunning();
    DeviceForm &panel = *f->panel;
    // Two answers are queued even where one is enough. In the rows for the first question the
    // second yes is left over, and it would carry the command on if it wrongly asked again.
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->during(question, [&] {
        f->bus->bus->detach(chip.get());
        panel.poll();
        if (replug) {
            f->bus->bus->attach(chip);
            panel.poll();
        }
    });
    (panel.*command)();
    // The poll told the user; the command ends without a message or a call of its own.
    QCOMPARE(f->askedTexts().last(), kGone);
    QCOMPARE(f->askedTexts().count(kGone), 1);
    // The interrupted question must come directly before the message about the lost logger. For
    // the second question the list is running, samples, gone: size 3, index 1. For the first it is
    // running, gone: size 2, index 0, which shows that the samples question was never put.
    QCOMPARE(f->askedTexts().indexOf(question), f->askedTexts().size() - 2);
    QVERIFY(panel.wizard()->isHidden());
    QVERIFY(!panel.selectedDevice());
    if (replug) {
        // A new, unread object: neither stopped nor handed to the wizard.
        TabletDevice *again = f->deviceOf(chip->rom());
        QVERIFY(again);
        QVERIFY(!again->isReadComplete());
        // Reads the status from the chip to show that the mission survived: the yes given for the
        // removed object must not have been applied to its successor.
        QVERIFY(again->readStatus());
        QVERIFY(again->isMissionRunning());
    } else {
        QVERIFY(!f->deviceOf(chip->rom()));
        QCOMPARE(f->list()->count(), 0);
    }
}

// Here the stop has already succeeded, and the logger leaves and returns while its result message
// is open. The command still has work to do after that message, dropping the selection and the
// data, and must not do it to the removed object or to the new one. The new one is listed, unread
// and unselected.
void TestDeviceCommands::loggerPulledDuringTheStopResult()
{
    auto chip = selectRunning();
    DeviceForm &panel = *f->panel;
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->during(kStopped, [&] {
        f->bus->bus->detach(chip.get());
        panel.poll();
        f->bus->bus->attach(chip);
        panel.poll();
    });
    panel.sl_stopCurrentDevice();
    QCOMPARE(f->askedTexts(), (QStringList{kQuestionStop, kStopped, kGone}));
    QVERIFY(!panel.selectedDevice());
    TabletDevice *again = f->deviceOf(chip->rom());
    QVERIFY(again && !again->isReadComplete());
    QCOMPARE(f->list()->count(), 1);
    QCOMPARE(f->shortState(), kNone);
}

// Seven names under four filters make 28 rows. A known suffix decides the format whatever the
// filter says and in any case of letters, so a.Pdf under the csv filter is a PDF. Any other name
// gets the filter's suffix appended, not exchanged: report.txt under the csv filter becomes
// report.txt.csv.
void TestDeviceCommands::save_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("format");
    for (const QString &filter : {kData, kPdf, kCsv, QString()}) {
        const QString tag = filter.isEmpty() ? QStringLiteral("no filter reported") : filter;
        QTest::addRow("a.vld, %s", qPrintable(tag)) << "a.vld" << filter << "a.vld" << "vld";
        QTest::addRow("a.pdf, %s", qPrintable(tag)) << "a.pdf" << filter << "a.pdf" << "pdf";
        QTest::addRow("a.csv, %s", qPrintable(tag)) << "a.csv" << filter << "a.csv" << "csv";
        QTest::addRow("a.VLD, %s", qPrintable(tag)) << "a.VLD" << filter << "a.VLD" << "vld";
        QTest::addRow("a.Pdf, %s", qPrintable(tag)) << "a.Pdf" << filter << "a.Pdf" << "pdf";
        // The suffix that is appended when the name has none of the three. With no filter reported
        // it is vld, the same as for the binary filter.
        const QString suffix = filter == kPdf ? QStringLiteral("pdf") : filter == kCsv ? QStringLiteral("csv") : QStringLiteral("vld");
        QTest::addRow("no extension, %s", qPrintable(tag)) << "report" << filter << "report." + suffix << suffix;
        QTest::addRow("other extension, %s", qPrintable(tag)) << "report.txt" << filter << "report.txt." + suffix << suffix;
    }
}

// Two dialogs are expected, the file dialog and the result message, and one file under exactly the
// expected name. The content is then checked by format: a vld is opened as a data file and
// compared with the chip and the selected device, a pdf goes through qpdf, and a csv is searched
// for two of its fixed texts.
void TestDeviceCommands::save()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QString, format);
    auto chip = selectRunning();
    DeviceForm &panel = *f->panel;
    QTemporaryDir out;
    f->dialogs->answerFile(QDir(out.path()).filePath(name), filter);
    panel.sl_saveCurrentDevice();
    QCOMPARE(f->dialogs->asked.size(), 2);
    const ScriptedDialogs::Call &dialog = f->dialogs->asked.first();
    QCOMPARE(dialog.kind, QStringLiteral("save"));
    QCOMPARE(dialog.title, QStringLiteral("Сохранить файл"));
    QCOMPARE(dialog.filter, QStringLiteral("Бинарный (*.vld);;Pdf (*.pdf);;Таблица (*.csv)"));
    QCOMPARE(f->dialogs->asked.last().text, QStringLiteral("Сохранение завершено"));
    QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Информация"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    const QString path = QDir(out.path()).filePath(written);
    if (format == QLatin1String("vld")) {
        std::unique_ptr<TabletDevice_Data> back(openDataFile(path));
        QVERIFY(back);
        QCOMPARE(back->rom, testbus::toEntries(chip->rom()));
        QCOMPARE(back->missionSampleCount(), panel.selectedDevice()->missionSampleCount());
    } else if (format == QLatin1String("pdf")) {
        // The check returns its complaints as text, so an empty string means that qpdf had none.
        QCOMPARE(pdffiles::qpdfCheck(path), QString());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("Создано программой;VL Station")));
        QVERIFY(text.contains(QStringLiteral("// Регистратор")));
    }
    QCOMPARE(Settings::instance().saveDir, QDir(out.path()).absolutePath());
    QCOMPARE(panel.selectedDevice()->rom, testbus::toEntries(chip->rom()));
}

// An empty file name stands for a cancelled dialog. The folder is set to /tmp beforehand so that
// two things can be told apart from the default: the dialog was opened there, and the cancelled
// save left the setting alone.
void TestDeviceCommands::saveCancelled()
{
    selectRunning();
    DeviceForm &panel = *f->panel;
    Settings::instance().setSaveDir(QStringLiteral("/tmp"));
    f->dialogs->answerFile(QString());
    panel.sl_saveCurrentDevice();
    QCOMPARE(f->dialogs->asked.size(), 1);
    QCOMPARE(f->dialogs->asked.first().kind, QStringLiteral("save"));
    QCOMPARE(f->dialogs->asked.first().text, QStringLiteral("/tmp"));
    QCOMPARE(Settings::instance().saveDir, QStringLiteral("/tmp"));
}

// The file dialog can only confirm the name that was typed. When the program lengthens it, the
// file that would be overwritten is another one, and the program has to ask for itself. In the
// fourth row report exists but report.pdf is written, so nothing is asked and the old file stays.
void TestDeviceCommands::saveAsksBeforeReplacingTheLongerName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("answer"); // empty: no question is asked
    QTest::addColumn<bool>("replaced");
    QTest::newRow("suffix added, the longer name exists, yes") << "report" << kCsv << "report.csv" << "Да" << true;
    QTest::newRow("suffix added, the longer name exists, no") << "report" << kCsv << "report.csv" << "Нет" << false;
    QTest::newRow("suffix added to another suffix, no") << "report.txt" << kData << "report.txt.vld" << "Нет" << false;
    QTest::newRow("suffix added, only the typed name exists") << "report" << kPdf << "report" << QString() << false;
    // The dialog itself confirmed a typed name that is written as it is.
    QTest::newRow("typed name with its suffix exists") << "report.csv" << kCsv << "report.csv" << QString() << true;
}

void TestDeviceCommands::saveAsksBeforeReplacingTheLongerName()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, existing);
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    selectRunning();
    DeviceForm &panel = *f->panel;
    QTemporaryDir out;
    const QString existingPath = QDir(out.path()).filePath(existing);
    {
        QFile file(existingPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("earlier"), qint64(7));
    }
    // Queued only where a question is expected. In the other rows an unexpected question would
    // find no answer and show up in the unanswered count below.
    if (!answer.isEmpty())
        f->dialogs->answer(answer);
    f->dialogs->answerFile(QDir(out.path()).filePath(typed), filter);
    panel.sl_saveCurrentDevice();
    // Zero pending answers means that the expected question was really put, and zero unanswered
    // means that no further one was.
    QCOMPARE(f->dialogs->pendingAnswers(), 0);
    QCOMPARE(f->dialogs->unanswered, 0);
    QStringList expected{QString()}; // the save dialog's start folder: none saved yet
    if (!answer.isEmpty()) {
        const QString question = QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(QDir::toNativeSeparators(existingPath));
        expected << question;
        QCOMPARE(f->dialogs->asked.at(1).kind, QStringLiteral("question"));
        QCOMPARE(f->dialogs->asked.at(1).title, QStringLiteral("Действие"));
    }
    // Also true for the empty answer: where no question was needed, the save goes through and
    // reports success.
    if (answer != QStringLiteral("Нет"))
        expected << QStringLiteral("Сохранение завершено");
    QCOMPARE(f->askedTexts(), expected);
    QFile file(existingPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The existing file holds the seven bytes "earlier" from above, so any other content means it
    // was replaced. For the row where only report exists, this looks at the untouched file and not
    // at the one just written.
    QCOMPARE(file.readAll() != "earlier", replaced);
}

// The chosen folder does not exist, and the save must fail without creating it. All three formats
// are tried because each has a writer of its own behind the same command; the filter can stay the
// binary one, as the suffix decides. Only the start of the message is compared, since the rest
// differs by format.
void TestDeviceCommands::saveToAnUnwritableFolder()
{
    selectRunning();
    DeviceForm &panel = *f->panel;
    QTemporaryDir out;
    const QString folder = QDir(out.path()).filePath(QStringLiteral("missing"));
    for (const QString &name : {QStringLiteral("a.vld"), QStringLiteral("a.csv"), QStringLiteral("a.pdf")}) {
        f->dialogs->asked.clear();
        f->dialogs->answerFile(QDir(folder).filePath(name), kData);
        panel.sl_saveCurrentDevice();
        QCOMPARE(f->dialogs->asked.size(), 2);
        QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Ошибка"));
        QVERIFY(f->dialogs->asked.last().text.startsWith(QStringLiteral("Ошибка при записи файла")));
    }
    QVERIFY(!QFileInfo::exists(folder));
    // The folder is remembered also after a failed write.
    f->dialogs->asked.clear();
    f->dialogs->answerFile(QString());
    panel.sl_saveCurrentDevice();
    QCOMPARE(f->dialogs->asked.first().text, QDir(folder).absolutePath());
    QCOMPARE(Settings::instance().saveDir, QDir(folder).absolutePath());
}

// One row for each kind of thing that can stand at the name, taken from the shared table, which
// also says whether a save may replace it.
void TestDeviceCommands::saveOverEveryKindOfName_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the chosen name, for nonregularnames::make
    QTest::addColumn<bool>("replaced");
    for (const nonregularnames::TargetKind &k : nonregularnames::targetKinds())
        QTest::newRow(qPrintable(k.kind)) << k.kind << k.replaceable;
}

// The data file is written whole aside and then put in the place of a regular file the
// program may write (a link to one stays a link, and the file it names gets the data file);
// anything else is left as it is, also outside the chosen folder, and the error box says why.
void TestDeviceCommands::saveOverEveryKindOfName()
{
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    auto chip = selectRunning();
    DeviceForm &panel = *f->panel;
    QTemporaryDir out;
    const QString target = QDir(out.path()).filePath(QStringLiteral("a.vld"));
    NONREGULAR_MAKE_OR_SKIP(target, kind);
    // The target and both folders are described after the obstacle was made and before the save.
    // The comparisons below therefore reveal a stray scratch file as well as a target that was
    // changed although the save was refused.
    const QString before = nonregularnames::describe(target);
    const QStringList entries = nonregularnames::entries(out.path());
    const QString elsewhere = QDir(out.path()).filePath(QStringLiteral("elsewhere"));
    const QStringList far = nonregularnames::entries(elsewhere);
    f->dialogs->answerFile(target, kData);
    panel.sl_saveCurrentDevice();
    QCOMPARE(f->dialogs->asked.size(), 2);
    // Nothing of the write stays behind, in either folder.
    QCOMPARE(nonregularnames::entries(out.path()), entries);
    QCOMPARE(nonregularnames::entries(elsewhere), far);
    if (!replaced) {
        QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Ошибка"));
        // Two reasons are possible: a kind with "read-only" in its name is a matter of permission,
        // and the rest are refused because they are not regular files.
        QCOMPARE(f->dialogs->asked.last().text,
                 kNotCreated + QLatin1Char('\n')
                     + (kind.contains(QLatin1String("read-only")) ? kNoWrite : kNotRegular));
        QCOMPARE(nonregularnames::describe(target), before);
        return;
    }
    QCOMPARE(f->dialogs->asked.last().text, QStringLiteral("Сохранение завершено"));
    std::unique_ptr<TabletDevice_Data> back(openDataFile(target));
    QVERIFY(back);
    QCOMPARE(back->rom, testbus::toEntries(chip->rom()));
    // The same entries of the same kinds and permissions; only the bytes are new.
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The description contains the file's content in hexadecimal. The old content, 18 bytes or 36
    // digits beginning with 7461, is replaced in the earlier description by the digits of the new
    // file, and the result must equal the present description. Any other difference, such as a
    // link turned into a file or changed permissions, fails the comparison.
    const QString own = QString::fromLatin1(QByteArray("target's own bytes").toHex());
    QCOMPARE(nonregularnames::describe(target),
             QString(before).replace(own, QString::fromLatin1(file.readAll().toHex())));
}

// A name longer than a file's name may be is not taken: nothing is asked, and the error box
// says why nothing was written.
void TestDeviceCommands::saveUnderANameTooLong()
{
    selectRunning();
    DeviceForm &panel = *f->panel;
    QTemporaryDir out;
    // The 253 letters alone would fit the usual limit of 255 bytes for a file name, but the
    // appended .csv brings them to 257. The length therefore has to be judged after the suffix is
    // added, not on the name as typed.
    f->dialogs->answerFile(QDir(out.path()).filePath(QString(253, QLatin1Char('n'))), kCsv);
    panel.sl_saveCurrentDevice();
    QCOMPARE(f->dialogs->unanswered, 0);
    // The empty first entry is the file dialog, recorded with its start folder, which is empty
    // while nothing has been saved. The error follows directly, with no question about replacing a
    // file in between.
    QCOMPARE(f->askedTexts(), (QStringList{QString(), kNotCreated + QLatin1Char('\n') + kTooLong}));
    QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Ошибка"));
    QCOMPARE(nonregularnames::entries(out.path()), QStringList());
}

// Each row names a fault that the test then sets up, and the full text the error box must show.
// The expected text is put together from a first line, which depends on the format and on the step
// that failed, and the reasons below, which bring their own leading newline.
void TestDeviceCommands::saveFailureSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    // under a file, disk full, shut folder, deep folder, cut short in place, not synced (over a
    // file or under a new name)
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");

    const QString notWritten = QStringLiteral("Ошибка при записи файла: не удаётся произвести запись в файл");
    const QString pdf = QStringLiteral("Ошибка при записи файла");
    const QString missing = QStringLiteral("\nПапка не найдена.");
    const QString limit = QStringLiteral("\nПревышено ограничение размера файла.");
    const QString shut = QStringLiteral("\nНет прав на запись в папку.");
    const QString deep = QStringLiteral("\nСлишком длинный путь к папке.");
    const QString incomplete = QStringLiteral("\nФайл мог остаться неполным.");
    // The system's words for the error are taken from strerror at run time, because they vary with
    // the platform and its language.
    const QString notSynced = QStringLiteral("Файл сохранён, но его папку не удалось записать на диск: сбой "
                                             "питания может отменить сохранение.\nОшибка системы: ")
                              + QString::fromLocal8Bit(std::strerror(EIO));
    QTest::newRow("vld under a regular file")
        << QStringLiteral("a.vld") << "under a file" << kNotCreated + missing;
    // A full disk is imitated by a file size limit, which is why the expected reason speaks of the
    // limit and not of missing space.
    QTest::newRow("vld, disk full") << QStringLiteral("a.vld") << "disk full" << notWritten + limit;
    QTest::newRow("pdf, disk full") << QStringLiteral("a.pdf") << "disk full" << pdf + limit;
    QTest::newRow("vld, folder it may not write")
        << QStringLiteral("a.vld") << "shut folder" << kNotCreated + shut;
    // The folder is so deep that the file's own name still fits into a path while the longer name
    // used for writing aside does not. Creating the target would be possible, and yet the save
    // fails.
    QTest::newRow("vld, folder too deep for the scratch name")
        << QStringLiteral("a.vld") << "deep folder" << notWritten + deep;
    QTest::newRow("vld, written in place and cut short")
        << QStringLiteral("a.vld") << "cut short in place" << kNotCreated + limit + incomplete;
    QTest::newRow("pdf, written in place and cut short")
        << QStringLiteral("a.pdf") << "cut short in place" << pdf + limit + incomplete;
    QTest::newRow("vld over a file, folder not synced") << QStringLiteral("a.vld") << "not synced" << notSynced;
    QTest::newRow("pdf under a new name, folder not synced")
        << QStringLiteral("a.pdf") << "not synced, new name" << notSynced;
}

// The error box of a failed save says why, on a line of its own, and that the file may be
// incomplete where a write in place failed. An earlier file at the name, or at the name of
// its folder, stays as it was, and nothing of the write stays beside it; but a save whose
// folder could not be synced once the file had its name says that the file is saved and may
// be lost to a power failure, and the new file is in place.
void TestDeviceCommands::saveFailureSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    selectRunning();
    DeviceForm &panel = *f->panel;
    QTemporaryDir out;
    const QByteArray earlier("an earlier file of that name\n");
    const bool underFile = fault == QLatin1String("under a file");
    const bool inPlace = fault == QLatin1String("cut short in place");
    // The write in place needs a shut folder as well: without write permission no new entry can be
    // put into the folder, and what remains is writing into the file that already exists there.
    const bool shut = inPlace || fault == QLatin1String("shut folder");
    const bool unsynced = fault.startsWith(QLatin1String("not synced"));
    // The rows in which nothing stands at the target beforehand. In all others an earlier file is
    // written there first, and its fate is part of the check.
    const bool newName = underFile || fault == QLatin1String("shut folder")
                         || fault == QLatin1String("not synced, new name");
    QString folder = QDir(out.path()).filePath(QStringLiteral("out"));
    // Under a file, the name of the folder is given to a regular file, so the path to the target
    // leads through something that is not a folder. The deep case replaces the folder by a longer
    // path made below it; the rest use a plain folder.
    if (underFile) {
        QVERIFY(writeBytes(folder, earlier));
    } else if (fault == QLatin1String("deep folder")) {
        QVERIFY(QDir().mkdir(folder));
        folder = folderTooDeepForScratch(folder, name);
        QVERIFY(!folder.isEmpty());
    } else {
        QVERIFY(QDir().mkdir(folder));
    }
    const QString target = folder + QLatin1Char('/') + name;
    if (!newName)
        QVERIFY(writeBytes(target, earlier));
    if (shut)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    f->dialogs->answerFile(target, kData);
    {
        // The faults are held by objects in this block and end with it, in reverse order. The
        // checks that follow read files and restore permissions, so they need the normal limits
        // and rights back.
        std::unique_ptr<FileSizeLimit> full;
        if (fault == QLatin1String("disk full")) {
            full = std::make_unique<FileSizeLimit>(kSizeLimit);
            QVERIFY(full->ok());
        }
        // A process with CAP_DAC_OVERRIDE, such as one run by root, ignores permission bits and
        // could write into the shut folder all the same. The capability is given up for the
        // duration of the save so that the test means the same for every user.
        std::unique_ptr<readchecks::WithoutCapabilities> user;
        if (shut) {
            user = std::make_unique<readchecks::WithoutCapabilities>(std::initializer_list<int>{CAP_DAC_OVERRIDE});
            QVERIFY(user->ok());
        }
        std::unique_ptr<LimitTheWriteInPlace> limit;
        if (inPlace)
            limit = std::make_unique<LimitTheWriteInPlace>();
        // The sync of the target's folder is made to fail with EIO. By then the file already has
        // its name, so this is the one fault after which the new file is in place.
        std::unique_ptr<FolderSyncs> syncs;
        if (unsynced)
            syncs = std::make_unique<FolderSyncs>(QFile::encodeName(target), EIO);
        panel.sl_saveCurrentDevice();
        // Has to stand inside the block, because the limit object clears its state when it is
        // destroyed. In the other rows it confirms that the write in place was not taken.
        QCOMPARE(LimitTheWriteInPlace::wasSet(), inPlace);
    }
    QCOMPARE(f->dialogs->asked.size(), 2);
    QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Ошибка"));
    QCOMPARE(f->dialogs->asked.last().text, error);
    // The folder gets its write permission back before its content is examined and before the
    // temporary directory removes it; its entries could not be deleted while it is shut.
    if (shut)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (underFile) {
        QCOMPARE(fileBytes(folder), earlier);
        QCOMPARE(folderEntries(out.path()), QStringList{QStringLiteral("out")});
        return;
    }
    // One entry in the folder means that no scratch file was left beside the saved one. The
    // content is checked by format: the PDF by its signature, the data file by reading it back.
    if (unsynced) {
        QCOMPARE(folderEntries(folder), QStringList{name});
        const QByteArray saved = fileBytes(target);
        QVERIFY(name.endsWith(QLatin1String(".pdf")) ? saved.startsWith("%PDF-")
                                                     : readDataFile(target, nullptr, nullptr) == 1);
        return;
    }
    QCOMPARE(folderEntries(folder), newName ? QStringList() : QStringList{name});
    if (!inPlace) {
        QVERIFY(newName || fileBytes(target) == earlier);
        return;
    }
    // Written in place up to the limit: the start of the new file, and no more.
    const QByteArray cut = fileBytes(target);
    // Exactly the limit: the write got as far as it was allowed and the rest is missing. The
    // earlier text is only 29 bytes long, so this size alone cannot come from the old file.
    QCOMPARE(cut.size(), int(kSizeLimit));
    QVERIFY(!cut.startsWith(earlier));
}

// Three saves in a row, the last one cancelled. Each dialog must start where the one before it
// ended, so the recorded start folders are empty, the first folder and the second folder. The
// cancelled call is needed to see the second folder at all.
void TestDeviceCommands::saveDialogStartsInTheLastFolder()
{
    selectRunning();
    DeviceForm &panel = *f->panel;
    QTemporaryDir first;
    QTemporaryDir second;
    f->dialogs->answerFile(QDir(first.path()).filePath(QStringLiteral("x.vld")), kData);
    f->dialogs->answerFile(QDir(second.path()).filePath(QStringLiteral("y.csv")), kCsv);
    f->dialogs->answerFile(QString());
    panel.sl_saveCurrentDevice();
    panel.sl_saveCurrentDevice();
    panel.sl_saveCurrentDevice();
    QVector<QString> starts;
    // The list of calls also contains the result messages, so only the file dialogs are picked
    // out.
    for (const ScriptedDialogs::Call &call : f->dialogs->asked) {
        if (call.kind == QLatin1String("save"))
            starts.append(call.text);
    }
    QCOMPARE(starts, (QVector<QString>{QString(), QDir(first.path()).absolutePath(),
                                       QDir(second.path()).absolutePath()}));
    // Also after a restart: the settings file holds it.
    Settings::resetForTesting();
    QCOMPARE(Settings::instance().saveDir, QDir(second.path()).absolutePath());
}

void TestDeviceCommands::clockViewer()
{
    selectRunning();
    DeviceForm &panel = *f->panel;
    panel.sl_showRealTime();
    QVERIFY(panel.clockViewer()->isVisible());
    QCOMPARE(f->dialogs->asked.size(), 0);
    panel.clockViewer()->closeForm();
}

// Nothing is clicked here, so no logger is selected or read when it returns; the missions run and
// have samples after the three hours. Unlike selectRunning, it shows the panel and waits until the
// window is exposed, because the tests that follow send real keys and mouse moves to the list. The
// wait stands in a lambda since QVERIFY cannot return from a function with a value.
QVector<std::shared_ptr<Ds1921Chip>> TestDeviceCommands::threeRunning()
{
    f->addIdChip();
    QVector<std::shared_ptr<Ds1921Chip>> chips;
    for (quint64 serial : {0x11, 0x22, 0x33})
        chips.append(f->addDs1921(serial));
    DeviceForm &panel = f->makePanel();
    for (const auto &chip : chips)
        f->startMission(f->deviceOf(chip->rom()));
    f->clock->advanceMs(3 * 3600 * 1000);
    panel.show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(&panel)); }();
    return chips;
}

// The first four names call the panel's slots directly, and the two of the state page click the
// real buttons, found by object name, so the wiring of the page is tested too. An unknown name
// fails the test but returns only from this function.
void TestDeviceCommands::runCommand(const QString &command)
{
    DeviceForm &panel = *f->panel;
    if (command == QLatin1String("stop"))
        panel.sl_stopCurrentDevice();
    else if (command == QLatin1String("new mission"))
        panel.sl_startSequenceNewMission();
    else if (command == QLatin1String("save"))
        panel.sl_saveCurrentDevice();
    else if (command == QLatin1String("clock"))
        panel.sl_showRealTime();
    else if (command == QLatin1String("state page stop"))
        panel.statePage()->findChild<QPushButton *>(QStringLiteral("bt_mission_stop"))->click();
    else if (command == QLatin1String("state page new mission"))
        panel.statePage()->findChild<QPushButton *>(QStringLiteral("bt_mission_start"))->click();
    else
        QFAIL(qPrintable(command));
}

namespace {

// Used for the data rows of two tests and understood by runCommand. A name added here needs a
// branch there.
const char *const kCommands[] = {"stop",  "new mission",     "save",
                                 "clock", "state page stop", "state page new mission"};

// Moves of the highlight that are not keys.
constexpr int kDrag = -1;       // pressed on one row, released on the other (no click)
// Like kDrag it is negative and so cannot be mistaken for a value of Qt::Key, which shares the
// same data column.
constexpr int kRightClick = -2; // the right button on the other row (no click either)

} // namespace

// Nine ways to move the highlight times six commands make 54 rows. Page keys and End land on the
// same row, as the list has only three rows. Dragging up goes from row 2 to row 1, so the target
// is not always an end of the list.
void TestDeviceCommands::commandsActOnTheHighlightedLogger_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("command");
    const struct
    {
        const char *name;
        int from;
        int key; // a Qt::Key, or kDrag, kRightClick
        int to;
    } moves[] = {
        {"Down", 0, Qt::Key_Down, 1},         {"Up", 2, Qt::Key_Up, 1},
        {"End", 0, Qt::Key_End, 2},           {"Home", 2, Qt::Key_Home, 0},
        {"PageDown", 0, Qt::Key_PageDown, 2}, {"PageUp", 2, Qt::Key_PageUp, 0},
        {"drag down", 0, kDrag, 2},           {"drag up", 2, kDrag, 1},
        {"right click", 0, kRightClick, 2},
    };
    for (const auto &move : moves) {
        for (const char *command : kCommands)
            QTest::addRow("%s, %s", move.name, command)
                << move.from << move.key << move.to << QString::fromLatin1(command);
    }
}

// The danger is a command that acts on the row last clicked while another one is highlighted. One
// row is clicked, the highlight is moved without a click, and the command must then hit the new
// row and leave the others alone.
void TestDeviceCommands::commandsActOnTheHighlightedLogger()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    QFETCH(QString, command);
    threeRunning();
    DeviceForm &panel = *f->panel;
    // The ROM of each row; the objects are looked up anew after every command.
    QVector<QVector<short>> roms;
    // The panel lists indexes into the session's devices, not the devices themselves, so the row
    // number must be translated before the ROM can be taken.
    for (int index : panel.listedDevices())
        roms.append(panel.tabletSession().devices.at(index)->rom);
    QCOMPARE(roms.size(), 3);
    // Finds the object by ROM on each call and gives null if the logger is no longer in the
    // session. A pointer kept from an earlier command might not be the current object.
    auto deviceOfRow = [&](int row) {
        const int index = panel.tabletSession().indexOfRom(roms.at(row));
        return index < 0 ? nullptr : panel.tabletSession().devices.at(index);
    };
    if (command.startsWith(QLatin1String("state page")))
        panel.showPage(DeviceForm::StatePage);
    f->clickRow(from);
    QCOMPARE(panel.selectedDevice(), deviceOfRow(from));
    if (key == kDrag)
        f->dragRow(from, to);
    else if (key == kRightClick)
        QTest::mouseClick(f->list()->viewport(), Qt::RightButton, Qt::NoModifier,
                          f->list()->visualItemRect(f->list()->item(to)).center());
    else
        QTest::keyClick(f->list(), Qt::Key(key));
    QCOMPARE(f->list()->currentRow(), to);
    // The highlighted logger is read as a click reads it.
    TabletDevice *highlighted = deviceOfRow(to);
    QCOMPARE(panel.selectedDevice(), highlighted);
    QVERIFY(highlighted->isReadComplete());
    if (command.startsWith(QLatin1String("state page")))
        QCOMPARE(panel.statePage()->findChild<QLineEdit *>(QStringLiteral("ed_state_rom"))->text(),
                 highlighted->romString());

    QTemporaryDir out;
    const QString saved = QDir(out.path()).filePath(QStringLiteral("a.vld"));
    // Enough answers for any of the commands: stop uses one yes, a new mission two, a save the
    // file name. What is left over does no harm, as the number of questions is checked by their
    // texts.
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->answerFile(saved, kData);
    f->dialogs->asked.clear();
    runCommand(command);

    if (command.endsWith(QLatin1String("stop"))) {
        QCOMPARE(f->askedTexts(), (QStringList{kQuestionStop, kStopped}));
        // All three loggers are read again from the bus, and only the one in the highlighted row
        // may have stopped. Stopping the clicked row instead would fail for two rows at once.
        for (int row = 0; row < roms.size(); ++row) {
            TabletDevice *device = deviceOfRow(row);
            device->clearData();
            QVERIFY(device->readStatus());
            QCOMPARE(device->isMissionRunning(), row != to);
        }
    } else if (command.endsWith(QLatin1String("new mission"))) {
        QCOMPARE(f->askedTexts(), (QStringList{kQuestionRunning, kQuestionSamples}));
        QVERIFY(panel.wizard()->isVisible());
        QCOMPARE(panel.selectedDevice(), highlighted);
        panel.wizard()->hide();
    } else if (command == QLatin1String("save")) {
        std::unique_ptr<TabletDevice_Data> back(openDataFile(saved));
        QVERIFY(back);
        QCOMPARE(back->rom, roms.at(to));
    } else {
        QVERIFY(panel.clockViewer()->isVisible());
        QCOMPARE(panel.selectedDevice(), highlighted);
        panel.clockViewer()->closeForm();
    }
}

// With the selected logger hidden, each command must behave as if nothing were selected. With it
// still shown, the selection must survive the filter; those rows end before the command is run.
void TestDeviceCommands::filterHidingTheSelectedLoggerDeselects_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("command");
    for (bool hidden : {true, false}) {
        for (const char *command : kCommands)
            QTest::addRow("%s, %s", hidden ? "selected hidden" : "selected shown", command)
                << hidden << QString::fromLatin1(command);
    }
}

void TestDeviceCommands::filterHidingTheSelectedLoggerDeselects()
{
    QFETCH(bool, hidden);
    QFETCH(QString, command);
    f->addIdChip();
    auto ds1921 = f->addDs1921(0x11);
    auto ds1922 = f->addDs1922(0x22);
    DeviceForm &panel = f->makePanel();
    f->startMission(f->deviceOf(ds1921->rom()));
    f->startMission(f->deviceOf(ds1922->rom()));
    if (command.startsWith(QLatin1String("state page")))
        panel.showPage(DeviceForm::StatePage);
    TabletDevice *selected = f->deviceOf(ds1921->rom());
    // The row is worked out from the session's index and not assumed, since two families are
    // listed and their order is not what this test is about.
    f->clickRow(panel.listedDevices().indexOf(panel.tabletSession().indexOf(selected)));
    QCOMPARE(panel.selectedDevice(), selected);

    const QString family = hidden ? f->deviceOf(ds1922->rom())->familyName() : selected->familyName();
    const int item = f->filter()->findText(family);
    // findText gives -1 for a missing text, and the first entry is no family, so only a positive
    // index is a usable filter.
    QVERIFY(item > 0);
    f->filter()->setCurrentIndex(item);
    // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so the slot
    // is called by name as a user's choice would call it.
    QMetaObject::invokeMethod(f->panel.get(), "on_cb_nameFilter_activated", Q_ARG(int, item));
    QCOMPARE(f->list()->count(), 1);
    if (!hidden) {
        QCOMPARE(panel.selectedDevice(), selected);
        QCOMPARE(f->list()->currentRow(), 0);
        return;
    }
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(f->list()->currentRow(), -1);
    if (command.startsWith(QLatin1String("state page")))
        QCOMPARE(panel.statePage()->findChild<QLineEdit *>(QStringLiteral("ed_state_link"))->text(), kNone);
    else
        QCOMPARE(f->shortState(), kNone);

    // The answers are queued although no question is expected. If the command still reached the
    // hidden logger, it would be told yes and go ahead, and the texts and the bus trace below
    // would show it.
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->asked.clear();
    f->bus->bus->clearTrace();
    runCommand(command);
    QCOMPARE(f->askedTexts(), QStringList{kNone});
    QCOMPARE(f->bus->bus->trace().size(), 0);
    QVERIFY(panel.wizard()->isHidden());
    QVERIFY(panel.clockViewer()->isHidden());
}

void TestDeviceCommands::keyMoveOnTheAutomaticPageDeselects_data()
{
    QTest::addColumn<bool>("drag"); // the highlight dragged by the mouse, not moved by a key
    QTest::newRow("key") << false;
    QTest::newRow("drag") << true;
}

// On this page a click or Enter hands a logger over for processing, so moving the highlight alone
// must not start anything. The old selection has to end all the same, or a command would act on
// row 0 while row 1 is highlighted.
void TestDeviceCommands::keyMoveOnTheAutomaticPageDeselects()
{
    QFETCH(bool, drag);
    threeRunning();
    DeviceForm &panel = *f->panel;
    // Clicked before the automatic page is shown, so this is an ordinary selection that reads row
    // 0 and hands nothing over. The list of handed loggers is therefore still empty when the move
    // is checked.
    f->clickRow(0);
    panel.showPage(DeviceForm::AutoProcessingPage);
    QCOMPARE(f->list()->currentRow(), 0);
    if (drag)
        f->dragRow(0, 1);
    else
        QTest::keyClick(f->list(), Qt::Key_Down);
    QCOMPARE(f->list()->currentRow(), 1);
    // Nothing is read or handed over by a move; the selection of the row left ends.
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(f->page->handed.size(), 0);
    TabletDevice *second = panel.tabletSession().devices.at(panel.listedDevices().at(1));
    QVERIFY(!second->isReadComplete());
    f->dialogs->asked.clear();
    // Row 1 is highlighted but not selected, and the command must go by the selection: it reports
    // that no logger is chosen and asks no stop question.
    panel.sl_stopCurrentDevice();
    QCOMPARE(f->askedTexts(), QStringList{kNone});
    // Enter hands the highlighted row over.
    QTest::keyClick(f->list(), Qt::Key_Return);
    QCOMPARE(f->page->handed.size(), 1);
    QCOMPARE(f->page->handed.first().rom, second->rom);
}

QTEST_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
