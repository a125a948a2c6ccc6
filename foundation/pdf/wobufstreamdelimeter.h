#pragma once

#include "foundation/pdf/wobufstream.h"

// A buffered stream that also flushes at the first delimiter byte once the buffer holds at
// least `threshold` bytes, and at the moment the buffer becomes full.
class WOBufStreamDelimeter : public WOBufStream
{
public:
    WOBufStreamDelimeter(char *buffer, std::uint32_t capacity, FlushCallback callback, void *context,
                         unsigned char delimiter, std::uint32_t threshold);

    std::uint32_t write(const char *data, std::uint32_t length) override;

    unsigned char delimiter;
    std::uint32_t threshold;
};
