#pragma once

#include "workspace/windowmanagerwait.h"

#include <QWidget>

namespace Ui {
class MsgForm;
}

// A window without buttons that says what the program is doing while it blocks on a logger
// operation. The caller shows it with a text right before the blocking call and hides it
// right after; it is painted once, when it is shown, and not again during the call.
//
// Both showMessage() and hideMessage() process pending events: they are nested event
// loops. Timers that are due (the bus poll among them) may run inside them and delete
// loggers, so a caller finds its logger again by its ROM code after either call.
class MsgForm : public QWidget
{
    Q_OBJECT

public:
    explicit MsgForm(QWidget *parent = nullptr);
    ~MsgForm() override;

    // Sets the text, shows the window and processes pending events until the window is on
    // screen and its text painted and sent to the display (within the bound of every wait for
    // the window manager), so that the text is on screen before the caller goes on.
    void showMessage(const QString &text);
    // Hides the window and processes pending events once.
    void hideMessage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::MsgForm *ui;
    ScreenExposure exposure;
    bool textPainted = false;
};
