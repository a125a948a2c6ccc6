#pragma once

#include <QWidget>

namespace Ui {
class PasswordForm;
}

// Asks for the password with which the program works with password-protected loggers during
// this run. The text becomes the eight bytes of the loggers' password commands and goes to
// the settings object, which keeps it in memory only. The field is emptied on every way out
// (apply, cancel, close, hide) and on every show, and our copies are overwritten, so the
// password never waits in a hidden window.
class PasswordForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxLength = 8;

    explicit PasswordForm(QWidget *parent = nullptr);
    ~PasswordForm() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_bt_ok_clicked();
    void on_bt_cancel_clicked();
    void on_ed_password_returnPressed();

private:
    void emptyField();

    Ui::PasswordForm *ui;
};
