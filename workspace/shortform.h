#pragma once

#include <QWidget>

class QLineEdit;
class TabletDevice;

namespace Ui {
class ShortForm;
}

// The short page of the logger panel: whether the selected logger's mission runs, its
// clock as read and its comment, with buttons that ask the panel for its commands.
class ShortForm : public QWidget
{
    Q_OBJECT

public:
    explicit ShortForm(QWidget *parent = nullptr);
    ~ShortForm() override;

    // Shows device, or that no logger is selected when it is null. Not owned.
    void setDevice(TabletDevice *device);
    void showInfo();
    // text as the state on the background of state kind kind; the other fields emptied.
    void showStatus(const QString &text, int kind);

signals:
    void sg_showStateForm(bool voidBool);
    void sg_showRealTime();
    void sg_startSequenceNewMission();
    void sg_stopCurrentDevice();
    void sg_updateDevice();

private slots:
    void on_bt_showState_clicked();
    void on_bt_realTime_clicked();
    void on_bt_start_clicked();
    void on_bt_stop_clicked();
    void on_bt_update_clicked();

private:
    void showLiveButtons(bool shown);
    void showCommentRow(bool shown);
    // The field is never narrower than text needs to be shown whole.
    void keepWholeText(QLineEdit *edit, const QString &text);

    Ui::ShortForm *ui;
    TabletDevice *device = nullptr;
};
