#include "foundation/pdf/wobufstreamdelimeter.h"

#include <cstring>

WOBufStreamDelimeter::WOBufStreamDelimeter(char *buffer, std::uint32_t capacity, FlushCallback callback,
                                           void *context, unsigned char delimiter, std::uint32_t threshold)
    : WOBufStream(buffer, capacity, callback, context), delimiter(delimiter), threshold(threshold)
{
}

std::uint32_t WOBufStreamDelimeter::write(const char *data, std::uint32_t length)
{
    std::uint32_t remaining = length;
    while (remaining > 0) {
        if (position >= capacity) {
            // Only a callback that kept bytes back can leave the buffer full here.
            flush();
            if (position >= capacity) {
                // The byte is dropped, as every later one while the buffer stays full.
                overflowed = true;
                ++data;
                --remaining;
                continue;
            }
        }
        // The run that fits, cut after the first delimiter that lands at or past the threshold.
        std::uint32_t n = remaining < capacity - position ? remaining : capacity - position;
        const std::uint32_t from = position + 1 >= threshold ? 0 : threshold - position - 1;
        bool atDelimiter = false;
        if (from < n) {
            const void *hit = std::memchr(data + from, delimiter, n - from);
            if (hit) {
                n = std::uint32_t(static_cast<const char *>(hit) - data) + 1;
                atDelimiter = true;
            }
        }
        std::memcpy(buffer + position, data, n);
        position += n;
        data += n;
        remaining -= n;
        if (position >= capacity || atDelimiter)
            flush();
    }
    return length;
}
