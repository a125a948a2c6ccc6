#pragma once

#include "devices/missionclock.h"

#include <QDateTime>
#include <QWidget>

class TabletDevice;

namespace Ui {
class RealTimeForm;
}

// Shows once a second the selected logger's clock next to the PC's clock and the
// difference between them. It does not talk to the logger while it is open: it takes the
// clock as read and the PC time of that read, and extrapolates with the program's clock.
class RealTimeForm : public QWidget
{
    Q_OBJECT

public:
    explicit RealTimeForm(QWidget *parent = nullptr);
    ~RealTimeForm() override;

    // Takes the clock of device and shows the window; null closes it. A clock that was not
    // read (invalid clock or read time) gets the error box and the window stays closed.
    void showForDevice(TabletDevice *device);
    // Stops the timer and hides the window.
    void closeForm();
    // Refreshes the three fields from the program's clock.
    void refresh();

    // The running timer (0: none) and the milliseconds it was armed for.
    int activeTimerId() const { return timerId; }
    int tickIntervalMs() const { return m_tickMs; }
    // Milliseconds from msecsSinceEpoch to the middle of the next second: the ticks fall
    // half a second away from every change of the shown second, so a late or early tick
    // neither skips nor repeats one.
    static int msToNextTick(qint64 msecsSinceEpoch);

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_bt_close_clicked();

private:
    void startTicking();

    Ui::RealTimeForm *ui;
    int timerId = 0;
    missionclock::ClockEstimate m_clock; // the logger's clock as read
    int m_tickMs = 0;
};
