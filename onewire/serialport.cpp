/*
 * Opens a serial line for exclusive use, sets it raw and moves bytes against deadlines. The
 * descriptor is non-blocking, so write() and read() sleep only in poll(), for what is left of a
 * deadline fixed at entry. A caller sets the rate with configure() before exchanging bytes. System
 * errors are folded into the result enums, with a hang-up kept apart from other failures. One set
 * of hooks, shared by all ports, watches the steps and can replace the opening call.
 */
#include "onewire/serialport.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace onewire {

namespace {

SerialHooks &hooks()
{
    static SerialHooks h;
    return h;
}

bool hungUp(int errorNumber)
{
    return errorNumber == EIO || errorNumber == ENXIO || errorNumber == ENODEV || errorNumber == EBADF;
}

// B0 stands for an unsupported rate; configure() must refuse it, because setting B0 on a terminal
// means hanging up.
speed_t speedOf(int bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

using SteadyClock = std::chrono::steady_clock;

// Never negative, since poll() takes a negative timeout as waiting forever. Fractions are cut:
// with 0.4 ms left it gives 0, and poll() only looks.
int remainingMs(SteadyClock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

void setSerialHooks(SerialHooks h)
{
    hooks() = std::move(h);
}

SerialPort::OpenError SerialPort::classify(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return OpenError::NoSuchDevice;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenError::Permission;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenError::Busy;
    case ENOTTY:
        return OpenError::NotATerminal;
    default:
        return OpenError::Other;
    }
}

std::unique_ptr<SerialPort> SerialPort::open(const QString &path, OpenError *error, int *errorNumber)
{
    const QByteArray name = path.toLocal8Bit();
    // O_NOCTTY keeps the line from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps started programs from inheriting the
    // descriptor and the lock with it.
    const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int fd = hooks().open ? hooks().open(name.constData(), flags) : ::open(name.constData(), flags);
    int reason = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // A descriptor from the hook passes the same checks. The lock is tried without waiting,
        // and one held elsewhere is reported as EBUSY.
        if (!isatty(fd))
            reason = ENOTTY;
        else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            reason = errno == EWOULDBLOCK ? EBUSY : errno;
        else
            ioctl(fd, TIOCEXCL); // others (not root) get EBUSY at open while we hold it
        // The reason is already saved, so an errno set by closing cannot replace it.
        if (reason != 0)
            ::close(fd);
    }
    if (errorNumber)
        *errorNumber = reason;
    *error = reason == 0 ? OpenError::None : classify(reason);
    if (reason != 0)
        return nullptr;
    return std::unique_ptr<SerialPort>(new SerialPort(fd, path));
}

SerialPort::SerialPort(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

SerialPort::~SerialPort()
{
    // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while the
    // descriptor is still open; the lock goes with the close.
    ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
}

bool SerialPort::configure(int bitsPerSecond)
{
    const speed_t speed = speedOf(bitsPerSecond);
    termios tio{};
    // An unsupported rate or unreadable settings end the call before anything on the line is
    // changed.
    if (speed == B0 || tcgetattr(m_fd, &tio) != 0)
        return false;
    tio.c_iflag = IGNBRK | IGNPAR;
    tio.c_oflag = 0;
    // CLOCAL ignores the modem control lines, so an adapter that drives no carrier signal still
    // works; CREAD turns the receiver on.
    tio.c_cflag = CS8 | CLOCAL | CREAD;
    tio.c_lflag = 0;
    // With both values 0 a read returns at once, even with nothing there, which is why read()
    // polls first and takes an empty read after a wake-up as the end of the line.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0; // reads are timed by poll()
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return false;
    // A byte still on its way when the rate changes would be lost, or garbled at the new rate.
    if (drain() != Result::Ok)
        return false;
    if (hooks().reconfiguring)
        hooks().reconfiguring(m_path);
    if (tcsetattr(m_fd, TCSADRAIN, &tio) != 0)
        return false;
    // Whatever came in before the change was received at the old rate and must not be taken for an
    // answer at the new one.
    discardInput();
    return true;
}

SerialPort::Result SerialPort::drain()
{
    while (tcdrain(m_fd) != 0) {
        if (errno != EINTR)
            return hungUp(errno) ? Result::Gone : Result::Failed;
    }
    if (hooks().drained)
        hooks().drained(m_path);
    return Result::Ok;
}

SerialPort::Result SerialPort::write(const uint8_t *data, int size, int timeoutMs)
{
    // The deadline covers the whole call, however many pieces the bytes go out in.
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    if (hooks().writing)
        hooks().writing(m_path, size);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(size - done));
        if (n > 0) {
            // The kernel may take only part: of 10 bytes with 6 taken, the next round offers 4
            // from offset 6. Ok means that all were accepted, not that they have left the line;
            // drain() waits for that.
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return hungUp(errno) ? Result::Gone : Result::Failed;
        // Reached when the output buffer is full; an interrupted wait leads back to the write.
        pollfd p{m_fd, POLLOUT, 0};
        const int ready = poll(&p, 1, remainingMs(end));
        if (ready == 0)
            return Result::Timeout;
        if (ready < 0 && errno != EINTR)
            return Result::Failed;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return Result::Gone;
    }
    if (hooks().written)
        hooks().written(m_path, size);
    return Result::Ok;
}

SerialPort::Result SerialPort::read(uint8_t *data, int size, int timeoutMs, int *got)
{
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    if (hooks().reading)
        hooks().reading(m_path);
    int done = 0;
    Result result = Result::Ok;
    while (done < size) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, remainingMs(end));
        if (ready == 0) {
            result = Result::Timeout;
            break;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result = Result::Failed;
            break;
        }
        // Only an invalid descriptor ends the call before reading. A hang-up or error flag waits
        // until after the read, so bytes that arrived before the hang-up are still delivered.
        if (p.revents & POLLNVAL) {
            result = Result::Gone;
            break;
        }
        const ssize_t n = ::read(m_fd, data + done, static_cast<size_t>(size - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Without this check a line that hung up with nothing to read would wake poll() at
            // once, round after round.
            if (p.revents & (POLLHUP | POLLERR)) {
                result = Result::Gone;
                break;
            }
            continue;
        }
        // End of file on a line that was ready to read: it hung up.
        result = n == 0 || hungUp(errno) ? Result::Gone : Result::Failed;
        break;
    }
    // The count is given on every outcome, so a caller can use the bytes that came before a
    // timeout or hang-up.
    if (got)
        *got = done;
    if (done > 0 && hooks().readDone)
        hooks().readDone(m_path, done);
    return result;
}

SerialPort::Result SerialPort::sendBreak()
{
    // Runs before the break is sent, so it also sees a break that then fails.
    if (hooks().breakSent)
        hooks().breakSent(m_path);
    if (tcsendbreak(m_fd, 0) == 0)
        return Result::Ok;
    return hungUp(errno) ? Result::Gone : Result::Failed;
}

void SerialPort::discardInput()
{
    if (hooks().discarded)
        hooks().discarded(m_path);
    // Drops only bytes received and not yet read; output still waiting is left alone, as
    // configure() promises.
    tcflush(m_fd, TCIFLUSH);
}

} // namespace onewire
