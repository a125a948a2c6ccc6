#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A private X display for the tests of what only a real one shows: Xvfb on a display number
// it picks itself, so that tests running side by side never share one, and with a window
// manager (openbox) on it when asked. Both end with the object, and with the test process
// should it die first.
//
// Start it before the QApplication exists and point Qt at it with useForQt(); where Xvfb or
// openbox is missing, start() says why and the test skips.
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb and, with windowManager, openbox; answers when both are ready (a bounded
    // wait) or have failed. On failure, why says what is missing.
    bool start(bool windowManager, QString *why);

    // ":N", once started.
    QString display() const { return m_display; }
    // DISPLAY and QT_QPA_PLATFORM=xcb for the QApplication made after.
    void useForQt() const;

private:
    void stop();

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    QString m_display;
    QTemporaryDir m_dir;
};
