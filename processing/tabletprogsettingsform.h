#pragma once

#include "foundation/core/offsetchoice.h"
#include "foundation/tabletprogsettings.h"
#include "foundation/tabletsavesettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>

class CalendarForm;
class QLineEdit;
class TabletProgSettingsPoolForm;

namespace Ui {
class TabletProgSettingsForm;
}

// The window in which the user chooses what automatic processing does to each logger it has
// read: nothing, a new mission with the parameters shown, stop the mission, or storage mode
// (clock stopped). Apply checks the parameters, keeps them in appliedSettings, stores them as
// the current set and emits sg_settingsDone(). The owner creates it once without a parent
// and opens it with open().
class TabletProgSettingsForm : public QWidget
{
    Q_OBJECT

public:
    explicit TabletProgSettingsForm(QWidget *parent = nullptr);
    ~TabletProgSettingsForm() override;

    // Shows appliedSettings in the widgets and the window. Does not wait.
    void open();

    // True when a record applied with these save formats starts new missions on loggers
    // whose log nothing has saved first: a new mission wipes the log.
    static bool wipesUnsavedLogs(const TabletProgSettings &settings, const TabletSaveSettings &save);

    // The threshold span the editor accepts: what the models we drive can measure at all.
    // A logger with a narrower span refuses what lies outside its own when it is programmed.
    static constexpr double temperatureMin = -40.0;
    static constexpr double temperatureMax = 140.0;
    static constexpr double humidityMin = 0.0;
    static constexpr double humidityMax = 100.0;

private:
    Ui::TabletProgSettingsForm *ui;
    CalendarForm *calendar;
    TabletProgSettingsPoolForm *poolForm;

public:
    // The record last applied, the task of automatic processing. Starts as the stored
    // current set with its programming mode reset to none; changed only by Apply.
    TabletProgSettings appliedSettings;

signals:
    void sg_settingsDone();

public slots:
    void sl_calendarAnswer(QDate date);
    void sl_settingsPoolAnswer(const TabletProgSettings *settingsPtr);

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void on_cb_progMode_activated(int index);
    void on_ed_tLow_editingFinished();
    void on_ed_tHigh_editingFinished();
    void on_ed_hLow_editingFinished();
    void on_ed_hHigh_editingFinished();
    void on_cb_hEnable_clicked(bool checked);
    void on_cb_mStartDtDisable_clicked(bool checked);
    void on_bt_mCalendar_clicked();
    void on_cb_cMode_activated(int index);
    void on_bt_save_clicked();
    void on_bt_load_clicked();
    void on_bt_apply_clicked();
    void on_bt_cancel_clicked();
    void on_ed_mPcTz_valueChanged(int arg1);

private:
    enum class Quantity { Temperature, Humidity };

    void settingsToUi(const TabletProgSettings &settings);
    TabletProgSettings settingsFromUi() const;
    int intervalSeconds() const;
    void refreshPcTime();
    // The computer's clock shifted to the zone of ed_mPcTz, as wall-time fields.
    QDateTime pcTime() const;
    // The checks of a new mission with their questions; false: the window stays open.
    bool newMissionAccepted();
    // Takes the number at the start of field's text in the display unit into member and
    // renders member back into the field.
    void parseThreshold(Quantity quantity, QLineEdit *field, double &member);
    void commitThreshold(Quantity quantity, QLineEdit *field, double &member);
    static QString thresholdText(Quantity quantity, double value);

    QString settingsName;
    double tLow = 0.0;
    double tHigh = 0.0;
    double hLow = 0.0;
    double hHigh = 0.0;
    QDateTime shownStart; // the start of the record shown last
    int shownProgMode = TabletProgSettings::ProgNothing; // the mode of the record shown last
    vl::OffsetChoice shownZone;                          // what ed_mPcTz stands for
    int timerId = 0;
};
