#pragma once

// The 1-Wire layer's own block call beside the driver calls of tmex.h: a run of byte
// exchanges handed to the adapter in one go, so an adapter that carries blocks (the DS2490's
// block transfers, the DS2480B's streamed data bytes) does not pay a round trip per byte.

#include <cstdint>

namespace onewire {

// Sends bytes[0..count) as TMTouchByte would send them one by one and replaces each with the
// byte read back (send 0xFF to read). count (>= 0): done; < 0: the link failed (the bytes
// are then undefined) or the session is not valid. A strong pull-up armed through
// TMOneWireLevel follows the first byte, as it would follow the next TMTouchByte.
int16_t touchBlock(int32_t session, uint8_t *bytes, int16_t count);
// The same for bytes whose answers the caller does not need.
int16_t writeBlock(int32_t session, const uint8_t *bytes, int16_t count);

} // namespace onewire
