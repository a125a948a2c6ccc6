#include "workspace/passwordform.h"

#include "ui_passwordform.h"

#include "devices/tabletdevice.h"
#include "foundation/widgets/messages.h"
#include "foundation/settings.h"

#include <QCloseEvent>
#include <QShortcut>

PasswordForm::PasswordForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PasswordForm)
{
    ui->setupUi(this);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &PasswordForm::on_bt_cancel_clicked);
}

PasswordForm::~PasswordForm()
{
    emptyField();
    delete ui;
}

// Takes a share of the field's text, lets the field drop it (setText also forgets the undo
// history) and overwrites the characters, which this share now holds alone.
void PasswordForm::emptyField()
{
    QString held = ui->ed_password->text();
    ui->ed_password->setText(QString());
    if (!held.isEmpty())
        wipeSecret(held.data(), size_t(held.size()) * sizeof(QChar));
}

void PasswordForm::showEvent(QShowEvent *event)
{
    emptyField();
    ui->ed_password->setFocus();
    QWidget::showEvent(event);
}

void PasswordForm::hideEvent(QHideEvent *event)
{
    emptyField();
    QWidget::hideEvent(event);
}

void PasswordForm::closeEvent(QCloseEvent *event)
{
    emptyField();
    event->accept();
}

void PasswordForm::on_bt_ok_clicked()
{
    QString text = ui->ed_password->text();
    if (text.size() > maxLength) {
        text = QString(); // the field keeps the refused text as entered
        showMessage(QObject::tr("Максимально допустимый размер пароля: %1").arg(maxLength), MessageKind::Error);
        return;
    }
    ByteVector bytes = TabletDevice::passwordBytes(text);
    text = QString(); // leaves the field's share the only one, for emptyField to overwrite
    Settings::instance().setPassword(bytes.constData());
    wipeSecret(bytes.data(), size_t(bytes.size()));
    emptyField();
    hide();
}

void PasswordForm::on_bt_cancel_clicked()
{
    emptyField();
    hide();
}

void PasswordForm::on_ed_password_returnPressed()
{
    on_bt_ok_clicked();
}
