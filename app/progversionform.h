#pragma once

#include <QWidget>

namespace Ui {
class ProgVersionForm;
}

// The program version and its build date. A window of its own, hidden by "Закрыть".
class ProgVersionForm : public QWidget
{
    Q_OBJECT

public:
    explicit ProgVersionForm(QWidget *parent = nullptr);
    ~ProgVersionForm() override;

private slots:
    void on_bt_close_clicked();

private:
    Ui::ProgVersionForm *ui;
};
