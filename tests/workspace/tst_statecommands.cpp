// The state page's commands in the logger panel on the emulated bus: the DS1925L battery
// voltage with and without a mission, the clock stopped and started (a refused question
// writes nothing; afterwards the logger is deselected and a new read shows its new state),
// the mission buttons through the panel, and the logger pulled off the bus while the busy
// box, a result message or the question is open.

#include "panelfixture.h"

#include "onewire/emulator/ds1925/ds1925chip.h"
#include "tests/support/windowgrab.h"
#include "workspace/sequenceform.h"
#include "workspace/stateform.h"

#include <QPushButton>

using namespace panel;
using onewire::emu::Ds1925Chip;

namespace {

// This one is not a box: it is the text of the page's link field once no logger is selected.
const QString kNone = QStringLiteral("Регистратор не выбран");
// Appears as the last box whenever the selected logger has left the bus, after any question or
// result that was open at that moment.
const QString kGone = QStringLiteral("Выбранный регистратор был отключен");
const QString kQuestionClock = QStringLiteral("Для останова часов текущая миссия будет остановлена. Продолжить?");
const QString kClockStopped = QStringLiteral("Часы успешно остановлены");
const QString kClockStarted = QStringLiteral("Часы успешно запущенны");
const QString kQuestionStop = QStringLiteral("Выполнение миссии будет прервано. Продолжить?");
const QString kMissionStopped = QStringLiteral("Миссия успешно остановлена");
const QString kQuestionRunning = QStringLiteral("Запуск новой миссии прервёт выполнение текущей.\nПродолжить?");
const QString kQuestionSamples = QStringLiteral("Запуск новой миссии удалит текущие замеры.\nПродолжить?");
const QString kBusy = QStringLiteral("Идёт запись в регистратор...\nПожалуйста, подождите");

// Text of a field by its object name; the name must exist on the page, since the lookup is not
// checked.
QString field(StateForm *form, const char *name)
{
    return form->findChild<QLineEdit *>(QString::fromLatin1(name))->text();
}

QPushButton *button(StateForm *form, const char *name)
{
    return form->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

// Each test attaches an emulated logger, builds the panel, reads the logger through
// readOnStatePage() and clicks a command. It then compares four things: the boxes asked, the bus
// trace, the chip's own state and the page. Trace and boxes are cleared just before the command so
// that they hold only its effects. Commands that change the clock or the mission deselect the
// logger, and a second click on its row shows the new state.
class TestStateCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void batteryVoltage_data();
    void batteryVoltage();
    void commentThroughTheEditor_data();
    void commentThroughTheEditor();
    void clockStop_data();
    void clockStop();
    void clockStart();
    void stopMissionButton_data();
    void stopMissionButton();
    void newMissionButton();
    void loggerPulledWhileABoxIsOpen_data();
    void loggerPulledWhileABoxIsOpen();

private:
    // Reads the only logger through the panel and shows it on the state page.
    StateForm *readOnStatePage();
    std::shared_ptr<Ds1925Chip> addDs1925();

    // Holds the bus, the clock, the scripted dialogs and the panel; replaced for every data row.
    std::unique_ptr<Fixture> f;
};

void TestStateCommands::init()
{
    f = std::make_unique<Fixture>();
    f->addIdChip();
}

void TestStateCommands::cleanup()
{
    f.reset();
}

// Failed checks in here are recorded but do not stop the function: the macros sit in lambdas,
// because their plain return does not fit a function with a result, and so they leave only the
// lambda. The caller always gets the page.
StateForm *TestStateCommands::readOnStatePage()
{
    DeviceForm &panel = *f->panel;
    panel.showPage(3);
    f->clickRow(0);
    StateForm *form = panel.statePage();
    [&] { QVERIFY(panel.selectedDevice() && panel.selectedDevice()->isReadComplete()); }();
    [&] { QCOMPARE(field(form, "ed_state_link"), QStringLiteral("Успешно")); }();
    // Drops any box shown during the read, so askedTexts() later lists only what the command under
    // test asked.
    f->dialogs->asked.clear();
    // Pictures are taken only when the variable is set, and only for this one test. Comparing with
    // a QByteArray compares the characters; two plain C strings would compare addresses.
    if (!qEnvironmentVariableIsEmpty("VL_GRAB_DIR") && QTest::currentTestFunction() == QByteArray("batteryVoltage")) {
        panel.show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&panel)); }();
        [&] {
            QVERIFY(saveWindowGrab(&panel, QStringLiteral("state-%1").arg(
                                               QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(','))));
        }();
    }
    return form;
}

// The chip is returned as well as attached, so tests can inspect it directly and keep it alive
// after it has been detached.
std::shared_ptr<Ds1925Chip> TestStateCommands::addDs1925()
{
    auto chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom(0x25));
    chip->setRtc(utc(2026, 6, 10, 10, 0));
    f->bus->bus->attach(chip);
    return chip;
}

void TestStateCommands::batteryVoltage_data()
{
    QTest::addColumn<bool>("mission");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The voltage is the raw value divided by 1024: 3174 / 1024 = 3.0996 and, in the next row,
    // 2560 / 1024 = 2.5000.
    QTest::newRow("no mission, 3.1 V") << false << 3174 << "Информация" << "Напряжение питания: 3.0996v";
    QTest::newRow("no mission, 2.5 V") << false << 2560 << "Информация" << "Напряжение питания: 2.5000v";
    QTest::newRow("mission running") << true << 3174 << "Ошибка"
                                     << "Невозможно определить напряжение питания во время выполнения миссии";
}

// Without a mission the button measures and shows the voltage; with one it answers with an error
// and leaves the mission alone.
void TestStateCommands::batteryVoltage()
{
    QFETCH(bool, mission);
    QFETCH(int, raw);
    QFETCH(QString, title);
    QFETCH(QString, text);
    auto chip = addDs1925();
    chip->setBatteryRaw(quint16(raw));
    f->makePanel();
    if (mission)
        f->startMission(f->deviceOf(chip->rom()), 600);
    f->clock->advanceMs(3 * 3600 * 1000);
    StateForm *form = readOnStatePage();
    QVERIFY(!button(form, "bt_state_getVoltage")->isHidden());
    // Reading the page has filled the trace; cleared here, it records only what the click sends.
    f->bus->bus->clearTrace();
    button(form, "bt_state_getVoltage")->click();
    QCOMPARE(f->askedTexts(), QStringList{text});
    QCOMPARE(f->dialogs->asked.first().title, title);
    // The measurement talks to the logger; while a mission runs nothing is sent.
    QCOMPARE(f->bus->bus->trace().isEmpty(), mission);
    QCOMPARE(chip->missionRunning(), mission);
    // The logger stays selected and read.
    QVERIFY(f->panel->selectedDevice() && f->panel->selectedDevice()->isReadComplete());
}

void TestStateCommands::commentThroughTheEditor_data()
{
    QTest::addColumn<QString>("how"); // "ok", "cancel", "too long", "refused"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("written");
    // 31 Cyrillic letters, the longest comment accepted. Each takes more than one byte in UTF-8,
    // so the row also shows that the limit counts characters and not UTF-8 bytes.
    const QString longest(31, QChar(0x0416));
    QTest::newRow("31 characters") << "ok" << longest << QStringList{} << true;
    QTest::newRow("cancelled") << "cancel" << "Другой" << QStringList{} << false;
    QTest::newRow("32 characters") << "too long" << longest + QLatin1Char('!')
                                   << QStringList{"Максимально допустимый размер комментария: 31"} << false;
    // The logger leaves in the middle of the write: the driver's own text.
    QTest::newRow("refused") << "refused" << "Другой" << QStringList{"Ошибка записи комментария"} << false;
}

// One body serves all four outcomes: written, cancelled, too long, and a logger that leaves during
// the write. The field, the chip's memory and the trace must agree on whether anything was
// written.
void TestStateCommands::commentThroughTheEditor()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QStringList, asked);
    QFETCH(bool, written);
    auto chip = f->addDs1921(0x11);
    f->makePanel();
    StateForm *form = readOnStatePage();
    const QString before = field(form, "ed_state_comment");
    // Copied before the editor opens; comparing it afterwards shows whether the command changed
    // the chip.
    const QByteArray memory = chip->memory(0, 0x200);
    button(form, "bt_state_setComment")->click();
    StateForm_SetComment *editor = form->commentEditor();
    QVERIFY(editor->isVisible());
    editor->commentEdit()->setText(text);
    f->bus->bus->clearTrace();
    // Armed only after the page has been read, so the four bytes are counted from the write and
    // not used up by the read.
    if (how == QStringLiteral("refused"))
        f->bus->bus->leaveAfterBytes(chip.get(), 4);
    editor->findChild<QPushButton *>(how == QStringLiteral("cancel") ? QStringLiteral("bt_cancel") : QStringLiteral("bt_ok"))->click();
    QCOMPARE(f->askedTexts(), asked);
    // Only a text that is too long keeps the editor open, so that it can be shortened; success,
    // cancel and a failed write all close it.
    QCOMPARE(editor->isVisible(), how == QStringLiteral("too long"));
    QCOMPARE(field(form, "ed_state_comment"), written ? text : before);
    QCOMPARE(chip->memory(0, 0x200) != memory, written);
    // Nothing reaches the bus unless a write was tried.
    QCOMPARE(f->bus->bus->trace().isEmpty(), how == QStringLiteral("cancel") || how == QStringLiteral("too long"));
    if (written) {
        // The logger holds it: read again, the page shows it from the logger's memory.
        f->panel->sl_reloadDevice();
        QCOMPARE(field(form, "ed_state_comment"), text);
    }
}

void TestStateCommands::clockStop_data()
{
    QTest::addColumn<bool>("mission");
    QTest::addColumn<QString>("answer"); // empty: no question
    QTest::newRow("no mission") << false << "";
    QTest::newRow("mission, yes") << true << "Да";
    QTest::newRow("mission, no") << true << "Нет";
}

// Stopping the clock also ends a mission, so the question comes only when one is running. "No"
// must leave logger and page untouched; "yes", or no mission at all, stops the clock and deselects
// the logger.
void TestStateCommands::clockStop()
{
    QFETCH(bool, mission);
    QFETCH(QString, answer);
    auto chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    if (mission)
        f->startMission(f->deviceOf(chip->rom()));
    f->clock->advanceMs(2 * 3600 * 1000);
    StateForm *form = readOnStatePage();
    // Kept because the panel forgets its selection after the command, while the test still has to
    // look at the same object.
    TabletDevice *device = panel.selectedDevice();
    QCOMPARE(field(form, "ed_hibernate_state"), QStringLiteral("Часы запущены"));
    QVERIFY(!button(form, "bt_hibernate_on")->isHidden() && button(form, "bt_hibernate_on")->isEnabled());
    // Queued before the click, since the question opens and must be answered while click() is
    // still running.
    if (!answer.isEmpty())
        f->dialogs->answer(answer);
    f->bus->bus->clearTrace();
    button(form, "bt_hibernate_on")->click();

    if (answer == QStringLiteral("Нет")) {
        // Nothing written, nothing changed on the page.
        QCOMPARE(f->askedTexts(), QStringList{kQuestionClock});
        QVERIFY(f->bus->bus->trace().isEmpty());
        QCOMPARE(panel.selectedDevice(), device);
        QVERIFY(device->isReadComplete());
        QVERIFY(chip->missionRunning() && chip->oscillatorRunning());
        QCOMPARE(field(form, "ed_hibernate_state"), QStringLiteral("Часы запущены"));
        return;
    }
    // The question comes before the result, and only in the row with a mission; without one the
    // result is the only box.
    QCOMPARE(f->askedTexts(), mission ? (QStringList{kQuestionClock, kClockStopped}) : QStringList{kClockStopped});
    QCOMPARE(f->dialogs->asked.last().title, QStringLiteral("Информация"));
    QVERIFY(!chip->oscillatorRunning());
    QVERIFY(!chip->missionRunning());
    // Deselected, its data dropped; the page says so.
    QVERIFY(!panel.selectedDevice());
    QVERIFY(!device->isReadComplete());
    QCOMPARE(field(form, "ed_state_link"), kNone);
    // -1 means that the list has no current row, so the list agrees with the panel that nothing is
    // selected.
    QCOMPARE(f->list()->currentRow(), -1);
    // Read again: the new state.
    f->clickRow(0);
    // The same object as before: the command dropped its data but not the device itself.
    QCOMPARE(panel.selectedDevice(), device);
    QCOMPARE(field(form, "ed_hibernate_state"), QStringLiteral("Часы остановлены"));
    // The two clock buttons swap: with the clock stopped only the start button can be used.
    QVERIFY(!button(form, "bt_hibernate_on")->isEnabled());
    QVERIFY(button(form, "bt_hibernate_off")->isEnabled());
    QVERIFY(!device->isMissionRunning());
    QCOMPARE(field(form, "ed_mission_state"), device->missionStateText());
}

void TestStateCommands::clockStart()
{
    auto chip = f->addDs1921(0x11);
    // Stopped before the panel exists, so the first read already finds a clock that stands still.
    chip->setOscillatorRunning(false);
    DeviceForm &panel = f->makePanel();
    StateForm *form = readOnStatePage();
    TabletDevice *device = panel.selectedDevice();
    QCOMPARE(field(form, "ed_hibernate_state"), QStringLiteral("Часы остановлены"));
    button(form, "bt_hibernate_off")->click();
    QCOMPARE(f->askedTexts(), QStringList{kClockStarted});
    QVERIFY(chip->oscillatorRunning());
    QVERIFY(!panel.selectedDevice());
    QVERIFY(!device->isReadComplete());
    f->clickRow(0);
    QCOMPARE(field(form, "ed_hibernate_state"), QStringLiteral("Часы запущены"));
    QVERIFY(button(form, "bt_hibernate_on")->isEnabled());

    // Started again on a running clock (the page disables the button; the command itself
    // answers success): no write, and still deselected.
    QVERIFY(!button(form, "bt_hibernate_off")->isEnabled());
    // The list of boxes keeps growing; without clearing it the first success would be counted
    // again.
    f->dialogs->asked.clear();
    f->bus->bus->clearTrace();
    // Called directly because click() does nothing on a disabled button.
    form->on_bt_hibernate_off_clicked();
    QCOMPARE(f->askedTexts(), QStringList{kClockStarted});
    QVERIFY(!panel.selectedDevice());
    // Traffic that reads is allowed here. Only a written byte 0x0F fails the check, wherever it
    // occurs in the trace.
    for (const onewire::emu::TraceEvent &e : f->bus->bus->trace())
        QVERIFY2(e.kind != onewire::emu::TraceEvent::Kind::Write || e.value != 0x0F,
                 "no scratchpad write");
}

void TestStateCommands::stopMissionButton_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("yes") << "Да";
    QTest::newRow("no") << "Нет";
}

// "No" sends nothing and keeps the mission and the selection. "Yes" stops the mission, reports it
// and deselects the logger.
void TestStateCommands::stopMissionButton()
{
    QFETCH(QString, answer);
    auto chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    f->startMission(f->deviceOf(chip->rom()));
    f->clock->advanceMs(2 * 3600 * 1000);
    StateForm *form = readOnStatePage();
    TabletDevice *device = panel.selectedDevice();
    QVERIFY(!button(form, "bt_mission_stop")->isHidden());
    f->dialogs->answer(answer);
    f->bus->bus->clearTrace();
    button(form, "bt_mission_stop")->click();
    if (answer == QStringLiteral("Нет")) {
        QCOMPARE(f->askedTexts(), QStringList{kQuestionStop});
        QVERIFY(f->bus->bus->trace().isEmpty());
        QVERIFY(chip->missionRunning());
        QCOMPARE(panel.selectedDevice(), device);
        return;
    }
    QCOMPARE(f->askedTexts(), (QStringList{kQuestionStop, kMissionStopped}));
    QVERIFY(!chip->missionRunning());
    // Unlike the clock stop, this command ends the mission and leaves the clock running.
    QVERIFY(chip->oscillatorRunning());
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(field(form, "ed_state_link"), kNone);
    f->clickRow(0);
    QVERIFY(!device->isMissionRunning());
    QCOMPARE(field(form, "ed_mission_state"), device->missionStateText());
}

// Starting a mission on a logger that is already running one asks twice, first about the running
// mission and then about its samples, before the wizard opens.
void TestStateCommands::newMissionButton()
{
    auto chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    f->startMission(f->deviceOf(chip->rom()));
    f->clock->advanceMs(2 * 3600 * 1000);
    StateForm *form = readOnStatePage();
    QVERIFY(!button(form, "bt_mission_start")->isHidden());
    // One answer for each of the two questions, queued in advance.
    f->dialogs->answer(QStringLiteral("Да"));
    f->dialogs->answer(QStringLiteral("Да"));
    f->bus->bus->clearTrace();
    button(form, "bt_mission_start")->click();
    QCOMPARE(f->askedTexts(), (QStringList{kQuestionRunning, kQuestionSamples}));
    // The wizard opens on the logger; nothing is written before its start.
    QVERIFY(panel.wizard()->isVisible());
    QVERIFY(chip->missionRunning());
    for (const onewire::emu::TraceEvent &e : f->bus->bus->trace())
        QVERIFY2(e.kind != onewire::emu::TraceEvent::Kind::Write || e.value != 0x0F,
                 "no scratchpad write");
    panel.wizard()->hide();
}

void TestStateCommands::loggerPulledWhileABoxIsOpen_data()
{
    // What is open when the logger leaves: "busy" the busy box of the comment write,
    // otherwise the text of the box.
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("mission");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("asked");
    // When set, the chip returns to the bus at once, but the panel must treat it as a new logger
    // that has not been read or selected.
    QTest::addColumn<bool>("replug"); // plugged in again at once: a new, unread object
    QTest::newRow("comment, busy box") << "DS1921G" << false << "bt_state_setComment" << "busy"
                                       << QStringList{kGone} << false;
    QTest::newRow("clock stop, question") << "DS1921G" << true << "bt_hibernate_on" << kQuestionClock
                                          << QStringList{kQuestionClock, kGone} << false;
    QTest::newRow("clock stop, result") << "DS1921G" << false << "bt_hibernate_on" << kClockStopped
                                        << QStringList{kClockStopped, kGone} << false;
    QTest::newRow("clock stop after the question, result")
        << "DS1921G" << true << "bt_hibernate_on" << kClockStopped << QStringList{kQuestionClock, kClockStopped, kGone} << false;
    // The test sets no battery value, so this is the voltage the emulated chip starts with.
    QTest::newRow("voltage, result") << "DS1925L" << false << "bt_state_getVoltage"
                                     << "Напряжение питания: 3.0000v" << QStringList{"Напряжение питания: 3.0000v", kGone} << false;
    QTest::newRow("comment, busy box, plugged in again")
        << "DS1921G" << false << "bt_state_setComment" << "busy" << QStringList{kGone} << true;
    QTest::newRow("clock stop, question, plugged in again")
        << "DS1921G" << true << "bt_hibernate_on" << kQuestionClock << QStringList{kQuestionClock, kGone} << true;
    QTest::newRow("clock stop, result, plugged in again")
        << "DS1921G" << false << "bt_hibernate_on" << kClockStopped << QStringList{kClockStopped, kGone} << true;
}

// Takes the logger away at the moment a chosen box is open, then lets the command carry on. It
// must not touch the bus again or use the selection, even when the question is answered "yes" or
// the same chip is back.
void TestStateCommands::loggerPulledWhileABoxIsOpen()
{
    QFETCH(QString, model);
    QFETCH(bool, mission);
    QFETCH(QString, command);
    QFETCH(QString, box);
    QFETCH(QStringList, asked);
    QFETCH(bool, replug);
    // The common base of both chips, so the rest of the test need not know which model it has.
    std::shared_ptr<onewire::emu::LoggerChip> chip;
    if (model == QStringLiteral("DS1925L"))
        chip = addDs1925();
    else
        chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    if (mission)
        f->startMission(f->deviceOf(chip->rom()), 600);
    f->clock->advanceMs(2 * 3600 * 1000);
    StateForm *form = readOnStatePage();
    // The general memory of the DS1921 (the comment among it).
    const bool ds1921 = model.startsWith(QStringLiteral("DS1921"));
    const QByteArray before = ds1921 ? chip->memory(0, 0x200) : QByteArray();
    bool pulled = false;
    // The first poll lets the panel notice that the logger has gone; the second, when it is
    // plugged in again, lets it find the chip as new. The trace is cleared last, so neither poll
    // counts as traffic of the command.
    auto pull = [&] {
        f->bus->bus->detach(chip.get());
        panel.poll();
        if (replug) {
            f->bus->bus->attach(chip);
            panel.poll();
        }
        pulled = true;
        // From here on nothing may reach the bus.
        f->bus->bus->clearTrace();
    };
    // The answer is "yes" even when the logger leaves during the question, so the command is
    // confirmed for a logger that is no longer there.
    if (mission)
        f->dialogs->answer(QStringLiteral("Да"));
    if (box == QStringLiteral("busy")) {
        button(form, "bt_state_setComment")->click();
        QVERIFY(form->commentEditor()->isVisible());
        form->commentEditor()->commentEdit()->setText(QStringLiteral("Новый"));
        // The busy box processes pending events once: the poll runs there.
        QMetaObject::invokeMethod(&panel, pull, Qt::QueuedConnection);
        // The slot runs the whole write, busy box included, before it returns; the queued pull
        // therefore runs inside it and not after it.
        form->commentEditor()->on_bt_ok_clicked();
    } else {
        // Runs the pull while the box with this text is open, before it is answered.
        f->dialogs->during(box, pull);
        button(form, qPrintable(command))->click();
    }
    // If the expected box had never opened, nothing would have been pulled and the checks below
    // would mean little.
    QVERIFY(pulled);
    QCOMPARE(f->askedTexts(), asked);
    QVERIFY(f->bus->bus->trace().isEmpty());
    QVERIFY(!panel.selectedDevice());
    TabletDevice *again = f->deviceOf(chip->rom());
    // The panel knows a device for this ROM only if the chip was plugged in again, and that device
    // must still be unread.
    QCOMPARE(again != nullptr, replug);
    QVERIFY(!again || !again->isReadComplete());
    QCOMPARE(field(form, "ed_state_link"), kNone);
    QVERIFY(!form->commentEditor()->isVisible());
    // Nothing was written before the logger left, unless the box was the write's result.
    if (ds1921)
        QCOMPARE(chip->memory(0, 0x200), before);
    // Although the question was answered "yes", the chip had already left, so its mission and
    // clock go on.
    if (box == kQuestionClock)
        QVERIFY(chip->missionRunning() && chip->oscillatorRunning());
    // Here the box was the result, so the clock had been stopped before the logger was pulled.
    if (box == kClockStopped)
        QVERIFY(!chip->oscillatorRunning());
}

QTEST_MAIN(TestStateCommands)
#include "tst_statecommands.moc"
