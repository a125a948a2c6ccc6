/*
 * Renders the full page of a logger and runs the commands that write to it. setDevice stores the
 * pointer and leads to showInfo, or to showStatus for null; results groups go through fillResults.
 * Some commands are only emitted as signals, while the comment, voltage and clock commands call
 * the logger here. Those that write can let other events run meanwhile, so they keep the ROM code
 * and session first and look the logger up with findAgain after each such step.
 */
#include "workspace/stateform.h"

#include "devices/chartdata.h"
#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/channelformat.h"
#include "foundation/datetimeformats.h"
#include "foundation/durationtext.h"
#include "foundation/humidityformat.h"
#include "foundation/settings.h"
#include "foundation/statestylesheet.h"
#include "foundation/temperatureformat.h"
#include "foundation/widgets/messages.h"
#include "ui_stateform.h"
#include "workspace/msgform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Every shown duration is a count of samples times the interval: worked out in 64 bits, as
// a long log at a long interval spans more seconds than an int holds.
qint64 spanSeconds(qint64 count, int interval)
{
    // 70000 samples at 36000 s make 2520000000 s, above the int limit of 2147483647. Int counts
    // widen on the call, before the multiplication.
    return count * static_cast<qint64>(interval);
}

void showRow(QLabel *label, QLineEdit *field, bool visible)
{
    label->setVisible(visible);
    field->setVisible(visible);
}

// How one results group prints its values.
struct GroupTexts
{
    // Values and differences need separate printers: a conversion with an offset, such as Celsius
    // to Fahrenheit, may shift a value but not a step, where 0.5 degrees become 0.9 and not 32.9.
    // The functions fetch the format instance on each call, so they hold no copy of its settings.
    QString (*value)(double);
    QString (*delta)(double);
    QString unit;
};

QString temperatureText(double v)
{
    return TemperatureFormat::instance().text(v);
}
QString temperatureDelta(double v)
{
    return TemperatureFormat::instance().deltaText(v);
}
QString humidityText(double v)
{
    return HumidityFormat::instance().text(v);
}
QString humidityDelta(double v)
{
    return HumidityFormat::instance().deltaText(v);
}

// The widgets of one results group.
struct ResultFields
{
    // showInfo fills this struct by position, and the members share one type: a changed order here
    // compiles but puts results into the wrong fields.
    QLineEdit *range;
    QLineEdit *step;
    QLineEdit *average;
    QLineEdit *alarm;
    QLineEdit *minMax;
    QLineEdit *alarmFlag;
    QLineEdit *continuousTime;
    QLineEdit *commonTime;
};

// Range, step and alarm thresholds come from the logger's settings and are printed even without a
// log. The other five fields need the chart at chartIndex.
void fillResults(const TabletDevice *device, const ResultFields &f, const GroupTexts &t,
                 const TabletDevice::Range &range, const Alarms &alarms, int chartIndex,
                 int chartKind)
{
    f.range->setText(QStringLiteral("%1 .. %2 %3").arg(t.value(range.min), t.value(range.max), t.unit));
    f.step->setText(QStringLiteral("%1 %2").arg(t.delta(range.resolution), t.unit));
    f.alarm->setText(QStringLiteral("%1 / %2 %3")
                         .arg(t.value(range.thresholdValue(alarms.low)),
                              t.value(range.thresholdValue(alarms.high)), t.unit));

    // The kind is compared as well as the index, so that a chart of another channel at this
    // position is not printed with this group's unit.
    const ChartData *chart = device->hasCharts() ? device->chart(chartIndex) : nullptr;
    if (!chart || chart->kind != chartKind) {
        // The widgets outlive the logger shown before, so its results have to be emptied here.
        for (QLineEdit *e : {f.average, f.minMax, f.alarmFlag, f.continuousTime, f.commonTime})
            e->clear();
        return;
    }
    // Without values there is no average, minimum or maximum to print; the alarm fields below are
    // still filled from the chart's counters.
    if (chart->values.isEmpty()) {
        f.average->clear();
        f.minMax->clear();
    } else {
        f.average->setText(QStringLiteral("%1 %2").arg(t.value(chart->average), t.unit));
        f.minMax->setText(QStringLiteral("%1 / %2 %3").arg(t.value(chart->min), t.value(chart->max), t.unit));
    }
    const QString yes = QObject::tr("Да");
    const QString no = QObject::tr("Нет");
    // Each pair in the alarm fields reads low first, then high.
    f.alarmFlag->setText(QStringLiteral("%1 / %2").arg(chart->lowEpisodes > 0 ? yes : no,
                                                       chart->highEpisodes > 0 ? yes : no));
    const int interval = device->interval();
    // Runs are kept as sample counts and each sample stands for one whole interval: a run of 6 at
    // 600 s shows as 3600 s.
    f.continuousTime->setText(QStringLiteral("%1 / %2").arg(
        durationText(spanSeconds(chart->longestLowRun, interval)),
        durationText(spanSeconds(chart->longestHighRun, interval))));
    // The shares are taken from sample counts against the log's count, not from the durations.
    const qint64 n = device->logSampleCount();
    const double lowShare = ChartData::sharePercent(chart->totalLow, n);
    const double highShare = ChartData::sharePercent(chart->totalHigh, n);
    // Durations fill %1 and %2, shares %3 and %4, so the arguments do not follow the order of the
    // text. A percent sign without a digit after it stays as it is. One arg call with all four
    // texts replaces them in a single pass.
    f.commonTime->setText(QStringLiteral("%1 (%3 %)/ %2 (%4 %)")
                              .arg(durationText(spanSeconds(chart->totalLow, interval)),
                                   durationText(spanSeconds(chart->totalHigh, interval)),
                                   QString::number(lowShare, 'f', 1),
                                   QString::number(highShare, 'f', 1)));
}

// The logger a command works on after a nested event loop: the one with the kept ROM code
// in the kept session, and only while it is still the read logger the page shows. Null when
// it left the bus meanwhile (the host has then handed the page null), and also when it came
// back as a new object: that one has not been read, and a write made from its empty state
// (a clock stop "done" on a clock it believes stopped, a control register from zeros) would
// report a success that never happened or overwrite the logger's settings.
TabletDevice *findAgain(TabletSession *session, const QVector<short> &rom, const TabletDevice *shown)
{
    // Callers pass the page's current device, not a copy from before the wait: if the host has set
    // it to null in between, the search ends here.
    if (!session || !shown)
        return nullptr;
    const int index = session->indexOfRom(rom);
    if (index < 0)
        return nullptr;
    TabletDevice *found = session->devices.at(index);
    // shown is only compared, never dereferenced; isReadComplete is asked of the object the
    // session lists now.
    return found == shown && found->isReadComplete() ? found : nullptr;
}

} // namespace

// ---- comment editor ----

StateForm_SetComment::StateForm_SetComment(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StateForm_SetComment"));
    setWindowTitle(tr("Изменение комментария"));
    resize(399, 106);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    lb_comment = new QLabel(tr("Введите комментарий:"), this);
    lb_comment->setObjectName(QStringLiteral("lb_comment"));
    layout->addWidget(lb_comment);
    ed_comment = new QLineEdit(this);
    ed_comment->setObjectName(QStringLiteral("ed_comment"));
    layout->addWidget(ed_comment);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    bt_ok = new QPushButton(tr("Применить"), this);
    bt_ok->setObjectName(QStringLiteral("bt_ok"));
    bt_cancel = new QPushButton(tr("Отмена"), this);
    bt_cancel->setObjectName(QStringLiteral("bt_cancel"));
    buttons->addWidget(bt_ok);
    buttons->addWidget(bt_cancel);
    layout->addLayout(buttons);
    // Has to follow the naming of the buttons: the on_bt_ok_clicked and on_bt_cancel_clicked slots
    // are matched to children by object name. Renaming one side alone still compiles, but the
    // button then does nothing.
    QMetaObject::connectSlotsByName(this);
    // Set before the first show, as a change on a visible window takes effect only once it is
    // hidden and shown again. Other windows take no input while the editor is open, although open
    // returns at once.
    setWindowModality(Qt::ApplicationModal);
}

StateForm_SetComment::~StateForm_SetComment() = default;

// The text is not shortened to max; the length is checked when the user applies it.
void StateForm_SetComment::open(const QString &text, int max)
{
    ed_comment->setText(text);
    maxLength = max;
    // The window keeps the focus where it was when it closed ("Применить"): each opening
    // starts in the field.
    ed_comment->setFocus(Qt::OtherFocusReason);
    show();
}

void StateForm_SetComment::on_bt_ok_clicked()
{
    const QString text = ed_comment->text();
    // Exactly maxLength is still accepted. The count is of QString's 16-bit units, so a character
    // outside the basic plane counts as two. A refused text stays in the open window for
    // correction.
    if (text.size() > maxLength) {
        showMessage(tr("Максимально допустимый размер комментария: %1").arg(maxLength), MessageKind::Error);
        return;
    }
    // The slot runs within this emit, so the editor stays up until the write has ended and then
    // closes, also when the write failed.
    emit sg_commentComplite(text);
    hide();
}

void StateForm_SetComment::on_bt_cancel_clicked()
{
    hide();
}

// ---- state page ----

StateForm::StateForm(QWidget *parent) : QWidget(parent), ui(new Ui::StateForm)
{
    ui->setupUi(this);
    // Both helper windows have no parent, so Qt does not delete them with the page; the destructor
    // has to.
    setCommentForm = new StateForm_SetComment;
    msgForm = new MsgForm;
    connect(setCommentForm, &StateForm_SetComment::sg_commentComplite, this,
            &StateForm::sl_commentComplite);
}

StateForm::~StateForm()
{
    delete msgForm;
    delete setCommentForm;
    delete ui;
}

// Passing the same pointer again is the way to refresh the page after a change, as
// sl_commentComplite does.
void StateForm::setDevice(TabletDevice *newDevice)
{
    device = newDevice;
    if (device)
        showInfo();
    else
        showStatus(tr("Регистратор не выбран"), AttentionState);
}

// Requires a device: the null case is handled in setDevice, and a direct caller has to check it.
void StateForm::showInfo()
{
    ui->ed_state_link->setText(tr("Успешно"));
    ui->ed_state_link->setStyleSheet(stateStyleSheet(GoodState));
    ui->ed_state_caption->setText(device->modelName());
    ui->ed_state_dt->setText(device->deviceTime().toString(dateTimeFormat()));
    ui->ed_state_rom->setText(device->romString());

    // Commands that talk to a logger are offered only for a connected one; a data file snapshot
    // shows its values without them.
    const bool live = device->isDevice();
    ui->bt_state_showRealTime->setVisible(live);
    ui->bt_state_update->setVisible(live);

    const bool comment = device->hasComment();
    showRow(ui->lb_state_comment, ui->ed_state_comment, comment);
    ui->ed_state_comment->setText(comment ? device->comment() : QString());
    ui->bt_state_setComment->setVisible(comment && live);

    // Loggers with password support show the row when protection is on, or when the settings ask
    // for it; an unprotected one then reads as having none.
    const bool enabled = device->isPasswordEnabled();
    showRow(ui->lb_state_password, ui->ed_state_password,
            device->hasPassword() && (enabled || Settings::instance().passwordEnabled));
    if (!enabled)
        ui->ed_state_password->setText(tr("Защита не установлена"));
    else if (device->isReadProtected())
        ui->ed_state_password->setText(tr("Редактирование и чтение защищено паролем"));
    else
        ui->ed_state_password->setText(tr("Редактирование защищено паролем, чтение разрешено"));

    ui->bt_state_getVoltage->setVisible(device->hasBatteryVoltage());

    ui->ed_mission_state->setText(device->missionStateText());
    ui->ed_mission_op->setText(device->missionStart().toString(dateTimeFormat()));
    ui->ed_mission_ed->setText(device->missionEnd().toString(dateTimeFormat()));
    ui->bt_mission_start->setVisible(live);
    ui->bt_mission_stop->setVisible(live);

    const int n = device->logSampleCount();
    const int interval = device->interval();
    // Without log information the group is hidden and its fields keep their old texts, which are
    // rewritten before it is shown again.
    ui->group_measurement->setVisible(device->hasLogInfo());
    if (device->hasLogInfo()) {
        ui->ed_measurement_delay->setText(durationText(device->startDelay()));
        ui->ed_measurement_rollover->setText(device->isRollover() ? tr("Кольцевой") : tr("Однократный"));
        ui->ed_measurement_commonSamples->setText(QString::number(device->totalSampleCount()));
        ui->ed_measurement_missionSamples->setText(QString::number(device->missionSampleCount()));
        ui->ed_measurement_logSamples->setText(tr("%1 из %2").arg(n).arg(device->capacity()));
        ui->ed_measurement_interval->setText(durationText(interval));
        // The span between first and last sample has one interval fewer than samples: 10 samples
        // at 60 s give 540 s. An empty log gives 0 instead of minus one interval. The alarm
        // durations in fillResults count whole samples instead.
        ui->ed_measurement_timeLen->setText(durationText(n > 0 ? spanSeconds(n - 1, interval) : qint64(0)));
        ui->ed_measurement_opDT->setText(device->measurementStart().toString(dateTimeFormat()));
        ui->ed_measurement_edDT->setText(device->measurementEnd().toString(dateTimeFormat()));
    }

    const bool temperature = device->hasTemperature();
    ui->group_temperature->setVisible(temperature);
    if (temperature) {
        fillResults(device,
                    {ui->ed_temperature_range, ui->ed_temperature_step, ui->ed_temperature_average,
                     ui->ed_temperature_alarm, ui->ed_temperature_minMax, ui->ed_temperature_alarmFlag,
                     ui->ed_temperature_continuousTime, ui->ed_temperature_commonTime},
                    {temperatureText, temperatureDelta, TemperatureFormat::instance().unitText()},
                    device->temperatureRange(), device->temperatureAlarms(), 0, ChannelTemperature);
    }
    ui->group_humidity->setVisible(device->hasHumidity());
    if (device->hasHumidity()) {
        // Humidity is the second chart when the logger also measures temperature and the first
        // when it does not, hence index 1 or 0.
        fillResults(device,
                    {ui->ed_humidity_range, ui->ed_humidity_step, ui->ed_humidity_average, ui->ed_humidity_alarm,
                     ui->ed_humidity_minMax, ui->ed_humidity_alarmFlag, ui->ed_humidity_continuousTime,
                     ui->ed_humidity_commonTime},
                    {humidityText, humidityDelta, HumidityFormat::instance().unitText()}, device->humidityRange(),
                    device->humidityAlarms(), temperature ? 1 : 0, ChannelHumidity);
    }

    const bool clock = device->hasClockControl();
    ui->group_hibernate->setVisible(clock);
    if (clock) {
        ui->bt_hibernate_off->setVisible(live);
        ui->bt_hibernate_on->setVisible(live);
        const bool stopped = device->isClockStopped();
        ui->ed_hibernate_state->setText(stopped ? tr("Часы остановлены") : tr("Часы запущены"));
        // "Off" ends the hibernation and so starts the clock: it is enabled only while the clock
        // is stopped, and "on" only while it runs.
        ui->bt_hibernate_off->setEnabled(stopped);
        ui->bt_hibernate_on->setEnabled(!stopped);
    }
}

// Changes the widgets only; the device pointer stays as it was, so the commands still have to
// check it themselves.
void StateForm::showStatus(const QString &text, int state)
{
    ui->ed_state_link->setText(text);
    ui->ed_state_link->setStyleSheet(stateStyleSheet(state));
    ui->ed_state_caption->clear();
    ui->ed_state_dt->clear();
    ui->ed_state_rom->clear();
    ui->bt_state_showRealTime->hide();
    ui->bt_state_update->hide();
    // An editor left open could otherwise send its text after the page has stopped showing the
    // logger.
    setCommentForm->hide();
    showRow(ui->lb_state_comment, ui->ed_state_comment, false);
    ui->bt_state_setComment->hide();
    showRow(ui->lb_state_password, ui->ed_state_password, false);
    ui->bt_state_getVoltage->hide();
    ui->ed_mission_state->clear();
    ui->ed_mission_op->clear();
    ui->ed_mission_ed->clear();
    ui->bt_mission_stop->hide();
    ui->bt_mission_start->hide();
    ui->group_measurement->hide();
    ui->group_temperature->hide();
    ui->group_humidity->hide();
    ui->group_hibernate->hide();
}

void StateForm::on_bt_state_showRealTime_clicked()
{
    emit sg_showRealTime();
}

void StateForm::on_bt_state_update_clicked()
{
    emit sg_updateDevice();
}

void StateForm::on_bt_mission_start_clicked()
{
    emit sg_startSequenceNewMission();
}

void StateForm::on_bt_mission_stop_clicked()
{
    emit sg_stopCurrentDevice();
}

void StateForm::on_bt_state_setComment_clicked()
{
    if (!device)
        return;
    // The password step comes before the editor opens, so that a refusal does not cost the user a
    // typed comment.
    if (!device->useSessionPassword()) {
        showMessage(tr("Ошибка! Возможно, регистратор защищён паролем"), MessageKind::Error);
        return;
    }
    if (!device->hasComment())
        return;
    setCommentForm->open(device->comment(), device->commentMaxLength());
}

void StateForm::sl_commentComplite(QString comment)
{
    if (!device || !device->hasComment())
        return;
    // Copied while the device is known to exist; after the waiting message and the write, the
    // pointer may be null or the logger replaced.
    const QVector<short> rom = device->rom;
    TabletSession *session = device->session;
    msgForm->showMessage(tr("Идёт запись в регистратор...\nПожалуйста, подождите"));
    TabletDevice *target = findAgain(session, rom, device);
    if (!target) {
        msgForm->hideMessage();
        return;
    }
    const QString error = target->setComment(comment);
    msgForm->hideMessage();
    // The write may have let the host change the selection too, so the result is reported only if
    // the same logger is still shown. Success renders the page again with the new comment, while
    // an error leaves the old one in place.
    target = findAgain(session, rom, device);
    if (!target)
        return;
    if (error.isEmpty())
        setDevice(target);
    else
        showMessage(error, MessageKind::Error);
}

void StateForm::on_bt_state_getVoltage_clicked()
{
    if (!device)
        return;
    if (!device->hasBatteryVoltage()) {
        showMessage(tr("Регистратор не поддерживает данную функцию"), MessageKind::Information);
        return;
    }
    // The error text decides the outcome: the returned number is shown only when it is empty. Four
    // decimals are printed, so 2.9 reads 2.9000v.
    QString error;
    const double volts = device->batteryVoltage(&error);
    if (!error.isEmpty())
        showMessage(error, MessageKind::Error);
    else
        showMessage(tr("Напряжение питания: %1v").arg(volts, 0, 'f', 4), MessageKind::Information);
}

void StateForm::on_bt_hibernate_off_clicked()
{
    setClockStopped(false);
}

void StateForm::on_bt_hibernate_on_clicked()
{
    setClockStopped(true);
}

// Both clock buttons end here. The order is support check, password, question about a running
// mission, write, message, then a request to the host to unselect the logger.
void StateForm::setClockStopped(bool stop)
{
    if (!device || !device->hasClockControl())
        return;
    if (!device->useSessionPassword()) {
        showMessage(tr("Ошибка! Возможно, регистратор защищён паролем"), MessageKind::Error);
        return;
    }
    const QVector<short> rom = device->rom;
    TabletSession *session = device->session;
    TabletDevice *target = device;
    // Only stopping the clock affects a running mission, so starting it asks nothing. The question
    // waits in an event loop, and the logger has to be found again before the write.
    if (stop && target->isMissionRunning()) {
        const bool yes = askYes(tr("Для останова часов текущая миссия будет остановлена. Продолжить?"));
        if (!yes)
            return;
        target = findAgain(session, rom, device);
        if (!target)
            return;
    }
    const bool ok = target->setHibernation(stop);
    if (ok)
        showMessage(stop ? tr("Часы успешно остановлены") : tr("Часы успешно запущенны"),
                    MessageKind::Information);
    else
        showMessage(tr("Ошибка записи"), MessageKind::Error);
    // The message box above waits for the user as well, so the target found earlier may be gone by
    // now.
    target = findAgain(session, rom, device);
    if (!target)
        return;
    // Reached after a failed write too: either way clearData is called and the host is asked to
    // drop the selection. The signal comes last, as its receiver may change the page's device.
    target->clearData();
    emit sg_unselectDevice();
}
