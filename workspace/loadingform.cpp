#include "workspace/loadingform.h"

#include "ui_loadingform.h"

#include "devices/loggerread.h"
#include "devices/tabletdevice.h"
#include "workspace/windowmanagerwait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QShortcut>

namespace {

// Gives the activation and the focus back to the window and widget that had them before the
// progress window took them. Without this the window manager decides where the focus goes
// when the progress window closes, and the list may take no key until it is clicked.
void giveFocusBack(const QPointer<QWidget> &window, const QPointer<QWidget> &focus)
{
    if (!window || !window->isVisible())
        return;
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        // The window manager activates a window a while after it is asked to.
        waitForWindowManager([&window] { return !window || QApplication::activeWindow() == window; });
    }
    if (window && focus && focus->window() == window && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace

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
    const QPointer<QWidget> activeBefore = QApplication::activeWindow();
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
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
    // Only what the progress window took is given back: a user who went on in another
    // program during the read keeps it in front.
    const bool heldActivation = QApplication::activeWindow() == this;
    hide();
    if (shown && heldActivation)
        giveFocusBack(activeBefore, focusBefore);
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
