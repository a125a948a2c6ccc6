#pragma once

#include <QWidget>

namespace Ui {
class VendorForm;
}

// The chip maker: its name and two of its public pages; "—" where nothing true is known.
// A window of its own, hidden by "Закрыть".
class VendorForm : public QWidget
{
    Q_OBJECT

public:
    explicit VendorForm(QWidget *parent = nullptr);
    ~VendorForm() override;

private slots:
    void on_bt_close_clicked();
    void on_lb_site0_linkActivated(const QString &link);
    void on_lb_site1_linkActivated(const QString &link);

private:
    Ui::VendorForm *ui;
};
