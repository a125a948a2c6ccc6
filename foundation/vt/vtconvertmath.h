#pragma once

#include <cstdint>

// Integer maps of the converting value types; every product in 64 bits, quotients rounded half
// away from zero (signed) or half up (unsigned), a zero divisor answers 0.
namespace vtmath {

inline int64_t roundDiv(int64_t num, int64_t den)
{
    if (den == 0)
        return 0;
    const int64_t half = den / 2;
    const bool nonNegative = (num < 0) == (den < 0) || num == 0;
    return (nonNegative ? num + half : num - half) / den;
}

inline uint64_t roundDivUnsigned(uint64_t num, uint64_t den)
{
    return den == 0 ? 0 : (num + den / 2) / den;
}

// raw * mul / div, the low 32 bits.
inline uint32_t ratio(uint32_t v, int32_t mul, int32_t div, bool isSigned)
{
    if (isSigned)
        return uint32_t(roundDiv(int64_t(int32_t(v)) * mul, div));
    return uint32_t(roundDivUnsigned(uint64_t(v) * uint64_t(int64_t(mul)), uint64_t(int64_t(div))));
}

// The line through (a0, b0) and (a1, b1) at v, the low 32 bits; differences in 32 bits.
inline uint32_t line(uint32_t v, int32_t a0, int32_t b0, int32_t a1, int32_t b1, bool isSigned)
{
    const uint32_t d = v - uint32_t(a0);
    const uint32_t db = uint32_t(b1) - uint32_t(b0);
    const uint32_t da = uint32_t(a1) - uint32_t(a0);
    if (isSigned)
        return uint32_t(int64_t(b0) + roundDiv(int64_t(int32_t(db)) * int32_t(d), int32_t(da)));
    return uint32_t(uint64_t(uint32_t(b0)) + roundDivUnsigned(uint64_t(d) * db, da));
}

} // namespace vtmath
