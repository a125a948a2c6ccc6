/*
 * Lets the user edit a logger's comment and reports the answer by signal. ask() returns as soon as
 * the window is shown, so the caller must wait for sg_apply() or sg_cancel().
 */
#include "processing/commentprogform.h"

#include "devices/tabletdevice.h"
#include "foundation/widgets/messages.h"

#include "ui_commentprogform.h"

#include <QCloseEvent>

CommentProgForm::CommentProgForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CommentProgForm)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
}

CommentProgForm::~CommentProgForm()
{
    delete ui;
}

void CommentProgForm::ask(TabletDevice *device)
{
    if (!device || !device->hasComment())
        return;
    maxLength = device->commentMaxLength();
    ui->lb_deviceField->setText(device->modelName());
    ui->lb_serialField->setText(device->romString());
    ui->ed_comment->setText(device->comment());
    show();
}

QString CommentProgForm::text() const
{
    return ui->ed_comment->text();
}

void CommentProgForm::on_bt_apply_clicked()
{
    // A length equal to the limit passes; a longer text keeps the window open for editing.
    if (ui->ed_comment->text().size() > maxLength) {
        showMessage(QObject::tr("Максимальный размер комментария: %1").arg(maxLength), MessageKind::Error);
        return;
    }
    // hide() sends no close event, so closeEvent() does not ask about giving the start up.
    hide();
    emit sg_apply();
}

void CommentProgForm::on_bt_cancel_clicked()
{
    // closeEvent() confirms and emits sg_cancel().
    close();
}

void CommentProgForm::closeEvent(QCloseEvent *event)
{
    if (askYes(QObject::tr("Прервать запуск миссии?"))) {
        event->accept();
        emit sg_cancel();
    } else {
        event->ignore();
    }
}
