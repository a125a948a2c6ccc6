#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <functional>
#include <thread>

// The window manager maps, exposes and activates a window a while after the program asks it
// to. A wait for that is bounded in real time, not on the program's clock: the window manager
// runs in real time also while tests run the program on a virtual clock, where a bound on the
// program's clock would pass before the window manager had done anything.

// The longest the program waits for the window manager, so that a display that never shows or
// activates a window cannot hold the work that follows.
constexpr int kWindowManagerWithinMs = 1000;

// Processes pending events, then processes events as they come until done() holds or withinMs
// of real time have passed, and answers done(). Like any pass over the events, it runs the
// timers that are due (the bus poll among them).
bool waitForWindowManager(const std::function<bool()> &done, int withinMs = kWindowManagerWithinMs);

// Tells whether what a top-level window draws reaches the screen. On X11, Qt takes a window
// for exposed as soon as it is mapped; under a window manager that puts it in a frame, that
// happens while the frame is not on screen yet, and what is drawn then goes nowhere. The
// display server asks for the window to be drawn (an Expose event) once it is viewable, and
// only after Qt has handled that request is the window's content on screen. So on X11 the
// window counts as on screen once Qt has handled an expose that followed the server's Expose
// since the window was last shown; on other platforms once Qt takes it for exposed.
class ScreenExposure : public QObject, public QAbstractNativeEventFilter
{
public:
    // Watches window, a top-level widget, from now on: create it before the window is shown.
    explicit ScreenExposure(QWidget *window);
    ~ScreenExposure() override;

    bool onScreen() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindowHandle();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    const bool m_x11;
    bool m_serverExposed = false; // the server's Expose came since the window was shown
    bool m_onScreen = false;      // and Qt has handled an expose after it
};

// Keeps a top-level window's picture on the screen while the program blocks on the GUI
// thread and so cannot draw the window itself: from a thread and a connection to the X
// server of its own, it puts the window's picture, taken when it is made, into the window
// each time the server asks for the window to be drawn (when the window manager's frame
// reaches the screen, however late) and at once when the window is on screen already; until
// it is destroyed. It does no more than that and runs nothing on the GUI thread: while the
// program blocks, no event, no timer (the bus poll) and no user input runs. Where the program
// handles events again before it is destroyed (the start of a mission's wait clear of a minute
// boundary, see MsgForm), the window draws itself as always, and the picture, the same box,
// still goes up at each request to draw. Off X11, where the window's pixels are not plain 24- or
// 32-bit colour, or where the window is not this program's on that display, it does nothing.
class ScreenPicture
{
public:
    // Takes window's picture now: create it while window is shown, destroy it before window.
    explicit ScreenPicture(QWidget *window);
    ~ScreenPicture();
    ScreenPicture(const ScreenPicture &) = delete;
    ScreenPicture &operator=(const ScreenPicture &) = delete;

private:
    void run();

    QImage m_picture;
    QByteArray m_display;
    unsigned m_window = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
