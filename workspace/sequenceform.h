#pragma once

#include "devices/missionclock.h"
#include "foundation/core/offsetchoice.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <QWidget>

class CalendarForm;
class MsgForm;
class QLineEdit;
class QScrollBar;
class TabletDevice;
class TabletSession;

namespace Ui {
class SequenceForm;
}

// The mission-start wizard: a top-level, application-modal window of twelve pages through
// which the user prepares a new mission for one connected logger and starts it. Leaving a
// page stages its values in the logger object; only "Запуск" writes to the logger.
//
// Every time it handles is wall time without a zone (fields in a Qt::UTC date-time), and
// "now" comes from the program's clock.
class SequenceForm : public QWidget
{
    Q_OBJECT

public:
    explicit SequenceForm(QWidget *parent = nullptr);
    ~SequenceForm() override;

    // The pages, in the order of the stacked widget.
    enum Page {
        PageCurrentTime,   // pg_currDT
        PageMode,          // pg_mode
        PageTemperature,   // pg_tAlarm
        PageHumidity,      // pg_hAlarm
        PageDelay,         // pg_delay
        PageInterval,      // pg_interval
        PageRollover,      // pg_roll
        PageMeasurement,   // pg_measurement
        PageComment,       // pg_comment
        PagePasswordWrite, // pg_passwordW
        PagePasswordRead,  // pg_passwordR
        PageFinish,        // pg_fin
        PageCount
    };

    // Starts the wizard for device on its first page; null closes the wizard.
    void open(TabletDevice *device);

    // Milliseconds the start waits when the logger's estimated clock shows second s, so
    // that the clock written is clear of a minute boundary.
    static qint64 startWaitMs(int second);

signals:
    // A mission was started and the logger re-read.
    void sg_updateDataDevice();
    // A start or the comment write failed; the logger's read data were dropped.
    void sg_unselectDevice();

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_ed_currDT_pcTZ_valueChanged(int);
    void on_bt_com_close_clicked();
    void on_bt_com_pref_clicked();
    void on_bt_com_next_clicked();
    void on_bt_com_start_clicked();
    void on_ed_tAlarm_low_editingFinished();
    void on_ed_tAlarm_high_editingFinished();
    void on_sb_tAlarm_low_valueChanged(int);
    void on_sb_tAlarm_high_valueChanged(int);
    void on_ed_hAlarm_low_editingFinished();
    void on_ed_hAlarm_high_editingFinished();
    void on_sb_hAlarm_low_valueChanged(int);
    void on_sb_hAlarm_high_valueChanged(int);
    void on_cb_mMode_activated(int index);
    void on_cb_tMode_activated(int index);
    void on_cb_hMode_activated(int index);
    void on_cb_delay_without_toggled(bool checked);
    void on_sb_interval_val_dd_editingFinished();
    void on_sb_interval_val_hh_editingFinished();
    void on_sb_interval_val_mm_editingFinished();
    void on_sb_interval_val_ss_editingFinished();
    void on_sb_interval_val_dd_valueChanged(int);
    void on_sb_interval_val_hh_valueChanged(int);
    void on_sb_interval_val_mm_valueChanged(int);
    void on_sb_interval_val_ss_valueChanged(int);
    void on_cb_roll_type_currentIndexChanged(int index);
    void on_bt_showCalendar_clicked();
    void on_cb_passwordW_enable_toggled(bool checked);
    void on_cb_passwordR_enable_toggled(bool checked);

private:
    enum class Channel { Temperature, Humidity };

    void setDefaults();
    bool preparePage();
    bool checkPage();
    void updatePage();
    QDateTime deviceNow() const;
    // The computer's wall time at an instant as the clock choice of page 0 sets the logger.
    QDateTime pcTime(qint64 instantMs) const;
    qint64 intervalSeconds() const;
    void updateDuration();
    void showCurrentPage();

    bool checkDelayPage();
    bool checkIntervalPage();
    bool checkPasswordPage(bool enabled, QLineEdit *input1, QLineEdit *input2);

    // Threshold text and scroll bar of one channel.
    QString thresholdText(Channel channel, int raw) const;
    void renderThreshold(Channel channel, QScrollBar *bar, QLineEdit *field);
    void parseThreshold(Channel channel, QScrollBar *bar, QLineEdit *field);
    void commitThreshold(Channel channel, QScrollBar *bar, QLineEdit *field);
    void setThresholdBounds(QScrollBar *low, QScrollBar *high, int rawMin, int rawMax);

    // The logger again, by the ROM code and session kept at opening; null when it left.
    TabletDevice *findDevice() const;
    // Hides the window, forgets the logger and empties the password inputs.
    void closeWizard();
    void clearSecrets();
    void startMission();

    MsgForm *msgForm;
    CalendarForm *calendar;
    int _currentPage = PageCurrentTime;
    QString lastError;
    QDateTime startDateTime;
    Ui::SequenceForm *ui;
    TabletDevice *device = nullptr;

    TabletSession *m_session = nullptr;
    QVector<short> m_rom;
    missionclock::ClockEstimate m_clock; // the logger's clock from its last read
    // What the offset field stands for: at the computer's own hours, the computer's local
    // wall time counts, its exact offset (minutes included) and summer time.
    vl::OffsetChoice m_zone;
    bool m_pastStartAccepted = false; // page 4 passed by "Да" to the past-start question
    bool m_starting = false;
};
