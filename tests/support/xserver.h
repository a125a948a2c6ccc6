#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// Starts program (a path) with arguments in a child process that ends when this process
// does, its standard channels on /dev/null and keepFd left open in it; with this process's
// environment, DISPLAY set to display where that is not empty. All the child needs is made
// before the fork, which only async-signal-safe calls follow, so that a lock another thread
// held at the fork cannot stop it. The child's pid, -1 when it cannot be started.
pid_t spawnChild(const QByteArray &program, const QList<QByteArray> &arguments, int keepFd,
                 const QByteArray &display);

// Waits at most boundMs for the child pid to end and reaps it; *status (when given) is its
// wait status. False when it still runs, or is no child of this process.
bool waitForExit(pid_t pid, int boundMs, int *status);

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
    // DISPLAY and QT_QPA_PLATFORM=xcb (without OpenGL) for the QApplication made after.
    void useForQt() const;

private:
    void stop();

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    QString m_display;
    QTemporaryDir m_dir;
};
