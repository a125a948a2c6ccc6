#include "workspace/loadingform.h"

#include "ui_loadingform.h"

#include "devices/loggerread.h"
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
    bool shown = false;
    const loggerread::Outcome outcome = loggerread::readCompletely(*device, [&](int percent) {
        if (!shown) {
            // Only a logger that is read shows the window.
            ui->progressBar->setValue(0);
            show();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            shown = true;
        }
        ui->progressBar->setValue(qBound(0, percent, 100));
        if (m_stepHook)
            m_stepHook(percent);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return !cancelled;
    });
    device = nullptr;
    hide();
    switch (outcome) {
    case loggerread::Outcome::NotIdentified:
        return NotIdentified;
    case loggerread::Outcome::StepFailed:
        return StepFailed;
    case loggerread::Outcome::Cancelled:
        return Cancelled;
    case loggerread::Outcome::Done:
        break;
    }
    return Done;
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
