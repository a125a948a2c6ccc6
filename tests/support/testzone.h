#pragma once

#include "tests/support/testtime.h"
#include "tests/support/zonecheck.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// The time zone the tests' wall times are worked out for: Europe/Berlin, whole hours from UTC
// (UTC+1, UTC+2 in summer time, from the last Sunday of March, 01:00 UTC, to the last Sunday of
// October, 01:00 UTC). A test whose checks need it includes this header in its own source:
// the process is then in that zone from before main, before Qt or anything else reads the
// zone, however the binary is started (by CTest, by hand, in a debugger), and the programs it
// starts inherit it. TimeZoneScope moves a scope to another zone and back to this one.
namespace testzone {

constexpr char kName[] = "Europe/Berlin";

inline bool enter()
{
    setenv("TZ", kName, 1);
    tzset();
    // A zone the tz database lacks is UTC to the C library, without a word: the test would
    // then pass or fail for the wrong reason. It stops before its first check instead.
    if (zonecheck::offsetAt(utcMs(2026, 1, 15, 12, 0)) != 3600
        || zonecheck::offsetAt(utcMs(2026, 7, 15, 12, 0)) != 7200) {
        std::fprintf(stderr,
                     "The tests' zone %s is not UTC+1 in winter and UTC+2 in summer here "
                     "(is the tz database installed?): the test cannot run.\n",
                     kName);
        std::exit(EXIT_FAILURE);
    }
    return true;
}

// Initialized with the test's own source, before main.
[[maybe_unused]] static const bool entered = enter();

} // namespace testzone
