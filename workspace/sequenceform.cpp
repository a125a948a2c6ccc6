/*
 * Runs a settings wizard as a state machine over _currentPage. Next calls checkPage() to validate
 * the page, then steps until preparePage() finds one that applies to the logger; Back steps the
 * same way without a check. A one-second timer and the offset field refresh the clock texts
 * through updatePage(), and deviceNow() supplies the time basis for the delay, the preview and the
 * start. Message boxes can let other events run, so the code tests or looks up the logger again
 * after them, while m_starting makes the main handlers refuse input during a start. startMission()
 * then writes the comment, stages clock and passwords, starts the mission and closes the window.
 */
#include "workspace/sequenceform.h"

#include "ui_sequenceform.h"

#include "devices/missiontask.h"
#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/datetimeformats.h"
#include "foundation/humidityformat.h"
#include "foundation/settings.h"
#include "foundation/temperatureformat.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/offsetfield.h"
#include "workspace/calendarform.h"
#include "workspace/msgform.h"

#include <QCloseEvent>
#include <QDebug>
#include <QTimerEvent>

#include <climits>
#include <cmath>

namespace {

constexpr int kPageCount = SequenceForm::PageCount;
// Compared with QString::size(), so it counts UTF-16 code units, not bytes.
constexpr int kMaxPasswordLength = 8;

const char kPageIndexError[] = "Programming error: SequenceForm num of stacked widget < _currentPage";

qint64 nowMs()
{
    return vl::Clock::instance().currentMSecsSinceEpoch();
}

} // namespace

SequenceForm::SequenceForm(QWidget *parent)
    : QWidget(parent)
    , msgForm(new MsgForm(nullptr))
    , calendar(new CalendarForm(nullptr))
    , ui(new Ui::SequenceForm)
{
    // setupUi() also connects the on_<object>_<signal> slots by name. Renaming a widget or a slot
    // on one side only drops the connection with no compile error.
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    for (QLineEdit *field : {ui->ed_currDT_pcDT, ui->ed_currDT_deviceDT, ui->ed_measurement_currDT,
                             ui->ed_measurement_startDT, ui->ed_measurement_overDT}) {
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00 [00]")) + 24);
    }
    ui->lb_passwordW_info1->setVisible(false);
    ui->lb_passwordW_info2->setVisible(false);
    connect(calendar, &CalendarForm::sg_endEdit, ui->dt_delay_data, &QDateTimeEdit::setDate);
    // Runs for the whole life of the object, also while the window is hidden; updatePage() returns
    // at once when no logger is set.
    startTimer(1000, Qt::CoarseTimer);
}

SequenceForm::~SequenceForm()
{
    // Both helper windows were created with a null parent, so no Qt parent deletes them, and ui is
    // a plain object outside the QObject tree.
    delete msgForm;
    delete calendar;
    delete ui;
}

// ---------------------------------------------------------------------------------------
// Opening and closing

void SequenceForm::open(TabletDevice *device_)
{
    // A null still gets through during a start. It clears device, so startMission() finds no
    // logger at its next findDevice() and ends.
    if (m_starting && device_)
        return; // a start in progress keeps its logger
    device = device_;
    if (!device) {
        closeWizard();
        return;
    }
    // The session and the ROM code are kept beside the pointer because findDevice() uses them to
    // look the logger up again later.
    m_session = device->session;
    m_rom = device->rom;
    // The estimate is made once per opening; afterwards the page texts and deviceNow() only ask it
    // for the value at a given instant.
    m_clock = missionclock::ClockEstimate(*device, nowMs());
    m_pastStartAccepted = false;

    // Must follow the assignments of device and m_clock. Changing the boxes and spin boxes fires
    // their handlers, which read the logger and fill the delay fields from deviceNow().
    setDefaults();
    // setDefaults() has just ticked this box. Without a valid logger time it is locked in that
    // state, so deviceNow() uses the computer's time and not the estimate.
    ui->cb_currDT_sinc->setEnabled(device->deviceTime().isValid());

    const TabletDevice::Range &tRange = device->temperatureRange();
    // The bounds go in before the values because a scroll bar clips setValue() to its current
    // range. With bounds of 0 to 100 left from another logger, a stored code of 120 would end up
    // as 100.
    setThresholdBounds(ui->sb_tAlarm_low, ui->sb_tAlarm_high, tRange.rawMin, tRange.rawMax);
    const Alarms tAlarms = device->temperatureAlarms();
    ui->sb_tAlarm_low->setValue(tAlarms.low);
    ui->sb_tAlarm_high->setValue(tAlarms.high);
    const TabletDevice::Range &hRange = device->humidityRange();
    setThresholdBounds(ui->sb_hAlarm_low, ui->sb_hAlarm_high, hRange.rawMin, hRange.rawMax);
    const Alarms hAlarms = device->humidityAlarms();
    ui->sb_hAlarm_low->setValue(hAlarms.low);
    ui->sb_hAlarm_high->setValue(hAlarms.high);

    ui->ed_comment_text->setText(device->comment());
    clearSecrets();

    _currentPage = PageCurrentTime;
    preparePage();
    ui->stackedWidget->setCurrentIndex(PageCurrentTime);
    show();
}

void SequenceForm::setDefaults()
{
    // Reset before the field is set: a changed field value calls on_ed_currDT_pcTZ_valueChanged(),
    // which writes the hours into m_zone, and that must land in the fresh object.
    m_zone = vl::OffsetChoice();
    ui->ed_currDT_pcTZ->setValue(m_zone.hours(nowMs()));
    ui->cb_currDT_sinc->setChecked(true);
    ui->cb_delay_without->setChecked(true);
    ui->sb_interval_val_dd->setValue(0);
    ui->sb_interval_val_hh->setValue(0);
    ui->sb_interval_val_mm->setValue(5);
    ui->sb_interval_val_ss->setValue(0);
}

// Called at opening, on both closing paths and just before the mission is started, so typed
// passwords do not stay in the widgets from one use to the next.
void SequenceForm::clearSecrets()
{
    ui->cb_passwordW_enable->setChecked(false);
    ui->cb_passwordR_enable->setChecked(false);
    // The handlers run also when the boxes were unticked already.
    on_cb_passwordW_enable_toggled(false);
    on_cb_passwordR_enable_toggled(false);
    for (QLineEdit *input : {ui->ed_passwordW_input1, ui->ed_passwordW_input2,
                             ui->ed_passwordR_input1, ui->ed_passwordR_input2})
        input->clear();
}

// Uses hide(), which sends no close event, so the clean-up of closeEvent() is repeated here. Safe
// to call when the window is already hidden or device is already null.
void SequenceForm::closeWizard()
{
    hide();
    device = nullptr;
    clearSecrets();
}

void SequenceForm::closeEvent(QCloseEvent *event)
{
    // Unlike the form's own close button, closing the window is not refused during a start.
    // startMission() notices it because device is null and isVisible() is false.
    device = nullptr;
    clearSecrets();
    event->accept();
}

void SequenceForm::on_bt_com_close_clicked()
{
    if (m_starting)
        return;
    closeWizard();
}

TabletDevice *SequenceForm::findDevice() const
{
    // device serves here only as the sign that the wizard is open. The pointer returned comes from
    // the session's current list, so callers that continue should replace device with it.
    if (!device || !m_session)
        return nullptr;
    const int index = m_session->indexOfRom(m_rom);
    return index < 0 ? nullptr : m_session->devices.at(index);
}

// ---------------------------------------------------------------------------------------
// Pages and navigation

bool SequenceForm::preparePage()
{
    // Needs _currentPage set beforehand. The return value tells Next and Back whether to stop:
    // false means the page does not apply to this logger. The buttons are set for a skipped page
    // too, and the call for the next page overwrites them.
    ui->bt_com_pref->setEnabled(_currentPage > PageCurrentTime);
    ui->bt_com_next->setEnabled(_currentPage < PageFinish);
    ui->bt_com_start->setEnabled(_currentPage == PageFinish);
    if (!device)
        return true;

    switch (_currentPage) {
    case PageCurrentTime:
        return true;
    case PageMode: {
        ui->cb_mMode->clear();
        const QStringList modes = device->loggingModes();
        if (!modes.isEmpty()) {
            ui->cb_mMode->addItems(modes);
            // activated() fires only on a user's choice, not on addItems() or setCurrentIndex(),
            // so the handler is called directly to fill the resolution rows.
            on_cb_mMode_activated(device->loggingMode());
            ui->lb_mMode->show();
            ui->cb_mMode->show();
            return true;
        }
        // Without a mode list the resolution rows still have to be filled or hidden, since the
        // result below depends on them.
        on_cb_mMode_activated(-1);
        ui->lb_mMode->hide();
        ui->cb_mMode->hide();
        // Tests isHidden() because this page is not yet the current one in the stack: isVisible()
        // would be false for every widget on it, even those just shown.
        return !ui->cb_tMode->isHidden() || !ui->cb_hMode->isHidden();
    }
    case PageTemperature: {
        if (!device->temperatureInSettings())
            return false;
        const TabletDevice::Range &range = device->temperatureRangeForSettings();
        // The range for settings is read on each visit and may differ from the one used in open().
        // A value outside the new bounds is moved to the nearest one. The two renders below are
        // still needed, because an unchanged value emits no signal.
        setThresholdBounds(ui->sb_tAlarm_low, ui->sb_tAlarm_high, range.rawMin, range.rawMax);
        renderThreshold(Channel::Temperature, ui->sb_tAlarm_low, ui->ed_tAlarm_low);
        renderThreshold(Channel::Temperature, ui->sb_tAlarm_high, ui->ed_tAlarm_high);
        return true;
    }
    case PageHumidity: {
        if (!device->humidityInSettings())
            return false;
        const TabletDevice::Range &range = device->humidityRangeForSettings();
        setThresholdBounds(ui->sb_hAlarm_low, ui->sb_hAlarm_high, range.rawMin, range.rawMax);
        renderThreshold(Channel::Humidity, ui->sb_hAlarm_low, ui->ed_hAlarm_low);
        renderThreshold(Channel::Humidity, ui->sb_hAlarm_high, ui->ed_hAlarm_high);
        return true;
    }
    case PageDelay:
        if (!device->hasLogInfo())
            return false;
        ui->lb_delay_warning->setVisible(!ui->cb_currDT_sinc->isChecked());
        return true;
    case PageInterval:
        if (!device->hasLogInfo())
            return false;
        updateDuration();
        return true;
    case PageRollover:
        if (!device->hasLogInfo())
            return false;
        ui->cb_roll_type->setCurrentIndex(device->rolloverSetting() ? 1 : 0);
        // Called directly because setCurrentIndex() emits nothing when the index is already
        // selected, and the explanatory text would then stay unset.
        on_cb_roll_type_currentIndexChanged(ui->cb_roll_type->currentIndex());
        return true;
    case PageMeasurement:
        return device->hasLogInfo();
    case PageComment:
        return device->hasComment();
    case PagePasswordWrite:
        return Settings::instance().passwordEnabled && device->hasPassword();
    case PagePasswordRead:
        // Depends on the page just before it: the read password is asked for only when a write
        // password was enabled there.
        return ui->cb_passwordW_enable->isChecked();
    case PageFinish:
        return true;
    default:
        qDebug() << kPageIndexError;
        return true;
    }
}

void SequenceForm::showCurrentPage()
{
    // The texts are refreshed before the page is switched, so it does not appear with stale times
    // until the next timer tick.
    updatePage();
    if (_currentPage >= PageCurrentTime && _currentPage < kPageCount)
        ui->stackedWidget->setCurrentIndex(_currentPage);
}

void SequenceForm::on_bt_com_next_clicked()
{
    if (!device || m_starting)
        return;
    if (!checkPage()) {
        if (!lastError.isEmpty())
            showMessage(lastError, MessageKind::Error);
        return;
    }
    // The boxes of a check are nested event loops; the wizard may have been closed.
    if (!device)
        return;
    // Steps over pages that do not apply. From PageMode (1), a logger with no temperature or
    // humidity settings gets false for 2 and 3 and stops at PageDelay (4) if it has log
    // information. The loop ends at PageFinish without preparing it, which is why that is done
    // afterwards.
    do {
        ++_currentPage;
    } while (_currentPage < PageFinish && !preparePage());
    if (_currentPage >= PageFinish) {
        _currentPage = PageFinish;
        preparePage();
    }
    showCurrentPage();
}

void SequenceForm::on_bt_com_pref_clicked()
{
    if (!device || m_starting)
        return;
    // Going back does not call checkPage(), so edits on the page being left are neither validated
    // nor staged until the user passes it again with Next.
    do {
        --_currentPage;
    } while (_currentPage > PageCurrentTime && !preparePage());
    if (_currentPage <= PageCurrentTime) {
        _currentPage = PageCurrentTime;
        preparePage();
    }
    showCurrentPage();
}

// ---------------------------------------------------------------------------------------
// Combo boxes, check boxes and the calendar

void SequenceForm::on_cb_mMode_activated(int index)
{
    if (!device || m_starting)
        return;
    device->setLoggingMode(TabletDevice::loggingModeAt(index));
    // Selected from the logger object and not from index, so the combo box shows the mode the
    // object holds after the call.
    ui->cb_mMode->setCurrentIndex(device->loggingMode());

    // Read after the mode has been set, so the rows reflect the object's state under that mode.
    // preparePage() later uses the visibility set here to decide whether the page has anything to
    // offer.
    const QStringList tList = device->temperatureResolutions();
    const bool tRow = device->temperatureInSettings() && !tList.isEmpty();
    if (tRow) {
        ui->cb_tMode->clear();
        ui->cb_tMode->addItems(tList);
        ui->cb_tMode->setCurrentIndex(device->temperatureResolution());
    }
    ui->lb_tMode->setVisible(tRow);
    ui->cb_tMode->setVisible(tRow);

    const QStringList hList = device->humidityResolutions();
    const bool hRow = device->humidityInSettings() && !hList.isEmpty();
    if (hRow) {
        ui->cb_hMode->clear();
        ui->cb_hMode->addItems(hList);
        ui->cb_hMode->setCurrentIndex(device->humidityResolution());
    }
    ui->lb_hMode->setVisible(hRow);
    ui->cb_hMode->setVisible(hRow);
}

void SequenceForm::on_cb_tMode_activated(int index)
{
    if (!device || m_starting)
        return;
    device->setTemperatureResolution(TabletDevice::resolutionAt(index));
    ui->cb_tMode->setCurrentIndex(device->temperatureResolution());
}

void SequenceForm::on_cb_hMode_activated(int index)
{
    if (!device || m_starting)
        return;
    device->setHumidityResolution(TabletDevice::resolutionAt(index));
    ui->cb_hMode->setCurrentIndex(device->humidityResolution());
}

void SequenceForm::on_cb_roll_type_currentIndexChanged(int index)
{
    ui->ed_roll_info->setText(index == 0
        ? QObject::tr("После переполнения сохранение измерений прекращается.\nБуфер содержит измерения с момента запуска регистратора.")
        : QObject::tr("После переполнения буфер начинает заполняться с начала.\nБуфер содержит набор последних измерений."));
}

void SequenceForm::on_cb_delay_without_toggled(bool checked)
{
    if (!device || m_starting)
        return;
    // The fields are set to the present on either change: when a delay is switched on, the user
    // edits from now; when it is switched off, updatePage() keeps them following the clock.
    const QDateTime t = deviceNow();
    ui->dt_delay_data->setDate(t.date());
    ui->dt_delay_time->setTime(t.time());
    ui->dt_delay_data->setEnabled(!checked);
    ui->dt_delay_time->setEnabled(!checked);
    ui->bt_showCalendar->setEnabled(!checked);
}

void SequenceForm::on_bt_showCalendar_clicked()
{
    if (!device || m_starting)
        return;
    calendar->showWithDate(ui->dt_delay_data->date());
}

void SequenceForm::on_cb_passwordW_enable_toggled(bool checked)
{
    ui->ed_passwordW_input1->setEnabled(checked);
    ui->ed_passwordW_input2->setEnabled(checked);
    ui->lb_passwordW_info1->setVisible(checked);
    ui->lb_passwordW_info2->setVisible(checked);
    if (!checked) {
        ui->ed_passwordW_input1->clear();
        ui->ed_passwordW_input2->clear();
    }
}

void SequenceForm::on_cb_passwordR_enable_toggled(bool checked)
{
    ui->ed_passwordR_input1->setEnabled(checked);
    ui->ed_passwordR_input2->setEnabled(checked);
    if (!checked) {
        ui->ed_passwordR_input1->clear();
        ui->ed_passwordR_input2->clear();
    }
}

// ---------------------------------------------------------------------------------------
// Live values

QDateTime SequenceForm::pcTime(qint64 instantMs) const
{
    return m_zone.wallTime(instantMs);
}

QDateTime SequenceForm::deviceNow() const
{
    if (!device)
        return QDateTime();
    const qint64 now = nowMs();
    // With the box ticked the logger is to run on the computer's time at the chosen offset,
    // otherwise on its own estimated clock. Delay limits, past-start tests and the staged start
    // all use this one result, so they agree with each other.
    if (ui->cb_currDT_sinc->isChecked())
        return pcTime(now);
    return m_clock.at(now);
}

void SequenceForm::updatePage()
{
    if (!device)
        return;
    switch (_currentPage) {
    case PageCurrentTime: {
        // Both fields are computed from this one instant, so the two clocks change together and
        // their difference can be compared.
        const qint64 shown = m_clock.shownInstant(nowMs());
        ui->ed_currDT_deviceDT->setText(m_clock.atMs(shown).toString(dateTimeFormatWithSeconds()));
        ui->ed_currDT_pcDT->setText(pcTime(shown).toString(dateTimeFormatWithSeconds()));
        break;
    }
    case PageDelay:
        // Fields follow the clock only while no delay is chosen; otherwise each tick would
        // overwrite the date the user is entering.
        if (device->hasLogInfo() && ui->cb_delay_without->isChecked()) {
            const QDateTime t = deviceNow();
            ui->dt_delay_data->setDate(t.date());
            ui->dt_delay_time->setTime(t.time());
        }
        break;
    case PageMeasurement: {
        const QDateTime t = deviceNow();
        ui->ed_measurement_currDT->setText(t.toString(dateTimeFormat()));
        // The preview assumes a start one minute from now unless the stored start is later. At
        // 10:00:30 an undelayed start gives 10:01:30, while a delay until 12:00 gives 12:00.
        // startDateTime was set by checkDelayPage(), a page this one always follows.
        QDateTime start = t.addSecs(60);
        if (start < startDateTime)
            start = startDateTime;
        ui->ed_measurement_startDT->setText(start.toString(dateTimeFormat()));
        // Widened before multiplying, as the product can exceed 32 bits: 1,000,000 s times 8192
        // records is about 8.2 billion seconds.
        const qint64 span = qint64(device->intervalSetting()) * qint64(device->capacityForSettings());
        ui->ed_measurement_overDT->setText(start.addSecs(span).toString(dateTimeFormat()));
        break;
    }
    default:
        if (_currentPage < 0 || _currentPage >= kPageCount)
            qDebug() << kPageIndexError;
        break;
    }
}

void SequenceForm::timerEvent(QTimerEvent *)
{
    refreshOffsetHours(ui->ed_currDT_pcTZ, m_zone, nowMs());
    updatePage();
}

void SequenceForm::on_ed_currDT_pcTZ_valueChanged(int hours)
{
    m_zone.setHours(hours, nowMs());
    updatePage();
}

qint64 SequenceForm::intervalSeconds() const
{
    return qint64(ui->sb_interval_val_ss->value()) + qint64(ui->sb_interval_val_dd->value()) * 86400
        + qint64(ui->sb_interval_val_hh->value()) * 3600 + qint64(ui->sb_interval_val_mm->value()) * 60;
}

void SequenceForm::updateDuration()
{
    if (!device || !device->hasLogInfo() || m_starting)
        return;
    // Time until the buffer is full. With 300 s and a capacity of 2048 it is 614400 s: 7 days,
    // rest 9600 s, so 2 hours and 40 minutes.
    const qint64 total = intervalSeconds() * qint64(device->capacityForSettings());
    ui->sb_interval_len_dd->setValue(int(qMin<qint64>(total / 86400, INT_MAX)));
    const qint64 rest = total % 86400;
    ui->sb_interval_len_hh->setValue(int(rest / 3600));
    ui->sb_interval_len_mm->setValue(int((rest % 3600) / 60));
    // Staged first so that maxInterval() is asked while seconds sampling is set. This is only
    // provisional: checkIntervalPage() stages the mode that counts.
    device->setSamplingMode(TabletDevice::SamplingSeconds);
    const qint64 limit = device->maxInterval();
    const qint64 s = qMin<qint64>(intervalSeconds(), INT_MAX);
    if (s <= limit && !device->samplingModes().isEmpty()) {
        ui->sb_interval_val_ss->setEnabled(true);
    } else {
        ui->sb_interval_val_ss->setEnabled(false);
        // If the field held seconds, this re-enters the method through valueChanged, and the
        // nested call recalculates with zero seconds. It goes no deeper, because setting 0 again
        // emits no signal.
        ui->sb_interval_val_ss->setValue(0);
    }
}

void SequenceForm::on_sb_interval_val_dd_editingFinished() { updateDuration(); }
void SequenceForm::on_sb_interval_val_hh_editingFinished() { updateDuration(); }
void SequenceForm::on_sb_interval_val_mm_editingFinished() { updateDuration(); }
void SequenceForm::on_sb_interval_val_ss_editingFinished() { updateDuration(); }
void SequenceForm::on_sb_interval_val_dd_valueChanged(int) { updateDuration(); }
void SequenceForm::on_sb_interval_val_hh_valueChanged(int) { updateDuration(); }
void SequenceForm::on_sb_interval_val_mm_valueChanged(int) { updateDuration(); }
void SequenceForm::on_sb_interval_val_ss_valueChanged(int) { updateDuration(); }

// ---------------------------------------------------------------------------------------
// Thresholds

void SequenceForm::setThresholdBounds(QScrollBar *low, QScrollBar *high, int rawMin, int rawMax)
{
    low->setRange(rawMin, rawMax);
    high->setRange(rawMin, rawMax);
}

QString SequenceForm::thresholdText(Channel channel, int raw) const
{
    if (channel == Channel::Temperature) {
        const TemperatureFormat &format = TemperatureFormat::instance();
        const double value = device ? device->temperatureRangeForSettings().thresholdValue(raw) : 0.0;
        // The space between number and unit matters: parseThreshold() cuts the text at the first
        // one, and commitThreshold() compares against this exact format.
        return QStringLiteral("%1 %2").arg(format.text(value), format.unitText());
    }
    const HumidityFormat &format = HumidityFormat::instance();
    const double value = device ? device->humidityRangeForSettings().thresholdValue(raw) : 0.0;
    return QStringLiteral("%1 %2").arg(format.text(value), format.unitText());
}

void SequenceForm::renderThreshold(Channel channel, QScrollBar *bar, QLineEdit *field)
{
    if (!device)
        return;
    field->setText(thresholdText(channel, bar->value()));
}

void SequenceForm::parseThreshold(Channel channel, QScrollBar *bar, QLineEdit *field)
{
    if (!device || m_starting)
        return;
    const QString text = field->text();
    const int space = text.indexOf(QLatin1Char(' '));
    bool ok = false;
    // With or without the unit the number is read alike: "21.5" and "21.5 X" both give 21.5. An
    // empty text or one starting with a space fails and reverts.
    double value = (space < 0 ? text : text.left(space)).toDouble(&ok);
    // toDouble() also reads "nan" and "inf": those revert like any other non-number.
    if (ok && std::isfinite(value)) {
        const bool temperature = channel == Channel::Temperature;
        const TabletDevice::Range &range = temperature ? device->temperatureRangeForSettings()
                                                       : device->humidityRangeForSettings();
        value = temperature ? TemperatureFormat::instance().fromDisplay(value)
                            : HumidityFormat::instance().fromDisplay(value);
        // Held within the range first: a converter is not asked for codes far outside it.
        if (std::isfinite(value)) {
            value = qBound(range.min, value, range.max);
            bar->setValue(range.thresholdCode(value));
        }
    }
    // Drawn from the bar even after a failed parse or when the code did not change, so the field
    // shows the threshold that will be staged and not the digits typed.
    renderThreshold(channel, bar, field);
}

// A text the user changed without leaving the field is taken before the page is checked,
// so the staged code is the one shown.
void SequenceForm::commitThreshold(Channel channel, QScrollBar *bar, QLineEdit *field)
{
    // An untouched text is not parsed again, since it is a formatted value and converting it back
    // could land on a neighbouring code.
    if (field->text() != thresholdText(channel, bar->value()))
        parseThreshold(channel, bar, field);
}

void SequenceForm::on_ed_tAlarm_low_editingFinished() { parseThreshold(Channel::Temperature, ui->sb_tAlarm_low, ui->ed_tAlarm_low); }
void SequenceForm::on_ed_tAlarm_high_editingFinished() { parseThreshold(Channel::Temperature, ui->sb_tAlarm_high, ui->ed_tAlarm_high); }
void SequenceForm::on_ed_hAlarm_low_editingFinished() { parseThreshold(Channel::Humidity, ui->sb_hAlarm_low, ui->ed_hAlarm_low); }
void SequenceForm::on_ed_hAlarm_high_editingFinished() { parseThreshold(Channel::Humidity, ui->sb_hAlarm_high, ui->ed_hAlarm_high); }
// A bar change rewrites its field with setText(), which does not emit editingFinished(), so bar
// and field do not trigger each other endlessly.
void SequenceForm::on_sb_tAlarm_low_valueChanged(int) { renderThreshold(Channel::Temperature, ui->sb_tAlarm_low, ui->ed_tAlarm_low); }
void SequenceForm::on_sb_tAlarm_high_valueChanged(int) { renderThreshold(Channel::Temperature, ui->sb_tAlarm_high, ui->ed_tAlarm_high); }
void SequenceForm::on_sb_hAlarm_low_valueChanged(int) { renderThreshold(Channel::Humidity, ui->sb_hAlarm_low, ui->ed_hAlarm_low); }
void SequenceForm::on_sb_hAlarm_high_valueChanged(int) { renderThreshold(Channel::Humidity, ui->sb_hAlarm_high, ui->ed_hAlarm_high); }

// ---------------------------------------------------------------------------------------
// Page checks

bool SequenceForm::checkPage()
{
    if (!device)
        return false;
    // Cleared first because a false result with an empty lastError has its own meaning: the user
    // answered No to a question, and Next then stays on the page without an error box.
    lastError.clear();
    switch (_currentPage) {
    case PageCurrentTime:
    case PageMode:
    case PageMeasurement:
        return true;
    case PageTemperature: {
        commitThreshold(Channel::Temperature, ui->sb_tAlarm_low, ui->ed_tAlarm_low);
        commitThreshold(Channel::Temperature, ui->sb_tAlarm_high, ui->ed_tAlarm_high);
        Alarms alarms;
        alarms.low = ui->sb_tAlarm_low->value();
        alarms.high = ui->sb_tAlarm_high->value();
        // The setter returns an error text; empty means the pair was accepted.
        lastError = device->setTemperatureAlarms(alarms);
        return lastError.isEmpty();
    }
    case PageHumidity: {
        commitThreshold(Channel::Humidity, ui->sb_hAlarm_low, ui->ed_hAlarm_low);
        commitThreshold(Channel::Humidity, ui->sb_hAlarm_high, ui->ed_hAlarm_high);
        Alarms alarms;
        alarms.low = ui->sb_hAlarm_low->value();
        alarms.high = ui->sb_hAlarm_high->value();
        lastError = device->setHumidityAlarms(alarms);
        return lastError.isEmpty();
    }
    case PageDelay:
        return checkDelayPage();
    case PageInterval:
        return checkIntervalPage();
    case PageRollover:
        if (device->setRollover(ui->cb_roll_type->currentIndex() > 0))
            return true;
        lastError = QObject::tr("Выбранный режим буфера не поддерживается данным регистратором");
        return false;
    case PageComment: {
        // Only the length is checked here. The text itself is passed to the logger in
        // startMission().
        const int max = device->commentMaxLength();
        if (ui->ed_comment_text->text().size() <= max)
            return true;
        lastError = QObject::tr("Максимально допустимый размер комментария: %1").arg(max);
        return false;
    }
    case PagePasswordWrite:
        // The passwords are validated here but stay in their inputs until startMission() passes
        // them on.
        return checkPasswordPage(ui->cb_passwordW_enable->isChecked(), ui->ed_passwordW_input1,
                                 ui->ed_passwordW_input2);
    case PagePasswordRead:
        return checkPasswordPage(ui->cb_passwordR_enable->isChecked(), ui->ed_passwordR_input1,
                                 ui->ed_passwordR_input2);
    case PageFinish:
        lastError = QObject::tr("Ошибка: достигнута последняя страница");
        return false;
    default:
        qDebug() << kPageIndexError;
        lastError = QObject::tr("Ошибка в работе программы № 428. Перезагрузите программу.");
        return false;
    }
}

bool SequenceForm::checkDelayPage()
{
    // Seconds are dropped, so 10:00:45 becomes 10:00. The value is stored even when no delay is
    // chosen, because the preview page and stageStart() use it in both cases.
    startDateTime = QDateTime(ui->dt_delay_data->date(),
                              QTime(ui->dt_delay_time->time().hour(), ui->dt_delay_time->time().minute()),
                              Qt::UTC);
    // An earlier consent applied to the earlier date, so each new check of this page withdraws it.
    m_pastStartAccepted = false;
    if (ui->cb_delay_without->isChecked())
        return true;
    const QDateTime limit = deviceNow().addSecs(device->maxStartDelay());
    if (limit < startDateTime) {
        lastError = QObject::tr("Слишком большая задержка. Максимальная отсрочка начала измерений: ")
            + limit.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        return false;
    }
    // As the start is cut to a whole minute, the current minute already counts as past: at
    // 10:00:45 a start at 10:00 brings up the question.
    if (startDateTime < deviceNow()) {
        if (!askYes(QObject::tr("Дата отложенного запуска не может быть меньше текущей даты.\nНачать измерения сразу?")))
            return false;
        // Remembered so that startMission() does not ask the same question again.
        m_pastStartAccepted = true;
    }
    return true;
}

bool SequenceForm::checkIntervalPage()
{
    const int s = int(qMin<qint64>(intervalSeconds(), INT_MAX));
    // The enabled state of the seconds field, maintained by updateDuration(), carries the decision
    // between seconds and minutes sampling.
    device->setSamplingMode(ui->sb_interval_val_ss->isEnabled() ? TabletDevice::SamplingSeconds
                                                                : TabletDevice::SamplingMinutes);
    lastError = device->setInterval(s);
    if (!lastError.isEmpty())
        return false;
    // The interval is already staged at this point. Answering No only keeps the page open, and the
    // next pass stages a new value.
    if (s <= 59)
        return askYes(missiontask::shortIntervalWarning());
    return true;
}

bool SequenceForm::checkPasswordPage(bool enabled, QLineEdit *input1, QLineEdit *input2)
{
    if (!enabled)
        return true;
    // The first failing rule supplies the message. Only the first input is tested for emptiness
    // and length, since the equality test extends both to the second.
    if (input1->text().isEmpty())
        lastError = QObject::tr("Пароль не может быть пустым");
    else if (input1->text().size() > kMaxPasswordLength)
        lastError = QObject::tr("Максимально допустимый размер пароля: %1").arg(kMaxPasswordLength);
    else if (input2->text() != input1->text())
        lastError = QObject::tr("Введённые пароли не совпадают");
    return lastError.isEmpty();
}

// ---------------------------------------------------------------------------------------
// The start

qint64 SequenceForm::startWaitMs(int second)
{
    return missionclock::startWaitMs(second);
}

void SequenceForm::on_bt_com_start_clicked()
{
    if (!device || m_starting)
        return;
    // Set around the whole call so that it is reset on each early return in startMission(). While
    // it is set, events handled during boxes and waits cannot navigate, restage values or begin a
    // second start.
    m_starting = true;
    startMission();
    m_starting = false;
}

void SequenceForm::startMission()
{
    device = findDevice();
    if (!device) {
        closeWizard();
        return;
    }
    // A delayed start that passed while the wizard stood open is asked about again
    // before anything is written.
    if (device->hasLogInfo() && !ui->cb_delay_without->isChecked() && !m_pastStartAccepted
        && startDateTime < deviceNow()) {
        // No returns without closing the wizard, so the user can go back and choose another date.
        if (!askYes(QObject::tr("Дата отложенного запуска не может быть меньше текущей даты.\nНачать измерения сразу?")))
            return;
        m_pastStartAccepted = true;
        if (!findDevice()) {
            closeWizard();
            return;
        }
    }

    msgForm->showMessage(QObject::tr("Идёт запись в регистратор...\nПожалуйста, подождите"));
    // Looked up again after the message is shown, in case the logger left or the window was closed
    // meanwhile; nothing has been written so far.
    device = findDevice();
    if (!device || !isVisible()) {
        msgForm->hideMessage();
        closeWizard();
        return;
    }

    // Done before the clock and the mission are staged, so a failed comment ends the start with no
    // mission begun.
    if (device->hasComment()) {
        const QString error = device->setComment(ui->ed_comment_text->text());
        if (!error.isEmpty()) {
            device->clearData();
            msgForm->hideMessage();
            showMessage(error, MessageKind::Error);
            emit sg_unselectDevice();
            closeWizard();
            return;
        }
    }

    // If this returns true, the logger is looked up again, as it may have gone or the wizard may
    // have been closed during the call.
    if (missionclock::waitClearOfMinute(deviceNow())) {
        device = findDevice();
        if (!device || !isVisible()) {
            msgForm->hideMessage();
            closeWizard();
            return;
        }
    }

    // deviceNow() is evaluated anew, since any time spent waiting makes the value passed above out
    // of date.
    missionclock::stageStart(device, deviceNow(), startDateTime);
    if (device->hasPassword()) {
        if (Settings::instance().passwordEnabled && ui->cb_passwordW_enable->isChecked())
            device->setPasswords(ui->ed_passwordR_input1->text(), ui->ed_passwordW_input1->text());
        else
            device->setPasswords(QString(), QString());
    }
    // The inputs are not needed any more; nothing of them outlives the start.
    clearSecrets();

    const missiontask::Outcome outcome = missiontask::start(device);
    if (outcome == missiontask::Outcome::Running) {
        msgForm->hideMessage();
        showMessage(QObject::tr("Миссия успешно запущена!\nЖелаем приятной работы!"), MessageKind::Information);
        emit sg_updateDataDevice();
    } else {
        // The failure text is built from the logger object, so it has to be fetched before
        // clearData() drops what the object holds.
        const QString error = outcome == missiontask::Outcome::NotRunning
                                  ? QObject::tr("Неизвестная ошибка при запуске миссии")
                                  : missiontask::writeFailureText(*device);
        device->clearData();
        msgForm->hideMessage();
        showMessage(error, MessageKind::Error);
        emit sg_unselectDevice();
    }
    closeWizard();
}
