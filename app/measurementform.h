#pragma once

#include <QWidget>

namespace Ui {
class MeasurementForm;
}

// The metrology note. A window of its own, hidden by "Закрыть".
class MeasurementForm : public QWidget
{
    Q_OBJECT

public:
    explicit MeasurementForm(QWidget *parent = nullptr);
    ~MeasurementForm() override;

private slots:
    void on_bt_close_clicked();

private:
    Ui::MeasurementForm *ui;
};
