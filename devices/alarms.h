#pragma once

// Raw low and high alarm threshold codes of one channel.
struct Alarms
{
    int low = 0;
    int high = 100;

    bool operator==(const Alarms &other) const { return low == other.low && high == other.high; }
    bool operator!=(const Alarms &other) const { return !(*this == other); }
};
