#include "workspace/loadingform.h"

#include "ui_loadingform.h"

#include "devices/tabletdevice.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShortcut>

LoadingForm::LoadingForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LoadingForm)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &LoadingForm::on_bt_cancel_clicked);
}

LoadingForm::~LoadingForm()
{
    delete ui;
}

int LoadingForm::load(TabletDevice *loadDevice)
{
    cancelled = false;
    device = loadDevice;
    if (!device) {
        hide();
        return Done;
    }
    if (!device->identify()) {
        device = nullptr;
        hide();
        return NotIdentified;
    }
    if (device->isReadComplete()) {
        device = nullptr;
        hide();
        return Done;
    }

    ui->progressBar->setValue(0);
    show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    int percent = 0;
    bool complete = false;
    for (;;) {
        ui->progressBar->setValue(qBound(0, percent, 100));
        if (m_stepHook)
            m_stepHook(percent);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (cancelled) {
            device->clearData();
            device = nullptr;
            hide();
            return Cancelled;
        }
        if (!device->readNext(&complete, &percent)) {
            device->clearData();
            device = nullptr;
            hide();
            return StepFailed;
        }
        if (complete) {
            device->decode();
            device = nullptr;
            hide();
            return Done;
        }
    }
}

void LoadingForm::on_bt_cancel_clicked()
{
    cancelled = true;
}

void LoadingForm::closeEvent(QCloseEvent *event)
{
    cancelled = true;
    event->accept();
}
