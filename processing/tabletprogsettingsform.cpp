/*
 * Edits one programming record: settingsToUi() spreads it over the widgets, settingsFromUi()
 * gathers it again. What a widget shows only in part (thresholds, zone, start, a mode outside the
 * list) is held in members beside it, and gathering reads those. Opening the form starts from the
 * applied record, and a named set from the pool form replaces only what is shown. Apply checks a
 * new mission, takes the record over, stores it and signals; Cancel just hides. A timer moves the
 * PC time along while the form is shown.
 */
#include "processing/tabletprogsettingsform.h"

#include "ui_tabletprogsettingsform.h"

#include "devices/missiontask.h"
#include "foundation/core/clock.h"
#include "foundation/humidityformat.h"
#include "foundation/settings.h"
#include "foundation/temperatureformat.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/offsetfield.h"
#include "foundation/widgets/settingswarning.h"
#include "processing/tabletprogsettingspoolform.h"
#include "workspace/calendarform.h"

#include <QTimerEvent>

#include <cmath>

namespace {

// The start fields carry a wall time of the task's zone as fields in a Qt::UTC date-time,
// like the program's clock, so no daylight-saving change of the computer's zone moves them.
QDateTime wallMinute(const QDateTime &dateTime)
{
    // An invalid date-time stays invalid instead of turning into some midnight.
    if (!dateTime.isValid())
        return QDateTime();
    const QTime time = dateTime.time();
    // Date, hour and minute are copied, not converted between zones: 14:05:37 becomes 14:05:00
    // with the same clock reading, so two results compare by the minute.
    return QDateTime(dateTime.date(), QTime(time.hour(), time.minute()), Qt::UTC);
}

// A stored threshold outside what any logger measures, or no number at all (a record
// written by another program), is shown and applied as the nearest value the editor takes.
double heldThreshold(double value, double fallback, double min, double max)
{
    // With bounds 0 and 100, 130 gives 100 and -5 gives 0. NaN and the infinities are sorted out
    // first, as NaN compares false with both bounds and qBound() could not hold it.
    return std::isfinite(value) ? qBound(min, value, max) : fallback;
}

} // namespace

TabletProgSettingsForm::TabletProgSettingsForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TabletProgSettingsForm)
    , calendar(nullptr)
    , poolForm(nullptr)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    const QDateTime first(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC);
    for (QDateTimeEdit *edit : {ui->ed_mPcDt, ui->ed_mStartDt}) {
        edit->setTimeSpec(Qt::UTC);
        edit->setDateTimeRange(first, last);
    }

    appliedSettings = Settings::instance().progSettings;
    // The stored mode is not taken over: the first opening starts at mode 0 whatever was saved. A
    // mode applied later stays for the following openings.
    appliedSettings.progMode = 0;

    // Both helper forms are created without a parent here and live as long as this form; their
    // answers come back through the signals connected below.
    calendar = new CalendarForm;
    poolForm = new TabletProgSettingsPoolForm;
    connect(calendar, &CalendarForm::sg_endEdit, this, &TabletProgSettingsForm::sl_calendarAnswer);
    connect(poolForm, &TabletProgSettingsPoolForm::sg_done, this,
            &TabletProgSettingsForm::sl_settingsPoolAnswer);
    // The fields show minutes, so a coarse tick every five seconds is close enough; the id tells
    // this timer from others in timerEvent().
    timerId = startTimer(5000, Qt::CoarseTimer);
}

TabletProgSettingsForm::~TabletProgSettingsForm()
{
    // Without a parent to free them, the two helper forms are deleted by hand.
    delete poolForm;
    delete calendar;
    delete ui;
}

void TabletProgSettingsForm::open()
{
    // Starting from the applied record drops whatever was edited and then cancelled the last time.
    settingsToUi(appliedSettings);
    // setCurrentIndex() does not emit activated(), so the enable logic has to be run by hand after
    // the record is shown.
    on_cb_progMode_activated(ui->cb_progMode->currentIndex());
    show();
}

bool TabletProgSettingsForm::wipesUnsavedLogs(const TabletProgSettings &settings,
                                              const TabletSaveSettings &save)
{
    // One chosen format is enough for false: with csv alone on, a new mission does not count as
    // wiping unsaved logs.
    return settings.progMode == TabletProgSettings::ProgNewMission && !save.vld && !save.pdf && !save.csv;
}

// ---------------------------------------------------------------------------------------
// Record and widgets

void TabletProgSettingsForm::settingsToUi(const TabletProgSettings &settings)
{
    // A default-built record supplies the thresholds used in place of values that are no numbers.
    const TabletProgSettings defaults;
    settingsName = settings.name;
    tLow = heldThreshold(settings.tLow, defaults.tLow, temperatureMin, temperatureMax);
    tHigh = heldThreshold(settings.tHigh, defaults.tHigh, temperatureMin, temperatureMax);
    hLow = heldThreshold(settings.hLow, defaults.hLow, humidityMin, humidityMax);
    hHigh = heldThreshold(settings.hHigh, defaults.hHigh, humidityMin, humidityMax);

    // A mode outside the list (a damaged or foreign record) shows no item: Apply refuses it
    // until the user picks one, and the record keeps it meanwhile.
    shownProgMode = settings.progMode;
    ui->cb_progMode->setCurrentIndex(TabletProgSettings::isProgMode(settings.progMode) ? settings.progMode : -1);
    ui->cb_tMode->setCurrentIndex(settings.tMode == TabletProgSettings::ResolutionHigh ? 1 : 0);
    // The emptied field is no number, so the handler keeps the member set above and writes its
    // text. Without the clear, the text of the record shown before would be parsed and would
    // overwrite the new threshold. The other three fields rely on the same.
    ui->ed_tLow->clear();
    on_ed_tLow_editingFinished();
    ui->ed_tHigh->clear();
    on_ed_tHigh_editingFinished();
    ui->cb_hEnable->setChecked(settings.hMode != TabletProgSettings::ResolutionOff);
    // When humidity is off, the list falls to its first item, the normal resolution.
    ui->cb_hMode->setCurrentIndex(settings.hMode == TabletProgSettings::ResolutionHigh ? 1 : 0);
    ui->ed_hLow->clear();
    on_ed_hLow_editingFinished();
    ui->ed_hHigh->clear();
    on_ed_hHigh_editingFinished();

    // The field shows whole hours; while the user leaves it, the record's own zone stays:
    // the computer's, or a fixed offset (minutes included). A stored zone beyond every real
    // one is held at the end.
    shownZone = settings.offsetChoice();
    showOffsetHours(ui->ed_mPcTz, shownZone, vl::Clock::instance().currentMSecsSinceEpoch());
    ui->cb_mSyncDt->setChecked(settings.syncTime);
    ui->cb_mStartDtDisable->setChecked(settings.startNow);
    // Kept with its seconds, which the field does not show; settingsFromUi() compares against it
    // to see whether the user changed the start.
    shownStart = settings.start;
    if (!settings.startNow && settings.start.isValid())
        ui->ed_mStartDt->setDateTime(QDateTime(settings.start.date(), settings.start.time(), Qt::UTC));
    else
        ui->ed_mStartDt->setDateTime(pcTime());
    ui->cb_mMode->setCurrentIndex(settings.rollover ? 1 : 0);
    // A negative interval counts as 0. 3725 seconds split into 1 h, 2 min and 5 s, which
    // intervalSeconds() joins again.
    const int interval = qMax(0, settings.interval);
    ui->sb_mInterval_hh->setValue(interval / 3600);
    ui->sb_mInterval_mm->setValue((interval % 3600) / 60);
    ui->sb_mInterval_ss->setValue(interval % 60);
    // A comment mode outside the range is held at the nearer end, unlike the programming mode,
    // which then shows no item.
    ui->cb_cMode->setCurrentIndex(
        qBound<int>(TabletProgSettings::CommentKeep, settings.commentMode, TabletProgSettings::CommentAsk));
    ui->ed_cValue->setText(settings.comment);
    refreshPcTime();
}

TabletProgSettings TabletProgSettingsForm::settingsFromUi() const
{
    TabletProgSettings s;
    // With no item chosen the index is -1, and the record's own unknown mode is passed on instead.
    s.progMode = ui->cb_progMode->currentIndex() < 0 ? shownProgMode : ui->cb_progMode->currentIndex();
    s.tMode = ui->cb_tMode->currentIndex() == 1 ? TabletProgSettings::ResolutionHigh
                                                : TabletProgSettings::ResolutionNormal;
    // Thresholds come from the members, not from the texts, which carry a unit and a value
    // formatted for display.
    s.tLow = tLow;
    s.tHigh = tHigh;
    s.hMode = !ui->cb_hEnable->isChecked()        ? TabletProgSettings::ResolutionOff
              : ui->cb_hMode->currentIndex() == 1 ? TabletProgSettings::ResolutionHigh
                                                  : TabletProgSettings::ResolutionNormal;
    s.hLow = hLow;
    s.hHigh = hHigh;
    s.interval = intervalSeconds();
    // The zone comes from the member, since the hours in the field cannot express an offset with
    // minutes.
    s.setOffsetChoice(shownZone);
    s.rollover = ui->cb_mMode->currentIndex() == 1;
    s.syncTime = ui->cb_mSyncDt->isChecked();
    s.startNow = ui->cb_mStartDtDisable->isChecked();
    // The field shows minutes only. A start the user left as shown, or one that does not
    // count because the mission starts at once, stays the record's own, so applying an
    // unchanged record changes nothing stored.
    const QDateTime shown = wallMinute(ui->ed_mStartDt->dateTime());
    // The condition is the whole "or", as ?: binds weaker. With a stored start of 14:05:37, a
    // field left at 14:05 gives back 14:05:37, while one moved to 14:06 gives 14:06:00.
    s.start = s.startNow || shown == wallMinute(shownStart) ? shownStart : shown;
    s.commentMode = ui->cb_cMode->currentIndex();
    s.comment = ui->ed_cValue->text();
    s.name = settingsName;
    return s;
}

int TabletProgSettingsForm::intervalSeconds() const
{
    // All three fields at zero give 0, which newMissionAccepted() refuses.
    return ui->sb_mInterval_hh->value() * 3600 + ui->sb_mInterval_mm->value() * 60
        + ui->sb_mInterval_ss->value();
}

// ---------------------------------------------------------------------------------------
// PC clock

QDateTime TabletProgSettingsForm::pcTime() const
{
    // The wall time of the zone chosen in the form, which need not be the computer's.
    return shownZone.wallTime(vl::Clock::instance().currentMSecsSinceEpoch());
}

void TabletProgSettingsForm::refreshPcTime()
{
    refreshOffsetHours(ui->ed_mPcTz, shownZone, vl::Clock::instance().currentMSecsSinceEpoch());
    const QDateTime shifted = pcTime();
    ui->ed_mPcDt->setDateTime(shifted);
    // For a mission that starts at once the start field runs with the clock; shownStart is not
    // touched, so the record's own start is still there to be stored.
    if (ui->cb_mStartDtDisable->isChecked())
        ui->ed_mStartDt->setDateTime(shifted);
}

void TabletProgSettingsForm::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // A hidden form is left alone; open() brings the time up to date before showing it.
    if (!isHidden())
        refreshPcTime();
}

void TabletProgSettingsForm::on_ed_mPcTz_valueChanged(int hours)
{
    // Set by the user: the computer's own hours follow the computer (its exact offset and
    // summer time), however the field came back to them; any other value is that fixed
    // whole-hour offset.
    shownZone.setHours(hours, vl::Clock::instance().currentMSecsSinceEpoch());
    refreshPcTime();
}

// ---------------------------------------------------------------------------------------
// Thresholds

QString TabletProgSettingsForm::thresholdText(Quantity quantity, double value)
{
    if (quantity == Quantity::Temperature) {
        const TemperatureFormat &format = TemperatureFormat::instance();
        // parseThreshold() cuts at the first space and commitThreshold() compares whole texts, so
        // both depend on this form: number, one space, unit.
        return QStringLiteral("%1 %2").arg(format.text(value), format.unitText());
    }
    const HumidityFormat &format = HumidityFormat::instance();
    return QStringLiteral("%1 %2").arg(format.text(value), format.unitText());
}

void TabletProgSettingsForm::parseThreshold(Quantity quantity, QLineEdit *field, double &member)
{
    const QString text = field->text();
    const int space = text.indexOf(QLatin1Char(' '));
    bool ok = false;
    const double shown = (space < 0 ? text : text.left(space)).toDouble(&ok);
    // toDouble() also reads "nan" and "inf": those revert like any other non-number.
    if (ok && std::isfinite(shown)) {
        const bool temperature = quantity == Quantity::Temperature;
        const double value = temperature ? TemperatureFormat::instance().fromDisplay(shown)
                                         : HumidityFormat::instance().fromDisplay(shown);
        // A huge but finite entry could still become infinite when converted from the display
        // unit; it is dropped before the bounds would turn it into a limit.
        if (std::isfinite(value)) {
            member = temperature ? qBound(temperatureMin, value, temperatureMax)
                                 : qBound(humidityMin, value, humidityMax);
        }
    }
    // Runs for refused input too: the field then returns to the last good value, and an accepted
    // one appears bounded and with its unit.
    field->setText(thresholdText(quantity, member));
}

// A text changed without leaving its field is taken before the record is checked.
void TabletProgSettingsForm::commitThreshold(Quantity quantity, QLineEdit *field, double &member)
{
    // An untouched text is not parsed again, because it may be rounded: a member of 25.04 shown as
    // 25.0 would become 25.0.
    if (field->text() != thresholdText(quantity, member))
        parseThreshold(quantity, field, member);
}

// setupUi() connects these slots by their names, object name and signal, so renaming a field or a
// slot breaks the link without a compile error.
void TabletProgSettingsForm::on_ed_tLow_editingFinished() { parseThreshold(Quantity::Temperature, ui->ed_tLow, tLow); }
void TabletProgSettingsForm::on_ed_tHigh_editingFinished() { parseThreshold(Quantity::Temperature, ui->ed_tHigh, tHigh); }
void TabletProgSettingsForm::on_ed_hLow_editingFinished() { parseThreshold(Quantity::Humidity, ui->ed_hLow, hLow); }
void TabletProgSettingsForm::on_ed_hHigh_editingFinished() { parseThreshold(Quantity::Humidity, ui->ed_hHigh, hHigh); }

// ---------------------------------------------------------------------------------------
// Enable logic

void TabletProgSettingsForm::on_cb_progMode_activated(int index)
{
    // Only a new mission uses the fields below; any other mode, and no chosen item (-1), greys
    // them out.
    const bool on = index == TabletProgSettings::ProgNewMission;
    ui->cb_tMode->setEnabled(on);
    ui->ed_tLow->setEnabled(on);
    ui->ed_tHigh->setEnabled(on);
    ui->cb_hEnable->setEnabled(on);
    // The humidity fields need both a new mission and the check mark. The handler is called for
    // its enabling only; the check mark itself stays as it is.
    on_cb_hEnable_clicked(on && ui->cb_hEnable->isChecked());
    ui->ed_mPcTz->setEnabled(on);
    ui->cb_mSyncDt->setEnabled(on);
    ui->cb_mStartDtDisable->setEnabled(on);
    // The argument means "start field off", hence the inversion: without a new mission it is true
    // whatever the box says, and with one the box decides.
    on_cb_mStartDtDisable_clicked(!on || ui->cb_mStartDtDisable->isChecked());
    ui->sb_mInterval_hh->setEnabled(on);
    ui->sb_mInterval_mm->setEnabled(on);
    ui->sb_mInterval_ss->setEnabled(on);
    ui->cb_mMode->setEnabled(on);
    ui->cb_cMode->setEnabled(on);
    ui->ed_cValue->setEnabled(on && ui->cb_cMode->currentIndex() == TabletProgSettings::CommentFixed);
}

void TabletProgSettingsForm::on_cb_hEnable_clicked(bool checked)
{
    ui->cb_hMode->setEnabled(checked);
    ui->ed_hLow->setEnabled(checked);
    ui->ed_hHigh->setEnabled(checked);
}

void TabletProgSettingsForm::on_cb_mStartDtDisable_clicked(bool checked)
{
    ui->ed_mStartDt->setEnabled(!checked);
    ui->bt_mCalendar->setEnabled(!checked);
    // Ticking the box puts the PC time into the start field at once instead of at the next tick.
    // refreshPcTime() asks the box, not the argument, so a start greyed out by the mode alone is
    // not overwritten.
    refreshPcTime();
}

void TabletProgSettingsForm::on_cb_cMode_activated(int index)
{
    // The text stays in the disabled field and still goes into the record.
    ui->ed_cValue->setEnabled(index == TabletProgSettings::CommentFixed);
}

// ---------------------------------------------------------------------------------------
// Calendar and named sets

void TabletProgSettingsForm::on_bt_mCalendar_clicked()
{
    calendar->showWithDate(ui->ed_mStartDt->date());
}

void TabletProgSettingsForm::sl_calendarAnswer(QDate date)
{
    // Only the day changes and the time of day already set stays; dateTime() returns a copy, so it
    // has to be set back.
    QDateTime start = ui->ed_mStartDt->dateTime();
    start.setDate(date);
    ui->ed_mStartDt->setDateTime(start);
}

void TabletProgSettingsForm::on_bt_save_clicked()
{
    const TabletProgSettings shown = settingsFromUi();
    // The record is a local of this slot, so the pointer is good only until the slot returns. It
    // is handed over as it stands, since the checks of a new mission belong to Apply.
    poolForm->open(&shown);
}

void TabletProgSettingsForm::on_bt_load_clicked()
{
    // Null instead of a record opens the pool form with nothing to save.
    poolForm->open(nullptr);
}

void TabletProgSettingsForm::sl_settingsPoolAnswer(const TabletProgSettings *settingsPtr)
{
    if (!settingsPtr)
        return;
    // The set reaches only the widgets and the members behind them; appliedSettings changes with
    // Apply, so Cancel still drops a loaded set.
    settingsToUi(*settingsPtr);
    on_cb_progMode_activated(ui->cb_progMode->currentIndex());
}

// ---------------------------------------------------------------------------------------
// Apply and cancel

bool TabletProgSettingsForm::newMissionAccepted()
{
    // Comes before the comparisons, which look at the members: a text still being edited would
    // otherwise be judged by its old value. From here the first failed check or declined question
    // ends the run.
    commitThreshold(Quantity::Temperature, ui->ed_tLow, tLow);
    commitThreshold(Quantity::Temperature, ui->ed_tHigh, tHigh);
    commitThreshold(Quantity::Humidity, ui->ed_hLow, hLow);
    commitThreshold(Quantity::Humidity, ui->ed_hHigh, hHigh);

    // Equal thresholds are refused in the words every logger would refuse them with.
    if (tLow > tHigh) {
        showMessage(QObject::tr("Нижний порог температуры превышает верхний"), MessageKind::Error);
        return false;
    }
    // Typed values can meet here through the bounds: two entries above the maximum are both held
    // at it and so are equal.
    if (tLow == tHigh) {
        showMessage(QObject::tr("Нижний температурный порог должен быть меньше верхнего порога"),
                    MessageKind::Error);
        return false;
    }
    // Humidity thresholds are compared only while humidity is measured; with it off, a reversed
    // pair passes and is stored as it is.
    if (ui->cb_hEnable->isChecked() && hLow > hHigh) {
        showMessage(QObject::tr("Нижний порог влажности превышает верхний"), MessageKind::Error);
        return false;
    }
    if (ui->cb_hEnable->isChecked() && hLow == hHigh) {
        showMessage(QObject::tr("Нижний порог влажности должен быть меньше верхнего порога"), MessageKind::Error);
        return false;
    }
    if (!ui->cb_mStartDtDisable->isChecked()) {
        // The PC time shown may be some seconds old, so it is renewed before the comparison. At
        // 14:05:40 a start of 14:05 passes and 14:04 counts as past.
        refreshPcTime();
        // Both fields show minutes; a start within the current minute is a start now.
        if (wallMinute(ui->ed_mStartDt->dateTime()) < wallMinute(ui->ed_mPcDt->dateTime())) {
            // A past start is refused outright when the clock is to be synchronised; otherwise the
            // user may confirm it.
            if (ui->cb_mSyncDt->isChecked()) {
                showMessage(QObject::tr("Дата отложенного запуска не может быть меньше текущей даты"),
                            MessageKind::Error);
                return false;
            }
            if (!askYes(QObject::tr("Дата отложенного запуска меньше текущей даты.\nПродолжить?")))
                return false;
        }
    }
    // Exactly 31 characters pass, counted as QString's UTF-16 units; a longer text left in the
    // field does not matter in the other comment modes.
    if (ui->cb_cMode->currentIndex() == TabletProgSettings::CommentFixed && ui->ed_cValue->text().size() > 31) {
        showMessage(QObject::tr("Максимальный размер комментария: 31"), MessageKind::Error);
        return false;
    }
    const int interval = intervalSeconds();
    if (interval <= 0) {
        showMessage(QObject::tr("Интервал измерений не может быть меньше секунды"), MessageKind::Error);
        return false;
    }
    // 1 to 59 seconds need a confirmation, 60 and more do not.
    if (interval < 60 && !askYes(missiontask::shortIntervalWarning()))
        return false;
    // Without a save format a new mission clears every log before anything saved it.
    if (wipesUnsavedLogs(settingsFromUi(), Settings::instance().saveSettings)
        && !askYes(QObject::tr("Форматы сохранения не выбраны: новая миссия сотрёт данные "
                               "регистраторов без сохранения.\nПрименить?")))
        return false;
    return true;
}

void TabletProgSettingsForm::on_bt_apply_clicked()
{
    // Has to come first: settingsFromUi() would fill the missing choice with the unknown mode of
    // the record.
    if (ui->cb_progMode->currentIndex() < 0) {
        showMessage(QObject::tr("Выберите режим программирования"), MessageKind::Error);
        return;
    }
    // The other modes skip the checks and questions, as they use none of the fields these look at.
    if (ui->cb_progMode->currentIndex() == TabletProgSettings::ProgNewMission && !newMissionAccepted())
        return;
    // Taken over before the write and kept if that fails, so the form and the listeners go on with
    // the new settings and the user is only warned.
    appliedSettings = settingsFromUi();
    const bool written = Settings::instance().setProgSettings(appliedSettings);
    // The application-modal form is hidden before anyone is told, so it no longer blocks the other
    // windows when listeners react or the warning appears.
    hide();
    emit sg_settingsDone();
    if (!written)
        showSettingsNotWritten(Settings::instance().filePath(), Settings::instance().lastSaveTooLarge(),
                               Settings::instance().lastSaveNotSynced());
}

void TabletProgSettingsForm::on_bt_cancel_clicked()
{
    // Nothing is restored here, as open() loads the applied record again.
    hide();
}
