#include "foundation/pdf/wobufstreamdelimeter.h"

WOBufStreamDelimeter::WOBufStreamDelimeter(char *buffer, std::uint32_t capacity, FlushCallback callback,
                                           void *context, unsigned char delimiter, std::uint32_t threshold)
    : WOBufStream(buffer, capacity, callback, context), delimiter(delimiter), threshold(threshold)
{
}

std::uint32_t WOBufStreamDelimeter::write(const char *data, std::uint32_t length)
{
    for (std::uint32_t i = 0; i < length; ++i) {
        if (position >= capacity) {
            // Only a callback that kept bytes back can leave the buffer full here.
            flush();
            if (position >= capacity) {
                overflowed = true;
                continue;
            }
        }
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        buffer[position++] = static_cast<char>(byte);
        if (position >= capacity)
            flush();
        else if (position >= threshold && byte == delimiter)
            flush();
    }
    return length;
}
