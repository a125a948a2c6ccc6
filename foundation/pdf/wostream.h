#pragma once

#include <cstdint>

// A write-only byte sink.
class WOStream
{
public:
    virtual ~WOStream() = default;
    // Takes length bytes and returns the count taken; a sink that cannot take them all
    // returns less.
    virtual std::uint32_t write(const char *data, std::uint32_t length) = 0;
    // A count of bytes whose meaning each stream defines.
    virtual std::uint32_t size() const = 0;
};
