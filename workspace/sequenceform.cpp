#include "workspace/sequenceform.h"

#include "ui_sequenceform.h"

#include <QCloseEvent>

SequenceForm::SequenceForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SequenceForm)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
}

SequenceForm::~SequenceForm()
{
    delete ui;
}

void SequenceForm::open(TabletDevice *device_)
{
    device = device_;
    if (!device) {
        hide();
        return;
    }
    show();
}

void SequenceForm::closeEvent(QCloseEvent *event)
{
    device = nullptr;
    event->accept();
}

void SequenceForm::on_bt_com_close_clicked()
{
    hide();
    device = nullptr;
}
