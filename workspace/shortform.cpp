#include "workspace/shortform.h"

#include "ui_shortform.h"

#include "devices/tabletdevice.h"
#include "foundation/datetimeformats.h"
#include "foundation/statestylesheet.h"

ShortForm::ShortForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ShortForm)
{
    ui->setupUi(this);
}

ShortForm::~ShortForm()
{
    delete ui;
}

void ShortForm::setDevice(TabletDevice *shown)
{
    device = shown;
    if (!device)
        showStatus(QObject::tr("Регистратор не выбран"), 2);
    else
        showInfo();
}

void ShortForm::showInfo()
{
    if (!device)
        return;
    if (device->isMissionRunning()) {
        ui->ed_state->setText(QObject::tr("Регистратор запущен"));
        ui->ed_state->setStyleSheet(stateStyleSheet(1));
    } else {
        ui->ed_state->setText(QObject::tr("Регистратор остановлен"));
        ui->ed_state->setStyleSheet(stateStyleSheet(2));
    }
    ui->ed_dtDevice->setText(device->deviceTime().toString(dateTimeFormat()));
    showLiveButtons(device->isDevice());
    const bool comment = device->hasComment();
    ui->ed_comment->setText(comment ? device->comment() : QString());
    showCommentRow(comment);
}

void ShortForm::showStatus(const QString &text, int kind)
{
    ui->ed_state->setText(text);
    ui->ed_state->setStyleSheet(stateStyleSheet(kind));
    ui->ed_dtDevice->clear();
    ui->ed_comment->clear();
    showLiveButtons(device && device->isDevice());
    showCommentRow(device && device->hasComment());
}

void ShortForm::showLiveButtons(bool shown)
{
    for (QWidget *button : {ui->bt_realTime, ui->bt_start, ui->bt_stop, ui->bt_update})
        button->setVisible(shown);
}

void ShortForm::showCommentRow(bool shown)
{
    ui->lb_comment->setVisible(shown);
    ui->ed_comment->setVisible(shown);
}

void ShortForm::on_bt_showState_clicked()
{
    emit sg_showStateForm(false);
}

void ShortForm::on_bt_realTime_clicked()
{
    emit sg_showRealTime();
}

void ShortForm::on_bt_start_clicked()
{
    emit sg_startSequenceNewMission();
}

void ShortForm::on_bt_stop_clicked()
{
    emit sg_stopCurrentDevice();
}

void ShortForm::on_bt_update_clicked()
{
    emit sg_updateDevice();
}
