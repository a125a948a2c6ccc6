#pragma once

// Reads of names that are not what they should be: a read that might wait for ever in the
// open of a FIFO, run so that the wait fails the test instead of hanging it; and a read by a
// user who may not read the file, also when the tests run as root.

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <initializer_list>
#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace readchecks {

// Runs `read` on a thread of its own and waits for it to return, with a bound far above
// what it takes on a loaded machine. False when it was still waiting then, most likely in
// the open of the FIFO at the system's bytes `fifo` (or a link to it): writers then come
// and go, which ends such waits, so that the test fails and goes on. Use no test macros
// inside `read`.
inline bool returnsPromptly(const QByteArray &fifo, const std::function<void()> &read)
{
    std::packaged_task<void()> task(read);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Each writer that comes and goes ends one such wait; a read may open the FIFO more
    // than once.
    for (int release = 0; !returned && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++release) {
        if (release == 600)
            qFatal("a read of %s still waits after writers came and went", fifo.constData());
        // Succeeds while a reader waits in the open, and wakes it; the reader then sees the
        // end of the file.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    thread.join();
    return returned;
}

inline bool returnsPromptly(const QString &fifo, const std::function<void()> &read)
{
    return returnsPromptly(QFile::encodeName(fifo), read);
}

// Runs `read` on a thread of its own whose file access is that of the user "nobody" when
// the tests run as root (the file system user is a thread's own), else as the test's user:
// a file of mode 0 may then not be read.
inline void withoutReadRights(const std::function<void()> &read)
{
    std::thread thread([&] {
        const bool root = ::geteuid() == 0;
        if (root)
            ::setfsuid(65534);
        read();
        if (root)
            ::setfsuid(0);
    });
    thread.join();
}

// While the object lives, the calling thread works without the given capabilities (the
// rights that let root write anything, CAP_DAC_OVERRIDE, or give a file away, CAP_CHOWN): a
// test running as root then meets the refusals a user meets. They stay permitted and come
// back at the end. ok() is false when they cannot be dropped; as a user the thread has none
// of them anyway, and ok() is true.
class WithoutCapabilities
{
public:
    explicit WithoutCapabilities(std::initializer_list<int> capabilities)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        for (const int capability : capabilities)
            dropped[capability / 32].effective &= ~(1u << (capability % 32));
        header = {_LINUX_CAPABILITY_VERSION_3, 0};
        m_ok = ::syscall(SYS_capset, &header, dropped) == 0;
    }
    ~WithoutCapabilities()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (m_ok)
            ::syscall(SYS_capset, &header, m_saved);
    }
    WithoutCapabilities(const WithoutCapabilities &) = delete;
    WithoutCapabilities &operator=(const WithoutCapabilities &) = delete;

    bool ok() const { return m_ok; }

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

} // namespace readchecks
