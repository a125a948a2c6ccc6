#pragma once

#include <cstdint>
#include <cstring>

// Decimal text written straight into a caller's buffer: the writer prints hundreds of
// thousands of numbers per report, and a formatted print costs more than the rest of the
// drawing.
namespace DynamicPdf {

// The digits of v without leading zeros at out (at most 20 bytes); returns the end.
inline char *appendDigits(char *out, std::uint64_t v)
{
    char reversed[20];
    int n = 0;
    do {
        reversed[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *out++ = reversed[--n];
    return out;
}

// v with a '-' when negative (at most 20 bytes); returns the end.
inline char *appendSigned(char *out, std::int64_t v)
{
    if (v < 0) {
        *out++ = '-';
        // In unsigned arithmetic, so that the most negative value has its magnitude.
        return appendDigits(out, std::uint64_t(0) - std::uint64_t(v));
    }
    return appendDigits(out, std::uint64_t(v));
}

// v as exactly width digits with leading zeros, the lowest kept when it has more.
inline char *appendPadded(char *out, std::uint64_t v, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + v % 10);
        v /= 10;
    }
    return out + width;
}

// The bytes of a text literal; returns the end.
template <std::size_t N>
inline char *appendText(char *out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + (N - 1);
}

} // namespace DynamicPdf
