#include "tests/support/xserver.h"

#include "tests/support/waituntil.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QVector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

pid_t spawnChild(const QByteArray &program, const QList<QByteArray> &arguments, int keepFd,
                 const QByteArray &display)
{
    // Everything the child needs, made here: after the fork only async-signal-safe calls
    // follow, since another thread may have held a lock (the allocator's, the environment's)
    // at the fork, and in the child nobody would ever release it.
    QVector<char *> argv;
    argv.append(const_cast<char *>(program.constData()));
    for (const QByteArray &a : arguments)
        argv.append(const_cast<char *>(a.constData()));
    argv.append(nullptr);
    QList<QByteArray> environment;
    for (char **entry = environ; *entry; ++entry) {
        if (display.isEmpty() || std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.append(QByteArray(*entry));
    }
    if (!display.isEmpty())
        environment.append("DISPLAY=" + display);
    QVector<char *> envp;
    for (const QByteArray &entry : environment)
        envp.append(const_cast<char *>(entry.constData()));
    envp.append(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The child: only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127);
    if (keepFd >= 0)
        ::fcntl(keepFd, F_SETFD, 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::execve(argv.at(0), argv.data(), envp.data());
    ::_exit(127);
}

bool waitForExit(pid_t pid, int boundMs, int *status)
{
    int result = 0;
    bool reaped = false;
    waitUntil(
        [&] {
            const pid_t answer = ::waitpid(pid, &result, WNOHANG);
            reaped = answer == pid;
            return reaped || (answer < 0 && errno != EINTR);
        },
        boundMs);
    if (reaped && status)
        *status = result;
    return reaped;
}

namespace {

void end(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!waitForExit(pid, 5000, nullptr)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

bool exited(pid_t pid)
{
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

} // namespace

XServer::~XServer()
{
    stop();
}

void XServer::stop()
{
    end(m_windowManager);
    end(m_server);
}

bool XServer::start(bool windowManager, QString *why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *why = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return false;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (windowManager && openbox.isEmpty()) {
        *why = QStringLiteral("openbox is not installed (Debian package openbox)");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }

    // Xvfb writes the display number it took to the pipe once it accepts clients.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        *why = QStringLiteral("no pipe");
        return false;
    }
    m_server = spawnChild(
        QFile::encodeName(xvfb),
        {"-displayfd", QByteArray::number(ready[1]), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, ready[1],
        QByteArray());
    ::close(ready[1]);
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (m_server > 0 && !number.endsWith('\n') && timer.elapsed() < kWaitBoundMs) {
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, int(kWaitBoundMs - timer.elapsed())) <= 0)
            break;
        char c;
        if (::read(ready[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    ::close(ready[0]);
    if (!number.endsWith('\n')) {
        *why = QStringLiteral("Xvfb did not start");
        stop();
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    if (windowManager) {
        // openbox runs its start-up command once it manages the screen.
        const QString flag = m_dir.filePath(QStringLiteral("managing"));
        const QByteArray touch = "/bin/sh -c \": > '" + QFile::encodeName(flag) + "'\"";
        m_windowManager = spawnChild(QFile::encodeName(openbox), {"--sm-disable", "--startup", touch}, -1,
                                     m_display.toLatin1());
        bool ended = m_windowManager <= 0;
        waitUntil([&] {
            ended = ended || exited(m_windowManager);
            return ended || QFile::exists(flag);
        });
        if (ended)
            m_windowManager = -1;
        if (!QFile::exists(flag)) {
            *why = QStringLiteral("openbox did not start on %1").arg(m_display);
            stop();
            return false;
        }
    }
    return true;
}

void XServer::useForQt() const
{
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No test draws with OpenGL. Without this Qt probes GLX at start, which loads the system's
    // OpenGL driver; the driver keeps what it allocates in its set-up and is unloaded at exit,
    // so leak checking reports it without a name to suppress it by.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
}
