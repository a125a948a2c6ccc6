#include "processing/autoprogform.h"

#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "documents/datafile.h"
#include "documents/newfile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "foundation/filepaths.h"
#include "foundation/settings.h"
#include "foundation/widgets/messages.h"
#include "processing/commentprogform.h"
#include "processing/processingsounds.h"
#include "processing/tabletprogsettingsform.h"
#include "processing/tabletsavesettingsform.h"
#include "workspace/loadingform.h"
#include "workspace/msgform.h"
#include "workspace/sequenceform.h"

#include "workspace/viewparts.h"
#include "ui_autoprogform.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <cmath>

namespace {

constexpr qint64 kHourMs = 3600 * 1000LL;

QDateTime asFields(const QDateTime &t)
{
    return t.isValid() ? QDateTime(t.date(), t.time(), Qt::UTC) : QDateTime();
}

// Floor division by 2^shift: a negative code shifts as an arithmetic shift would.
int shiftRight(int code, int shift)
{
    const int s = qBound(0, shift, 30);
    return int(std::floor(double(code) / double(1 << s)));
}

int rawThreshold(const TabletDevice::Range &range, double value)
{
    return shiftRight(range.rawCode(value), range.shift);
}

QString numberedName(const QString &base, int number, const QString &extension)
{
    if (number <= 1)
        return base + extension;
    return QStringLiteral("%1_%2%3").arg(base).arg(number).arg(extension);
}

const char *const kExtensions[] = {".vld", ".pdf", ".csv"};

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
    sl_refreshHeadMsg();
    connect(progSettingsForm, &TabletProgSettingsForm::sg_settingsDone, this, &AutoProgForm::sl_refreshHeadMsg);
    connect(saveSettingsForm, &TabletSaveSettingsForm::sg_settingsDone, this, &AutoProgForm::sl_refreshHeadMsg);
    connect(commentForm, &CommentProgForm::sg_apply, this, &AutoProgForm::sl_executeProgramming);
    connect(commentForm, &CommentProgForm::sg_cancel, this, &AutoProgForm::sl_cancelProgramming);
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

bool AutoProgForm::isReady() const
{
    return !currentDevice && progSettingsForm->isHidden() && saveSettingsForm->isHidden();
}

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
    case 1: mode = QObject::tr("Запуск новой миссии"); break;
    case 2: mode = QObject::tr("Останов миссии"); break;
    case 3: mode = QObject::tr("Консервация"); break;
    default: mode = QObject::tr("Не выбрано"); break;
    }
    QString progText = QObject::tr("Режим программирования: ") + mode;
    if (TabletProgSettingsForm::wipesUnsavedLogs(task, save))
        progText += QLatin1Char('\n') + QObject::tr("Внимание: журнал каждого регистратора будет стёрт без сохранения!");
    ui->lb_progInfo->setText(progText);
}

void AutoProgForm::on_bt_clearTable_clicked()
{
    processedRoms.clear();
    QTableWidget *table = ui->tb_table;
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
    saveSettingsForm->open();
}

void AutoProgForm::on_bt_progSettings_clicked()
{
    progSettingsForm->open();
}

void AutoProgForm::addResultRow(const QString &text)
{
    if (!currentDevice)
        return;
    if (!processedRoms.contains(currentDevice->rom))
        processedRoms.append(currentDevice->rom);
    QTableWidget *table = ui->tb_table;
    const int number = table->rowCount() + 1;
    table->insertRow(0);
    const QString cells[] = {QString::number(number), currentDevice->modelName(),
                             currentDevice->romString(), text};
    for (int c = 0; c < 4; ++c) {
        auto *item = tableCell(cells[c]);
        table->setItem(0, c, item);
        // The model and the ROM text are never cut off: their columns grow to fit them.
        if (c == 1 || c == 2) {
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
    if (!dev || currentDevice)
        return;
    const QVector<short> rom = dev->rom;
    if (processedRoms.contains(rom)) {
        if (!ask)
            return;
        if (!askYes(QObject::tr("Регистратор %1 уже обработан.\nВыполнить обработку повторно?").arg(dev->romString())))
            return;
        // The question let the poll run: the object may be gone, and another logger may
        // have been handed over and be waiting for its comment prompt meanwhile.
        if (currentDevice || !session)
            return;
        const int index = session->indexOfRom(rom);
        if (index < 0)
            return;
        dev = session->devices.at(index);
    }

    currentDevice = dev;
    currentDevice->clearData();
    if (!readDevice() || !autosave()) {
        setBad();
        finishProcessing();
        return;
    }
    processResult = 1;
    if (program())
        finishProcessing();
}

void AutoProgForm::finishProcessing()
{
    if (!currentDevice)
        return;
    currentDevice->clearData();
    currentDevice = nullptr;
    if (processResult == 1)
        playSound(true);
    else if (processResult == 2)
        playSound(false);
    processResult = 0;
}

void AutoProgForm::playSound(bool good)
{
    const SoundPlayer::Sound sound = good ? SoundPlayer::Sound::Good : SoundPlayer::Sound::Bad;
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
    startMission();
    finishProcessing();
}

void AutoProgForm::sl_cancelProgramming()
{
    setBad();
    addResultRow(QObject::tr("Прервано пользователем"));
    finishProcessing();
}

// ---------------------------------------------------------------------------------------
// Reading

bool AutoProgForm::readDevice()
{
    const TabletSaveSettings &save = saveSettingsForm->settings;
    if (!save.vld && !save.pdf && !save.csv) {
        if (progSettingsForm->appliedSettings.progMode < 1) {
            addResultRow(QObject::tr("Задача обработки не назначена"));
            return false;
        }
        return checkHeader();
    }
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

QString AutoProgForm::uniqueFileName(const QDir &dir, const QString &base, const QString &extension)
{
    for (int number = 1; number <= maxFileNumber; ++number) {
        const QString name = numberedName(base, number, extension);
        if (!dir.exists(name))
            return name;
    }
    return QString();
}

bool AutoProgForm::saveFormat(TabletDevice_Data *snapshot, const QDir &dir, const QString &base, Format format)
{
    static const char *const savedTexts[] = {QT_TRANSLATE_NOOP("QObject", "Сохранено в формате VLD"),
                                             QT_TRANSLATE_NOOP("QObject", "Сохранено в формате PDF"),
                                             QT_TRANSLATE_NOOP("QObject", "Сохранено в формате CSV")};
    static const char *const errorTexts[] = {QT_TRANSLATE_NOOP("QObject", "Ошибка сохранения VLD"),
                                             QT_TRANSLATE_NOOP("QObject", "Ошибка сохранения PDF"),
                                             QT_TRANSLATE_NOOP("QObject", "Ошибка сохранения CSV")};
    // Written and checked under a scratch name, then given the first free numbered name in
    // one step: a name is never claimed by an empty file that a crash could leave behind.
    NewFile file(dir.absolutePath());
    const QString scratch = file.scratchPath();
    QString error;
    switch (format) {
    case Vld: error = snapshot->writeDataFile(scratch); break;
    case Pdf: error = snapshot->savePdf(scratch); break;
    case Csv: error = snapshot->saveCsv(scratch); break;
    }
    bool ok = error.isEmpty();
    // The file on disk must hold what was read before the logger may be programmed.
    if (ok && format == Vld) {
        QVector<short> rom;
        QVector<uchar> image;
        ok = readDataFile(scratch, &rom, &image) == 1 && rom == snapshot->rom && image == snapshot->rawData();
    } else if (ok) {
        ok = QFileInfo(scratch).size() > 0;
    }
    if (ok)
        ok = publishNumbered(file, dir, base, QLatin1String(kExtensions[format]));
    addResultRow(QObject::tr(ok ? savedTexts[format] : errorTexts[format]));
    return ok;
}

bool AutoProgForm::autosave()
{
    const TabletSaveSettings &save = saveSettingsForm->settings;
    if (!save.vld && !save.pdf && !save.csv)
        return true;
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
    if (save.vld)
        ok = saveFormat(snapshot, dir, base, Vld) && ok;
    if (save.pdf)
        ok = saveFormat(snapshot, dir, base, Pdf) && ok;
    if (save.csv)
        ok = saveFormat(snapshot, dir, base, Csv) && ok;
    delete snapshot;
    return ok;
}

// ---------------------------------------------------------------------------------------
// Programming

bool AutoProgForm::program()
{
    if (!currentDevice->useSessionPassword()) {
        addResultRow(QObject::tr("Ошибка программирования: Возможно, защищено паролем"));
        setBad();
        return true;
    }
    const TabletProgSettings &task = progSettingsForm->appliedSettings;
    switch (task.progMode) {
    case 0:
        return true;
    case 1:
        if (currentDevice->hasComment() && task.commentMode == 2) {
            commentForm->ask(currentDevice);
            return false;
        }
        startMission();
        return true;
    case 2:
        stopMission();
        return true;
    case 3:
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
    // whatever the PC's own zone and its daylight-saving state.
    if (task.syncTime)
        return QDateTime::fromMSecsSinceEpoch(now + task.timeZone * kHourMs, Qt::UTC);
    if (!currentDevice)
        return QDateTime();
    const QDateTime clock = asFields(currentDevice->deviceTime());
    if (currentDevice->hasClockControl() && currentDevice->isClockStopped())
        return clock;
    // Real time elapsed since the read, not a difference of wall readings, so a change to
    // or from summer time on the PC does not move the estimate.
    const QDateTime read = currentDevice->readTime();
    const qint64 elapsed = read.isValid() ? (now - vl::instantOfLocalWallTime(asFields(read), now)) / 1000 : 0;
    return clock.addSecs(elapsed);
}

void AutoProgForm::reportWriteFailure()
{
    setBad();
    if (currentDevice->hasPassword() && currentDevice->isPasswordEnabled())
        addResultRow(QObject::tr("Ошибка: Возможно, защищено паролем"));
    else
        addResultRow(QObject::tr("Ошибка записи в регистратор"));
}

void AutoProgForm::startMission()
{
    if (!currentDevice)
        return;
    TabletDevice *dev = currentDevice;
    const TabletProgSettings &task = progSettingsForm->appliedSettings;
    if (task.progMode != 1 || (task.tMode == 0 && task.hMode == 0)) {
        setBad();
        addResultRow(QObject::tr("Внутренняя ошибка программы"));
        return;
    }
    if (task.tMode > 0 && task.hMode > 0)
        dev->setLoggingMode(0);
    else if (task.tMode > 0)
        dev->setLoggingMode(1);
    else
        dev->setLoggingMode(2);

    // Every setter stores its value brought into the logger's limits; what it refused is a
    // row of its own, so that a mission that differs from the task is never plain success.
    bool staged = true;
    const auto examine = [&](const QString &error) {
        if (!error.isEmpty()) {
            addResultRow(error);
            staged = false;
        }
    };
    if (dev->temperatureInSettings()) {
        dev->setTemperatureResolution(task.tMode > 1 ? 1 : 0);
        const TabletDevice::Range &range = dev->temperatureRangeForSettings();
        const int high = rawThreshold(range, task.tHigh);
        const int low = rawThreshold(range, task.tLow);
        examine(dev->setTemperatureAlarms(Alarms{low, high}));
    }
    if (dev->humidityInSettings()) {
        dev->setHumidityResolution(task.hMode > 1 ? 1 : 0);
        const TabletDevice::Range &range = dev->humidityRangeForSettings();
        const int high = rawThreshold(range, task.hHigh);
        const int low = rawThreshold(range, task.hLow);
        examine(dev->setHumidityAlarms(Alarms{low, high}));
    }
    dev->setSamplingMode(1);
    if (task.interval > dev->maxInterval())
        dev->setSamplingMode(0);
    examine(dev->setInterval(task.interval));
    if (!dev->setRollover(task.rollover)) {
        addResultRow(QObject::tr("Регистратор не поддерживает циклическую запись"));
        staged = false;
    }

    msgForm->showMessage(QObject::tr("Идёт запись в регистратор...\nПожалуйста, подождите"));
    if (task.commentMode > 0 && dev->hasComment()) {
        QString text;
        if (task.commentMode == 1)
            text = task.comment;
        else if (task.commentMode == 2)
            text = commentForm->text();
        text.truncate(qMax(0, dev->commentMaxLength()));
        if (!dev->setComment(text).isEmpty()) {
            msgForm->hideMessage();
            setBad();
            addResultRow(QObject::tr("Ошибка записи в регистратор"));
            return;
        }
    }

    const qint64 waitMs = SequenceForm::startWaitMs(loggerNow().time().second());
    if (waitMs > 0)
        vl::waitProcessingEvents(waitMs);

    const QDateTime now = loggerNow();
    QDateTime start = task.startNow ? now : asFields(task.start);
    start = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute()), Qt::UTC);
    if (!dev->setClockSetting(now.addSecs(1))) {
        addResultRow(QObject::tr("Регистратор не принял время для своих часов"));
        staged = false;
    }
    if (dev->hasLogInfo()) {
        const int delay = SequenceForm::startDelaySeconds(now, start);
        const QString error = dev->setStartDelay(delay);
        // A start time already past gives an immediate start: that answer is expected.
        if (delay >= 0)
            examine(error);
    }
    // No passwords are staged: the driver keeps the logger's protection as it is.

    if (!dev->startMission()) {
        reportWriteFailure();
    } else if (dev->isMissionRunning()) {
        processResult = staged ? 1 : 2;
        addResultRow(QObject::tr("Миссия запущена"));
    } else {
        setBad();
        addResultRow(QObject::tr("Неизвестная ошибка при работе с регистратором"));
    }
    msgForm->hideMessage();
}

void AutoProgForm::stopMission()
{
    if (!currentDevice)
        return;
    msgForm->showMessage(QObject::tr("Идёт запись в регистратор...\nПожалуйста, подождите"));
    if (currentDevice->stopMission()) {
        processResult = 1;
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
    if (!currentDevice->hasClockControl()) {
        setBad();
        addResultRow(QObject::tr("Регистратор не поддерживает консервацию"));
    } else if (currentDevice->setHibernation(true)) {
        processResult = 1;
        addResultRow(QObject::tr("Консервация выполнена"));
    } else {
        reportWriteFailure();
    }
    msgForm->hideMessage();
}
