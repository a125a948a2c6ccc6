#pragma once

#include "foundation/pdf/wostream.h"

// A stream over a fixed buffer that its creator supplies and frees; a full buffer is emptied
// through the flush callback, which takes the bytes held at the start of the buffer and lowers
// `position` accordingly.
class WOBufStream : public WOStream
{
public:
    using FlushCallback = void (*)(WOBufStream *stream, void *context);

    WOBufStream(char *buffer, std::uint32_t capacity, FlushCallback callback, void *context);

    std::uint32_t write(const char *data, std::uint32_t length) override;
    // The bytes currently buffered, not the total written.
    std::uint32_t size() const override;

    char *buffer;
    std::uint32_t position = 0;
    std::uint32_t capacity;
    FlushCallback flushCallback;
    void *flushContext;
    // Set when bytes had to be dropped because a flush left the buffer full.
    bool overflowed = false;

protected:
    void flush();
};
