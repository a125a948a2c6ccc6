#pragma once

#include <QString>
#include <QWidget>

class MsgForm;
class QLabel;
class QLineEdit;
class QPushButton;
class TabletDevice;

namespace Ui {
class StateForm;
}

// The comment editor of the state page: a small top-level window with one line edit. It
// checks the length against the logger's maximum and hands the text on through its signal;
// the write itself is the state page's.
class StateForm_SetComment : public QWidget
{
    Q_OBJECT

public:
    explicit StateForm_SetComment(QWidget *parent = nullptr);
    ~StateForm_SetComment() override;

    // Puts text into the edit, remembers the maximum length and shows the window with the
    // focus in the edit; returns at once (no local event loop).
    void open(const QString &text, int maxLength);

    QLineEdit *commentEdit() const { return ed_comment; }
    int maximumLength() const { return maxLength; }

signals:
    void sg_commentComplite(QString comment);

public slots:
    void on_bt_ok_clicked();
    void on_bt_cancel_clicked();

private:
    QLabel *lb_comment = nullptr;
    QLineEdit *ed_comment = nullptr;
    QPushButton *bt_ok = nullptr;
    QPushButton *bt_cancel = nullptr;
    int maxLength = 0;
};

// The full state page of one logger or data file snapshot: identification, clock, comment,
// password protection, mission, log parameters, the results worked out from the log and the
// clock stop for storage, with the commands on them. It keeps no values between renderings.
class StateForm : public QWidget
{
    Q_OBJECT

public:
    explicit StateForm(QWidget *parent = nullptr);
    ~StateForm() override;

    // Null shows "no logger selected"; a logger renders its page (again, for the same one).
    void setDevice(TabletDevice *device);
    void showInfo();
    void showStatus(const QString &text, int state);

    TabletDevice *currentDevice() const { return device; }
    StateForm_SetComment *commentEditor() const { return setCommentForm; }

signals:
    void sg_showRealTime();
    void sg_startSequenceNewMission();
    void sg_stopCurrentDevice();
    void sg_updateDevice();
    void sg_unselectDevice();

public slots:
    void sl_commentComplite(QString comment);
    void on_bt_state_showRealTime_clicked();
    void on_bt_state_getVoltage_clicked();
    void on_bt_state_setComment_clicked();
    void on_bt_state_update_clicked();
    void on_bt_mission_start_clicked();
    void on_bt_mission_stop_clicked();
    void on_bt_hibernate_off_clicked();
    void on_bt_hibernate_on_clicked();

private:
    // The two clock commands: stop (true) or start (false) the logger's clock.
    void setClockStopped(bool stop);

    Ui::StateForm *ui = nullptr;
    TabletDevice *device = nullptr;
    StateForm_SetComment *setCommentForm = nullptr;
    MsgForm *msgForm = nullptr;
};
