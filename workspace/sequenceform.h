#pragma once

#include <QWidget>

class TabletDevice;

namespace Ui {
class SequenceForm;
}

// The mission-start wizard: a top-level, application-modal window through which the user
// prepares a new mission for one connected logger and starts it.
class SequenceForm : public QWidget
{
    Q_OBJECT

public:
    explicit SequenceForm(QWidget *parent = nullptr);
    ~SequenceForm() override;

    // Starts the wizard for device on its first page; null closes the wizard.
    void open(TabletDevice *device);

signals:
    // A mission was started and the logger re-read.
    void sg_updateDataDevice();
    // A start or the comment write failed; the logger's read data were dropped.
    void sg_unselectDevice();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_bt_com_close_clicked();

private:
    Ui::SequenceForm *ui;
    TabletDevice *device = nullptr;
};
