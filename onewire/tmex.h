#pragma once

// The 1-Wire driver calls the device layer uses, with the platform driver's names, argument
// types and answers. Handles are 32-bit signed, results 16-bit signed. `state` is the
// caller's session state buffer (kStateBufferSize bytes); `rom` points to eight 16-bit
// entries, one ROM byte each, family code first.
//
// Which adapter a session opens is configured outside the program: see onewire/port.h.

#include <cstdint>

namespace onewire {
constexpr int kStateBufferSize = 15360;
// The ROMs one search (TMFirst and the TMNext after it) hands out at most: far more than any
// real bus carries, so that a search that goes on and on still ends the scan.
constexpr int kScanRomsAtMost = 300;
} // namespace onewire

// > 0: both filled (port number and type of the configured default port).
int16_t TMReadDefaultPort(int16_t *portNum, int16_t *portType);
// > 0: handle of an open session.
int32_t TMExtendedStartSession(int16_t portNum, int16_t portType, void *reserved);
// 1 or 2: adapter ready.
int16_t TMSetup(int32_t session);
int16_t TMAutoOverDrive(int32_t session, void *state, int16_t mode);
// The ROM search. > 0: a device was found and is the current one; 0: no (more) devices (or,
// at TMFirst, no presence or nobody answering the search); < 0: the search failed (nobody
// answered or no presence while devices were still to be found, the link failed, or the
// search brought more ROMs in a row that no device has than a real bus gives, as a line held
// low does: Session::kRomsNoDeviceHasInARowAtMost).
int16_t TMFirst(int32_t session, void *state);
int16_t TMNext(int32_t session, void *state);
// rom[0] == 0: fill rom with the current ROM; else make rom the current device. > 0 = done.
int16_t TMRom(int32_t session, void *state, int16_t *rom);
// > 0: the session is still valid.
int16_t TMValidSession(int32_t session);
// Reset and Match ROM of the current device; > 0: a presence pulse answered the reset,
// 0: none (or no current device), < 0: the link failed.
int16_t TMStrongAccess(int32_t session, void *state);
// 1: reset done and a presence pulse seen; 0: no presence; < 0: the link failed.
int16_t TMTouchReset(int32_t session);
// Reset and Match ROM of the current device again, as TMStrongAccess; > 0: addressed.
int16_t TMAccess(int32_t session, void *state);
// < 0 failure; else the byte read back (send 0xFF to read).
int16_t TMTouchByte(int32_t session, int16_t byte);
// operation 0 sets, 1 reads the level; levelMode 1 strong pull-up, 0 normal; primed 2: the
// strong pull-up takes effect after the next byte, 0: at once. >= 0: the level set; < 0 failure.
// A strong pull-up still on when a reset, bit or byte follows ends before its first slot.
int16_t TMOneWireLevel(int32_t session, int16_t operation, int16_t levelMode, int16_t primed);
// Releases the handle (1); a stale handle or a second call is harmless (0).
int16_t TMEndSession(int32_t session);

namespace onewire {

// The 1-Wire layer's own block calls beside the driver calls above: a run of byte exchanges
// handed to the adapter in one go, so an adapter that carries blocks (the DS2490's block
// transfers, the DS2480B's streamed data bytes) does not pay a round trip per byte.
//
// touchBlock sends bytes[0..count) as TMTouchByte would send them one by one and replaces
// each with the byte read back (send 0xFF to read). count (>= 0): done; < 0: the link failed
// (the bytes are then undefined) or the session is not valid. A strong pull-up armed through
// TMOneWireLevel follows the first byte, as it would follow the next TMTouchByte.
int16_t touchBlock(int32_t session, uint8_t *bytes, int16_t count);
// The same for bytes whose answers the caller does not need.
int16_t writeBlock(int32_t session, const uint8_t *bytes, int16_t count);

// The 1-Wire verify of one device: a reset, Search ROM and a search pass along `rom` (eight
// entries, as TMRom fills them), the branch of every bit forced to the ROM's, so that only
// a device with that ROM answers every bit. > 0: it is on the line; 0: it is not (no
// presence, or a bit nobody answered with the ROM's bit, as the line gives it slot by slot:
// an adapter's own search, whose miss this judges, is trusted only where it finds the ROM);
// < 0: the link failed (or the session is not valid), or the line was held low in every
// pass that asked, which tells nothing about the device.
// A search that misread a branch (the bit and its complement both 0, one of them read as 1)
// hides every device behind it and still ends with sound ROMs; so does one during which
// devices left: a device that search did not find is judged by this before it is taken as
// gone, and one found on the line counts against the adapter's own search (a bridge that
// keeps missing a branch ends in the slot-by-slot search). The search (TMFirst, TMNext) and
// the current device (TMRom) stay as they were.
int16_t verifyRom(int32_t session, void *state, const int16_t *rom);

} // namespace onewire
