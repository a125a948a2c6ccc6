#pragma once

#include <cstdint>

namespace onewire {

// The primitives of a 1-Wire adapter that the driver calls are built on. The ROM search
// and the ROM selection run above it, so a real adapter is one more implementation.
class Link
{
public:
    enum class Level {
        Normal,
        StrongPullupNow,
        StrongPullupAfterByte // the line is driven hard high once the next byte is done
    };

    virtual ~Link() = default;

    // The adapter is there and ready.
    virtual bool setup() = 0;
    // A reset pulse: -1 the link failed, 0 no presence pulse, 1 presence.
    virtual int reset() = 0;
    // One time slot (1: read slot or write 1; 0: write 0): -1 failure, else the line (0/1).
    virtual int touchBit(int bit) = 0;
    // Eight slots, least significant bit first: -1 failure, else the byte on the line.
    virtual int touchByte(uint8_t byte) = 0;
    virtual bool setLevel(Level level) = 0;
    // The session that owned the link ends.
    virtual void close() {}
};

} // namespace onewire
