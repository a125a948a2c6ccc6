#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace onewire {

// A serial line through POSIX termios: raw, 8 data bits, no parity, one stop bit, no flow
// control. Every wait is bounded (a drain by the time of the bytes written); a line that
// hung up (an adapter unplugged, end of file, EIO) is reported as gone.
class SerialPort
{
public:
    enum class OpenError { None, NoSuchDevice, Permission, Busy, NotATerminal, Other };
    enum class Result { Ok, Timeout, Gone, Failed };

    // Opened for us alone (an exclusive lock; a second program finds it busy).
    static std::unique_ptr<SerialPort> open(const QString &path, OpenError *error, int *errorNumber = nullptr);
    static OpenError classify(int errorNumber);
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    const QString &path() const { return m_path; }
    // Sets the rate once everything written has left at the rate it was written at, and
    // discards the input; output is never thrown away.
    bool configure(int bitsPerSecond);
    Result write(const uint8_t *data, int size, int timeoutMs);
    // Waits until everything written has left the line (the line has no flow control, so
    // this takes the written bytes' time on the line).
    Result drain();
    // Exactly `size` bytes within timeoutMs, or Timeout (with *got of them read).
    Result read(uint8_t *data, int size, int timeoutMs, int *got = nullptr);
    Result sendBreak();
    void discardInput();

private:
    SerialPort(int fd, QString path);

    int m_fd;
    QString m_path;
};

// Test seams: the system call that opens the line, a look at every break sent (a pseudo
// terminal carries none), at every write before it starts and at the count of every write
// done, at every drain done, at every read before it waits and at the bytes it brought, at
// every change of the line's settings before it is made and at every discard of the input.
struct SerialHooks
{
    std::function<int(const char *path, int flags)> open;
    std::function<void(const QString &path)> breakSent;
    std::function<void(const QString &path, int bytes)> writing;
    std::function<void(const QString &path, int bytes)> written;
    std::function<void(const QString &path)> drained;
    std::function<void(const QString &path)> reading;
    std::function<void(const QString &path, int bytes)> readDone;
    std::function<void(const QString &path)> reconfiguring;
    std::function<void(const QString &path)> discarded;
};
void setSerialHooks(SerialHooks hooks);

} // namespace onewire
