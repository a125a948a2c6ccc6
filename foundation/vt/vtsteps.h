#pragma once

#include <cstdint>

// Natural step sizes of the value types, in raw units, for chart axes. Each table is its count
// followed by that many steps in ascending order: table[0] = count, table[1..count] = steps.
extern const uint32_t vtDecSteps[1 + 27];      // 1-2-5 series, 1 .. 500000000
extern const uint32_t vtDateTimeSteps[1 + 29]; // seconds, 1 s .. 1000 days
extern const uint32_t vtHexSteps[1 + 32];      // 2^0 .. 2^31
extern const uint32_t vtUnitSteps[1 + 1];      // 1

// Number of steps of a table (0 for null) and step i (0-based, i < count).
inline uint32_t vtStepCount(const uint32_t *table) { return table ? table[0] : 0; }
inline uint32_t vtStep(const uint32_t *table, uint32_t i) { return table[1 + i]; }
