#pragma once

#include <QWidget>

namespace Ui {
class CompatibilityForm;
}

// A note on the maker's portable logger reader. A window of its own, hidden by "Закрыть".
class CompatibilityForm : public QWidget
{
    Q_OBJECT

public:
    explicit CompatibilityForm(QWidget *parent = nullptr);
    ~CompatibilityForm() override;

private slots:
    void on_bt_close_clicked();
    void on_bt_openOnSite_clicked();

private:
    Ui::CompatibilityForm *ui;
};
