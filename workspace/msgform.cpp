#include "workspace/msgform.h"

#include "ui_msgform.h"

#include "workspace/windowmanagerwait.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

MsgForm::MsgForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MsgForm)
    , exposure(this)
{
    ui->setupUi(this);
    ui->tx_msg->installEventFilter(this);
}

MsgForm::~MsgForm()
{
    delete ui;
}

bool MsgForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->tx_msg && event->type() == QEvent::Paint) {
        const QWindow *window = windowHandle();
        textPainted = textPainted || (window && window->isExposed());
    }
    return QWidget::eventFilter(watched, event);
}

void MsgForm::showMessage(const QString &text)
{
    picture.reset();
    textPainted = false;
    ui->tx_msg->setText(text);
    ui->tx_msg->update();
    show();
    // One pass over the events is not enough under a window manager: the box would stay
    // blank, showing the windows behind it, for as long as the caller's work takes. Under X11
    // a paint may also come before the box is on screen, and go nowhere.
    if (!waitForWindowManager([this] { return textPainted && exposure.onScreen(); }) && isVisible())
        picture = std::make_unique<ScreenPicture>(this);
    // What was painted may still wait in the connection to the display server.
    QGuiApplication::sync();
}

void MsgForm::hideMessage()
{
    picture.reset();
    hide();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
