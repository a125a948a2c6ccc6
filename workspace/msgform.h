#pragma once

#include "workspace/windowmanagerwait.h"

#include <QWidget>

#include <memory>

namespace Ui {
class MsgForm;
}

// A window without buttons that says what the program is doing while it blocks on a logger
// operation. The caller shows it with a text right before the blocking call and hides it
// right after; it is painted when it is shown, and the program handles no event during a
// blocking call. When the window manager has not put it on screen by the end of
// showMessage()'s wait (a loaded machine frames a window late), a ScreenPicture puts its
// picture on screen as soon as its frame is there, until hideMessage(): no waiting without
// end for a display that never shows the box, and nothing else runs inside the caller's work.
//
// Both showMessage() and hideMessage() process pending events: they are nested event
// loops. Timers that are due (the bus poll among them) may run inside them and delete
// loggers, so a caller finds its logger again by its ROM code after either call.
//
// One wait between the two processes events for longer: the start of a mission (the wizard's
// and automatic processing's) waits up to 7 s for the logger's clock to be clear of a minute
// boundary (missionclock::waitClearOfMinute), with the box up. What runs then is drawing (the
// box draws itself), the window manager's requests and the timers that are due. That is safe:
// the box is application-modal, so no input and no request to close reaches another window
// of the program, and the bus poll skips while the wizard is open or automatic processing
// works on a logger, so no scan deletes the logger meanwhile.
class MsgForm : public QWidget
{
    Q_OBJECT

public:
    explicit MsgForm(QWidget *parent = nullptr);
    ~MsgForm() override;

    // Sets the text, shows the window and processes pending events until the window is on
    // screen and its text painted and sent to the display (within the bound of every wait for
    // the window manager), so that the text is on screen before the caller goes on; where
    // the bound passed first, the text reaches the screen with the window's frame.
    void showMessage(const QString &text);
    // Stops putting the box's picture on screen, hides the window and processes pending
    // events once.
    void hideMessage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::MsgForm *ui;
    ScreenExposure exposure;
    bool textPainted = false;
    // While the caller works after a wait that ended before the box was on screen.
    std::unique_ptr<ScreenPicture> picture;
};
