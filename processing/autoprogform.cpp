/*
 * Takes one logger at a time through reading, saving its log in the chosen formats and programming
 * it, reports outcomes as table rows and ends with a sound. processDevice() accepts a logger only
 * while currentDevice is null, and finishProcessing() frees that place. When a comment has to be
 * asked for, program() returns false and the prompt's apply or cancel signal finishes the
 * processing later. A failed read or save ends it before programming, so a log that was to be
 * saved is not lost to a new mission.
 */
#include "processing/autoprogform.h"

#include "devices/loggerclock.h"
#include "devices/missionclock.h"
#include "devices/missiontask.h"
#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/clock.h"
#include "foundation/core/newfile.h"
#include "foundation/filepaths.h"
#include "foundation/settings.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/windowplacement.h"
#include "processing/commentprogform.h"
#include "processing/processingsounds.h"
#include "processing/tabletprogsettingsform.h"
#include "processing/tabletsavesettingsform.h"
#include "workspace/loadingform.h"
#include "workspace/msgform.h"

#include "workspace/viewparts.h"
#include "ui_autoprogform.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <cmath>

namespace {

// Number 1 is the bare name: base.csv, then base_2.csv, base_3.csv.
QString numberedName(const QString &base, int number, const QString &extension)
{
    if (number <= 1)
        return base + extension;
    return QStringLiteral("%1_%2%3").arg(base).arg(number).arg(extension);
}

// Publishes file under the first free numbered name for base and extension in dir; false
// when every name up to the bound is taken or the publishing failed.
bool publishNumbered(NewFile &file, const QDir &dir, const QString &base, const QString &extension)
{
    for (int number = 1; number <= AutoProgForm::maxFileNumber; ++number) {
        const QString name = numberedName(base, number, extension);
        if (dir.exists(name))
            continue;
        switch (file.publishAs(dir.absoluteFilePath(name))) {
        case NewFile::Result::Published:
            return true;
        case NewFile::Result::Taken:
            continue; // taken between the test and the naming
        case NewFile::Result::Failed:
            return false; // would fail for every name
        }
    }
    return false;
}

} // namespace

// The helper forms have no parent, so Qt does not delete them with this page and the destructor
// has to.
AutoProgForm::AutoProgForm(QWidget *parent)
    : AutoProgPage(parent)
    , ui(new Ui::AutoProgForm)
    , loadingForm(new LoadingForm(nullptr))
    , progSettingsForm(new TabletProgSettingsForm(nullptr))
    , saveSettingsForm(new TabletSaveSettingsForm(nullptr))
    , commentForm(new CommentProgForm(nullptr))
    , msgForm(new MsgForm(nullptr))
{
    ui->setupUi(this);
    // Fills the header before either settings form was opened; later their done signals refresh
    // it.
    sl_refreshHeadMsg();
    connect(progSettingsForm, &TabletProgSettingsForm::sg_settingsDone, this, &AutoProgForm::sl_refreshHeadMsg);
    connect(saveSettingsForm, &TabletSaveSettingsForm::sg_settingsDone, this, &AutoProgForm::sl_refreshHeadMsg);
    connect(commentForm, &CommentProgForm::sg_apply, this, &AutoProgForm::sl_executeProgramming);
    connect(commentForm, &CommentProgForm::sg_cancel, this, &AutoProgForm::sl_cancelProgramming);
    // Clearing also sets up the columns and headers, so the first table is built through it.
    on_bt_clearTable_clicked();
}

AutoProgForm::~AutoProgForm()
{
    delete msgForm;
    delete commentForm;
    delete saveSettingsForm;
    delete progSettingsForm;
    delete loadingForm;
    delete ui;
}

// For a caller to ask before handing over a logger: processDevice() itself tests currentDevice but
// not whether a settings form is open.
bool AutoProgForm::isReady() const
{
    return !currentDevice && progSettingsForm->isHidden() && saveSettingsForm->isHidden();
}

// The destructor leaves the session alone. With a null one findLogger() finds nothing, and a
// confirmed repeat is reported as disconnected.
void AutoProgForm::setSession(TabletSession *s)
{
    session = s;
}

// ---------------------------------------------------------------------------------------
// Header, table, buttons

void AutoProgForm::sl_refreshHeadMsg()
{
    const TabletSaveSettings &save = saveSettingsForm->settings;
    QString saveText = QObject::tr("Сохранение в формате: ");
    if (!save.vld && !save.pdf && !save.csv) {
        saveText += QObject::tr("Не выбрано");
    } else {
        if (save.vld)
            saveText += QStringLiteral(" VLD");
        if (save.pdf)
            saveText += QStringLiteral(" PDF");
        if (save.csv)
            saveText += QStringLiteral(" CSV");
    }
    ui->lb_saveInfo->setText(saveText);

    const TabletProgSettings &task = progSettingsForm->appliedSettings;
    QString mode;
    switch (task.progMode) {
    case TabletProgSettings::ProgNewMission:
        mode = QObject::tr("Запуск новой миссии");
        break;
    case TabletProgSettings::ProgStopMission:
        mode = QObject::tr("Останов миссии");
        break;
    case TabletProgSettings::ProgHibernation:
        mode = QObject::tr("Консервация");
        break;
    default: mode = QObject::tr("Не выбрано"); break;
    }
    QString progText = QObject::tr("Режим программирования: ") + mode;
    // The warning depends on the settings of both forms, so a change in either has to rebuild it.
    if (TabletProgSettingsForm::wipesUnsavedLogs(task, save))
        progText += QLatin1Char('\n') + QObject::tr("Внимание: журнал каждого регистратора будет стёрт без сохранения!");
    ui->lb_progInfo->setText(progText);
}

void AutoProgForm::on_bt_clearTable_clicked()
{
    // Once the rows are gone, a logger processed earlier is taken again without a question.
    processedRoms.clear();
    QTableWidget *table = ui->tb_table;
    // clear() removes the header items too, so they are set anew below.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(4);
    const int widths[] = {50, 120, 170, 350};
    const QString headers[] = {QString(), QObject::tr("Регистратор"), QObject::tr("Номер"), QObject::tr("Статус")};
    for (int c = 0; c < 4; ++c) {
        table->setHorizontalHeaderItem(c, tableCell(headers[c]));
        table->setColumnWidth(c, widths[c]);
    }
}

void AutoProgForm::on_bt_saveSettings_clicked()
{
    placeOver(saveSettingsForm, this);
    saveSettingsForm->open();
}

void AutoProgForm::on_bt_progSettings_clicked()
{
    placeOver(progSettingsForm, this);
    progSettingsForm->open();
}

// The first row marks the logger as processed whatever the outcome, so one that failed is also
// asked about or skipped when it comes again.
void AutoProgForm::addResultRow(const QString &text)
{
    if (!currentDevice)
        return;
    if (!processedRoms.contains(currentDevice->rom))
        processedRoms.append(currentDevice->rom);
    addRow(currentDevice->modelName(), currentDevice->romString(), text);
}

// Takes texts instead of a device, so a logger already unplugged can still get a row; such a row
// does not mark its ROM as processed.
void AutoProgForm::addRow(const QString &model, const QString &romText, const QString &text)
{
    QTableWidget *table = ui->tb_table;
    // New rows go on top but numbers count up: with 3 rows present, the next is number 4 in row 0.
    const int number = table->rowCount() + 1;
    table->insertRow(0);
    const QString cells[] = {QString::number(number), model, romText, text};
    for (int c = 0; c < 4; ++c) {
        auto *item = tableCell(cells[c]);
        table->setItem(0, c, item);
        // The model and the ROM text are never cut off: their columns grow to fit them.
        if (c == 1 || c == 2) {
            // Text 170 pixels wide needs 186, so a column of 170 grows to that; a shorter text
            // later does not shrink it.
            const int needed = table->fontMetrics().horizontalAdvance(cells[c]) + 16;
            if (table->columnWidth(c) < needed)
                table->setColumnWidth(c, needed);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The entry and the end of a logger's processing

void AutoProgForm::processDevice(TabletDevice *dev, bool ask)
{
    // A logger that comes while another is in work is dropped, not queued; only a repeat the user
    // confirmed can wait. For a logger already processed, `ask` false means it is skipped without
    // a row.
    if (!dev || currentDevice)
        return;
    // The ROM, and below the model and ROM text, are copied because dev must not be used once the
    // question has been open.
    const QVector<short> rom = dev->rom;
    if (processedRoms.contains(rom)) {
        if (!ask)
            return;
        const QString model = dev->modelName();
        const QString romText = dev->romString();
        if (!askYes(QObject::tr("Регистратор %1 уже обработан.\nВыполнить обработку повторно?").arg(romText)))
            return;
        // The question let the poll run: the object may be gone, and another logger may
        // have been handed over and be waiting for its comment prompt meanwhile; that one
        // is finished first, and this one follows it.
        if (currentDevice) {
            m_repeats.append(Repeat{rom, model, romText});
            return;
        }
        dev = findLogger(rom);
        if (!dev) {
            addRow(model, romText, QObject::tr("Выбранный регистратор был отключен"));
            return;
        }
    }
    process(dev);
}

TabletDevice *AutoProgForm::findLogger(const QVector<short> &rom) const
{
    const int index = session ? session->indexOfRom(rom) : -1;
    return index < 0 ? nullptr : session->devices.at(index);
}

void AutoProgForm::process(TabletDevice *dev)
{
    // Set before the first step, since the steps work on currentDevice and addResultRow() writes
    // nothing without it.
    currentDevice = dev;
    currentDevice->clearData();
    // Saving runs only after a good read; whichever step failed has already written its row.
    if (!readDevice() || !autosave()) {
        setBad();
        finishProcessing();
        return;
    }
    // Has to come before program(), whose steps may turn it to bad. With nothing to program it
    // stays good.
    processResult = ResultGood;
    // False means the comment prompt is open, and its two slots call finishProcessing() instead.
    if (program())
        finishProcessing();
}

void AutoProgForm::finishProcessing()
{
    if (!currentDevice)
        return;
    currentDevice->clearData();
    // Cleared before the repeat is queued, because processWaitingRepeat() starts nothing while a
    // logger is current.
    currentDevice = nullptr;
    if (processResult == ResultGood)
        playSound(true);
    else if (processResult == ResultBad)
        playSound(false);
    processResult = ResultNone;
    // Later, from the event loop: this may run inside the comment prompt's close, which
    // would hide the prompt of the logger that follows.
    if (!m_repeats.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { processWaitingRepeat(); }, Qt::QueuedConnection);
}

void AutoProgForm::processWaitingRepeat()
{
    // Ends early when process() leaves its logger waiting at the comment prompt; the
    // finishProcessing() of that logger queues this method again for the rest. A repeat whose
    // logger is gone gets a row, and the loop goes on.
    while (!currentDevice && !m_repeats.isEmpty()) {
        const Repeat repeat = m_repeats.takeFirst();
        if (TabletDevice *dev = findLogger(repeat.rom))
            process(dev);
        else
            addRow(repeat.model, repeat.romText, QObject::tr("Выбранный регистратор был отключен"));
    }
}

void AutoProgForm::playSound(bool good)
{
    const SoundPlayer::Sound sound = good ? SoundPlayer::Sound::Good : SoundPlayer::Sound::Bad;
    // An installed player goes first; otherwise one is created at the first sound and kept as a
    // child of this page.
    if (SoundPlayer *player = SoundPlayer::installed()) {
        player->play(sound);
        return;
    }
    if (!soundPlayer)
        soundPlayer = new MultimediaSoundPlayer(this);
    soundPlayer->play(sound);
}

void AutoProgForm::sl_executeProgramming()
{
    // Continues what program() left open: the comment is now in commentForm, where startMission()
    // picks it up.
    startMission();
    finishProcessing();
}

void AutoProgForm::sl_cancelProgramming()
{
    setBad();
    // Must precede finishProcessing(), which clears the device this row is written for.
    addResultRow(QObject::tr("Прервано пользователем"));
    finishProcessing();
}

// ---------------------------------------------------------------------------------------
// Reading

bool AutoProgForm::readDevice()
{
    const TabletSaveSettings &save = saveSettingsForm->settings;
    // With no format chosen the log is not loaded. A programming task then needs only the header
    // check, and without such a task there is nothing to do at all.
    if (!save.vld && !save.pdf && !save.csv) {
        if (progSettingsForm->appliedSettings.progMode == TabletProgSettings::ProgNothing
            || !TabletProgSettings::isProgMode(progSettingsForm->appliedSettings.progMode)) {
            addResultRow(QObject::tr("Задача обработки не назначена"));
            return false;
        }
        return checkHeader();
    }
    // Only Done leads on to saving; a cancelled read counts as a failure too and leaves the logger
    // unprogrammed.
    const int result = loadingForm->load(currentDevice);
    switch (result) {
    case LoadingForm::Done:
        return true;
    case LoadingForm::NotIdentified:
        addResultRow(QObject::tr("Ошибка! Возможно, регистратор защищён паролем"));
        break;
    case LoadingForm::StepFailed:
        addResultRow(QObject::tr("Ошибка чтения!"));
        break;
    case LoadingForm::Cancelled:
        addResultRow(QObject::tr("Чтение было отменено"));
        break;
    default:
        addResultRow(QObject::tr("Внутренняя программная ошибка!"));
        break;
    }
    return false;
}

bool AutoProgForm::checkHeader()
{
    // Every way out below hides the message again, or it would stay on the screen.
    msgForm->showMessage(QObject::tr("Идёт обработка регистратора..."));
    if (!currentDevice->identify()) {
        msgForm->hideMessage();
        addResultRow(QObject::tr("Ошибка: Возможно, защищено паролем"));
        return false;
    }
    if (!currentDevice->readStatus()) {
        msgForm->hideMessage();
        addResultRow(QObject::tr("Ошибка чтения!"));
        return false;
    }
    msgForm->hideMessage();
    return true;
}

// ---------------------------------------------------------------------------------------
// Saving

bool AutoProgForm::saveFormat(TabletDevice_Data *snapshot, const QDir &dir, const QString &base, SaveFormat format)
{
    // Both tables are indexed by int(format), so their order, VLD, PDF, CSV, has to match
    // SaveFormat. The macro only marks the texts; tr() below translates them.
    static const char *const savedTexts[] = {QT_TRANSLATE_NOOP("QObject", "Сохранено в формате VLD"),
                                             QT_TRANSLATE_NOOP("QObject", "Сохранено в формате PDF"),
                                             QT_TRANSLATE_NOOP("QObject", "Сохранено в формате CSV")};
    static const char *const errorTexts[] = {QT_TRANSLATE_NOOP("QObject", "Ошибка сохранения VLD"),
                                             QT_TRANSLATE_NOOP("QObject", "Ошибка сохранения PDF"),
                                             QT_TRANSLATE_NOOP("QObject", "Ошибка сохранения CSV")};
    // Written and checked under a scratch name, then given the first free numbered name in
    // one step: a name is never claimed by an empty file that a crash could leave behind.
    NewFile file(dir.absolutePath());
    // Publishing is tried only after the scratch file was written and checked. If base.csv exists,
    // the new file becomes base_2.csv.
    const bool ok = writeCheckedScratch(*snapshot, format, file)
                    && publishNumbered(file, dir, base, QLatin1Char('.') + saveFormatSuffix(format));
    addResultRow(QObject::tr(ok ? savedTexts[int(format)] : errorTexts[int(format)]));
    return ok;
}

bool AutoProgForm::autosave()
{
    const TabletSaveSettings &save = saveSettingsForm->settings;
    // Nothing to save counts as success, so that programming still follows.
    if (!save.vld && !save.pdf && !save.csv)
        return true;
    // One snapshot serves all formats and belongs to this method: every return after the null
    // check has to delete it.
    TabletDevice_Data *snapshot = TabletDevice_Data::create(currentDevice);
    if (!snapshot) {
        addResultRow(QObject::tr("Внутренняя программная ошибка!"));
        return false;
    }
    const QDir dir(save.path);
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        addResultRow(QObject::tr("Ошибка при создании пути"));
        delete snapshot;
        return false;
    }
    QString base = snapshot->romString();
    if (Settings::instance().addComment > 0 && snapshot->hasComment())
        base += QLatin1Char('_') + sanitizeFileName(snapshot->comment());

    bool ok = true;
    // saveFormat() stands left of && so that it runs even after an earlier format failed. If VLD
    // fails and PDF succeeds, the PDF file is kept, but ok stays false and the logger is not
    // programmed.
    if (save.vld)
        ok = saveFormat(snapshot, dir, base, SaveFormat::DataFile) && ok;
    if (save.pdf)
        ok = saveFormat(snapshot, dir, base, SaveFormat::Pdf) && ok;
    if (save.csv)
        ok = saveFormat(snapshot, dir, base, SaveFormat::Csv) && ok;
    delete snapshot;
    return ok;
}

// ---------------------------------------------------------------------------------------
// Programming

bool AutoProgForm::program()
{
    // Comes before the mode is looked at, so a refused password gives a bad result even when
    // nothing is to be programmed.
    if (!currentDevice->useSessionPassword()) {
        addResultRow(QObject::tr("Ошибка программирования: Возможно, защищено паролем"));
        setBad();
        return true;
    }
    const TabletProgSettings &task = progSettingsForm->appliedSettings;
    switch (task.progMode) {
    case TabletProgSettings::ProgNothing:
        return true;
    case TabletProgSettings::ProgNewMission:
        // A logger without a comment is not asked about and starts at once. While the prompt is
        // open currentDevice stays set, which keeps other loggers out.
        if (currentDevice->hasComment() && task.commentMode == TabletProgSettings::CommentAsk) {
            commentForm->ask(currentDevice);
            return false;
        }
        startMission();
        return true;
    case TabletProgSettings::ProgStopMission:
        stopMission();
        return true;
    case TabletProgSettings::ProgHibernation:
        hibernate();
        return true;
    default:
        addResultRow(QObject::tr("Внутренняя программная ошибка!"));
        setBad();
        return true;
    }
}

QDateTime AutoProgForm::loggerNow() const
{
    const qint64 now = vl::Clock::instance().currentMSecsSinceEpoch();
    const TabletProgSettings &task = progSettingsForm->appliedSettings;
    // The logger clock has no zone: with the clock set from the PC it reads the task's zone,
    // the computer's own at this instant when the task follows the computer.
    if (task.syncTime)
        return task.offsetChoice().wallTime(now);
    if (!currentDevice)
        return QDateTime();
    // Here the logger's clock is not set from the PC, so its own reading at this instant is
    // estimated.
    return missionclock::ClockEstimate(*currentDevice, now).at(now);
}

void AutoProgForm::reportWriteFailure()
{
    setBad();
    addResultRow(missiontask::writeFailureText(*currentDevice));
}

void AutoProgForm::startMission()
{
    if (!currentDevice)
        return;
    TabletDevice *dev = currentDevice;
    const TabletProgSettings &task = progSettingsForm->appliedSettings;
    // Also reached from the comment prompt, some time after program() chose the mode, so the mode
    // is tested again. A task with both resolutions off is refused here as well.
    if (task.progMode != TabletProgSettings::ProgNewMission
        || (task.tMode == TabletProgSettings::ResolutionOff && task.hMode == TabletProgSettings::ResolutionOff)) {
        setBad();
        addResultRow(QObject::tr("Внутренняя ошибка программы"));
        return;
    }
    // Every setter stores its value brought into the logger's limits; what it refused is a
    // row of its own, so that a mission that differs from the task is never plain success.
    const QStringList refused = missiontask::stageTask(dev, task);
    for (const QString &text : refused)
        addResultRow(text);
    // A refused value does not stop the mission: it is started all the same, but once `staged` is
    // false the result is bad even if the mission runs.
    bool staged = refused.isEmpty();

    msgForm->showMessage(QObject::tr("Идёт запись в регистратор...\nПожалуйста, подождите"));
    // CommentKeep leaves the comment alone; a mode other than fixed or ask writes an empty text
    // over it.
    if (task.commentMode != TabletProgSettings::CommentKeep && dev->hasComment()) {
        QString text;
        if (task.commentMode == TabletProgSettings::CommentFixed)
            text = task.comment;
        else if (task.commentMode == TabletProgSettings::CommentAsk)
            text = commentForm->text();
        // Cut first, because a complaint from setComment() ends the work without a mission. With a
        // limit of 20, a text of 25 characters loses its last 5.
        text.truncate(qMax(0, dev->commentMaxLength()));
        if (!dev->setComment(text).isEmpty()) {
            msgForm->hideMessage();
            setBad();
            addResultRow(QObject::tr("Ошибка записи в регистратор"));
            return;
        }
    }

    missionclock::waitClearOfMinute(loggerNow());

    // Read again because the wait above may have taken time and the earlier reading would be out
    // of date.
    const QDateTime now = loggerNow();
    // An immediate start uses the same reading that stageStart() gets as the current time; two
    // separate readings could fall into different minutes.
    const QDateTime start = loggerclock::wholeMinute(task.startNow ? now : loggerclock::loggerTime(task.start));
    const missionclock::Staged startStaged = missionclock::stageStart(dev, now, start);
    if (!startStaged.clockAccepted) {
        addResultRow(QObject::tr("Регистратор не принял время для своих часов"));
        staged = false;
    }
    // A start time already past gives an immediate start: that answer is expected.
    if (dev->hasLogInfo() && startStaged.delay >= 0 && !startStaged.delayError.isEmpty()) {
        addResultRow(startStaged.delayError);
        staged = false;
    }
    // No passwords are staged: the driver keeps the logger's protection as it is.

    switch (missiontask::start(dev)) {
    case missiontask::Outcome::WriteFailed:
        reportWriteFailure();
        break;
    case missiontask::Outcome::Running:
        processResult = staged ? ResultGood : ResultBad;
        addResultRow(QObject::tr("Миссия запущена"));
        break;
    case missiontask::Outcome::NotRunning:
        setBad();
        addResultRow(QObject::tr("Неизвестная ошибка при работе с регистратором"));
        break;
    }
    msgForm->hideMessage();
}

void AutoProgForm::stopMission()
{
    if (!currentDevice)
        return;
    msgForm->showMessage(QObject::tr("Идёт запись в регистратор...\nПожалуйста, подождите"));
    // The device answers only yes or no here; reportWriteFailure() fetches the text for a no.
    if (currentDevice->stopMission()) {
        processResult = ResultGood;
        addResultRow(QObject::tr("Миссия остановлена"));
    } else {
        reportWriteFailure();
    }
    msgForm->hideMessage();
}

void AutoProgForm::hibernate()
{
    if (!currentDevice)
        return;
    msgForm->showMessage(QObject::tr("Идёт запись в регистратор...\nПожалуйста, подождите"));
    // Tested first, so a logger that lacks the feature gets its own message and is not reported as
    // a failed write.
    if (!currentDevice->hasClockControl()) {
        setBad();
        addResultRow(QObject::tr("Регистратор не поддерживает консервацию"));
    } else if (currentDevice->setHibernation(true)) {
        processResult = ResultGood;
        addResultRow(QObject::tr("Консервация выполнена"));
    } else {
        reportWriteFailure();
    }
    // All three outcomes come through here, so the message goes away after a failure too.
    msgForm->hideMessage();
}
