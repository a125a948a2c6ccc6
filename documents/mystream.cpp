#include "documents/mystream.h"

#include "documents/checkedsavefile.h"

#include <algorithm>
#include <cstring>

MyStream::MyStream() = default;

MyStream::~MyStream()
{
    // A stream nobody closed belongs to a save that broke off: its bytes must not replace
    // the target.
    discard();
}

bool MyStream::open(const QString &path)
{
    close();
    file = std::make_unique<CheckedSaveFile>(path);
    used = 0;
    flushed = 0;
    if (!file->open()) {
        file.reset();
        ok = false;
        return false;
    }
    ok = true;
    return true;
}

std::uint32_t MyStream::write(const char *data, std::uint32_t length)
{
    if (length == 0)
        return 0;
    std::uint32_t done = 0;
    while (done < length) {
        // A buffer that filled up exactly waits for the next byte before it is written.
        if (used >= bufferSize) {
            flush();
            used = 0;
        }
        const std::uint32_t n = std::min(length - done, bufferSize - used);
        std::memcpy(buffer + used, data + done, n);
        used += n;
        done += n;
    }
    return length;
}

std::uint32_t MyStream::writeAgain(const char *data, std::uint32_t length)
{
    return write(data, length);
}

std::uint32_t MyStream::size() const
{
    return used + flushed;
}

void MyStream::flush()
{
    if (!file || !ok)
        return;
    if (file->write(buffer, used))
        flushed += used;
    else
        ok = false;
}

bool MyStream::close()
{
    if (file) {
        flush();
        // The commit removes the temporary file when a write failed, and says so.
        if (!file->commit())
            ok = false;
        file.reset();
    }
    return ok;
}

void MyStream::discard()
{
    if (file) {
        file.reset(); // an uncommitted save file is removed, the target untouched
        ok = false;
    }
}
