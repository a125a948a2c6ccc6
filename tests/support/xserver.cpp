#include "tests/support/xserver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kReadyWithinMs = 20000;

// Starts program with arguments; the child ends when this process does. keepFd stays open
// in the child. -1 when it cannot be started.
pid_t spawn(const QByteArray &program, const QList<QByteArray> &arguments, int keepFd, const QByteArray &display)
{
    QVector<char *> argv;
    argv.append(const_cast<char *>(program.constData()));
    for (const QByteArray &a : arguments)
        argv.append(const_cast<char *>(a.constData()));
    argv.append(nullptr);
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
    if (!display.isEmpty())
        ::setenv("DISPLAY", display.constData(), 1);
    ::execv(argv.at(0), argv.data());
    ::_exit(127);
}

void end(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (timer.elapsed() > 5000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        QThread::msleep(5);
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
    m_server = spawn(
        QFile::encodeName(xvfb),
        {"-displayfd", QByteArray::number(ready[1]), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, ready[1],
        QByteArray());
    ::close(ready[1]);
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (m_server > 0 && !number.endsWith('\n') && timer.elapsed() < kReadyWithinMs) {
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, int(kReadyWithinMs - timer.elapsed())) <= 0)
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
        m_windowManager = spawn(QFile::encodeName(openbox), {"--sm-disable", "--startup", touch}, -1,
                                m_display.toLatin1());
        timer.restart();
        while (m_windowManager > 0 && !QFile::exists(flag) && timer.elapsed() < kReadyWithinMs) {
            if (exited(m_windowManager)) {
                m_windowManager = -1;
                break;
            }
            QThread::msleep(5);
        }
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
}
