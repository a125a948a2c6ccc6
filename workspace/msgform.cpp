#include "workspace/msgform.h"

#include "ui_msgform.h"

#include <QCoreApplication>

MsgForm::MsgForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MsgForm)
{
    ui->setupUi(this);
}

MsgForm::~MsgForm()
{
    delete ui;
}

void MsgForm::showMessage(const QString &text)
{
    ui->tx_msg->setText(text);
    show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MsgForm::hideMessage()
{
    hide();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
