#pragma once

#include <QWidget>

class TabletDevice;

namespace Ui {
class TableForm;
}

// The alarm-log table view: the text table some loggers keep of their threshold crossings,
// read-only; its first row gives the column headers.
class TableForm : public QWidget
{
    Q_OBJECT

public:
    explicit TableForm(QWidget *parent = nullptr);
    ~TableForm() override;

    // The hosts' only entry: shows device, or clears the view for null.
    void setDevice(TabletDevice *device);
    void fill();
    void clear();

signals:
    void sg_updateDevice();

public slots:
    void on_bt_update_clicked();

private:
    Ui::TableForm *ui = nullptr;
    TabletDevice *device = nullptr;
};
