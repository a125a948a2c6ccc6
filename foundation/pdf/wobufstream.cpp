/*
 * Collects written bytes in a fixed buffer and calls the flush callback only when more bytes
 * arrive while it is full, so an exactly filled buffer waits for the next write.
 */
#include "foundation/pdf/wobufstream.h"

#include <cstring>

WOBufStream::WOBufStream(char *buffer, std::uint32_t capacity, FlushCallback callback, void *context)
    : buffer(buffer), capacity(capacity), flushCallback(callback), flushContext(context)
{
}

std::uint32_t WOBufStream::write(const char *data, std::uint32_t length)
{
    std::uint32_t remaining = length;
    while (remaining > 0) {
        if (position >= capacity) {
            flush();
            // Without a callback, or with one that frees nothing, the loop must stop here or it
            // would never end.
            if (position >= capacity) {
                overflowed = true;
                break;
            }
        }
        const std::uint32_t room = capacity - position;
        const std::uint32_t n = remaining < room ? remaining : room;
        std::memcpy(buffer + position, data, n);
        position += n;
        data += n;
        remaining -= n;
    }
    return length;
}

std::uint32_t WOBufStream::size() const
{
    return position;
}

void WOBufStream::flush()
{
    if (flushCallback)
        flushCallback(this, flushContext);
}
