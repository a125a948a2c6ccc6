#pragma once

#include "devices/tabletdevice.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

// The wire helpers every logger driver builds its protocol from, on top of the bus members
// of TabletDevice (select, reselect, touchByte, writeByte, setStrongPullup, delayMs): the
// bounded retry with its waits on the program's clock, command bytes run through the 1-Wire
// CRC-16, memory read page by page with the CRC the logger sends at every page end, the
// page step of an incremental reader, the scratchpad write with its read-back, the check
// of the target memory after a copy, and the ROM code as text.
//
// Every function answers false on the first failed primitive; retrying is the business of
// retry() and of the functions that say they retry.
namespace access {

constexpr int kTries = 8;          // attempts of a bus step that can fail
constexpr int kRetryWaitMs = 100;  // wait after every failed attempt, the last included
constexpr int kPageSize = 32;      // memory page of every logger family

// What one attempt of a retried step found.
enum class Outcome {
    Done,   // success: no further attempt
    Again,  // failed: wait, then try again while attempts are left
    GiveUp, // failed so that a further attempt could do harm: end at once, without a wait
};

inline Outcome outcomeOf(bool ok) { return ok ? Outcome::Done : Outcome::Again; }
inline Outcome outcomeOf(Outcome outcome) { return outcome; }

// Runs attempt (answering bool or Outcome) up to `tries` times, until it succeeds; waits
// `waitMs` on the program's clock after every failed attempt, the last included. True when
// an attempt succeeded.
template <typename Attempt>
bool retry(Attempt &&attempt, int tries = kTries, int waitMs = kRetryWaitMs)
{
    for (int i = 0; i < tries; ++i) {
        switch (outcomeOf(attempt())) {
        case Outcome::Done:
            return true;
        case Outcome::GiveUp:
            return false;
        case Outcome::Again:
            break;
        }
        TabletDevice::delayMs(waitMs);
    }
    return false;
}

// The two target-address bytes of a memory command: TA1 (low) and TA2 (high).
inline uchar ta1(int address) { return static_cast<uchar>(address & 0xFF); }
inline uchar ta2(int address) { return static_cast<uchar>((address >> 8) & 0xFF); }

// Exchanges the bytes as one run through the 1-Wire layer's block call (an adapter carries
// it in one go): each byte goes out as touchByte would send it and is replaced by the byte
// read back. False when the exchange failed (the bytes are then undefined).
bool touchBlock(TabletDevice &device, uchar *bytes, int count);

// Sends the bytes as one run; with a crc, each byte sent is also run through it.
bool send(TabletDevice &device, const ByteVector &bytes, uint16_t *crc = nullptr);

// Reads the two CRC bytes that follow what crc covers (the logger sends the complement of
// its CRC-16, low byte first) and checks them: true when they match.
bool checkCrc(TabletDevice &device, uint16_t crc);

// Reads `count` bytes of a memory read that the caller has opened at `address`, appending
// them to *out as they arrive. `crc` is the CRC over what the logger's first page CRC covers
// before the data (the command and address bytes; 0 when it covers the data only). After
// the last byte of every page (address % 32 == 31) the page's CRC bytes are read and
// checked, and the next page's CRC covers its own data only. A count that ends inside a
// page ends without that page's CRC. On a failure *out keeps what had arrived.
//
// A logger that must be powered before each page answers one slot byte after the power and
// before the page's data: `powerPage`, when given, runs before the first byte and after
// every checked page end and leaves the strong pull-up on (strongPullupHold); the slot after
// it goes out at the head of the next page's block, its first byte ending the pull-up, and
// after the last page it goes out alone. `powered` says the caller has powered the logger
// already, so the first page begins with its slot.
bool readPages(TabletDevice &device, int address, int count, uint16_t crc, ByteVector *out,
               const std::function<bool()> &powerPage = nullptr, bool powered = false);

// One page step of an incremental reader whose image size is the address of the next page.
// With a read open (`open`), nextPage() appends the next page; otherwise openAt(address)
// opens a read at the image's end (reading a first page or not) and, when it succeeds,
// `open` becomes true. A failed attempt closes the read, cuts the image back to its size
// before the step and waits; up to kTries attempts. False when all failed.
bool readerPageStep(ByteVector &image, bool &open, const std::function<bool(int address)> &openAt,
                    const std::function<bool()> &nextPage);

// Opens a memory read at an address: sends the command and address bytes, run through *crc,
// and whatever else the logger takes before the data.
using ReadOpen = std::function<bool(int address, uint16_t *crc)>;

// The page step of readerPageStep for a logger that answers a memory read page after page,
// each with its CRC: openAt opens a read with `openRead` and reads the first page with
// readPages, nextPage reads the next page of the open read.
bool memoryPageStep(TabletDevice &device, ByteVector &image, bool &open, const ReadOpen &openRead);

// Powers the logger through the strong pull-up for ms milliseconds: arm it for the next
// byte, send 0xFF, wait, back to the normal level.
bool strongPullupWait(TabletDevice &device, int ms);
// The same without the return to the normal level: the next reset, bit or byte ends the
// pull-up before its first slot, at the moment the return would.
bool strongPullupHold(TabletDevice &device, int ms);

// Write scratchpad (0x0F, TA1, TA2, the data) and read scratchpad (0xAA): the echoed
// address and every data byte must equal what was written. *es gets the ending-offset and
// status byte that the copy command sends back. Each command after its own reselect. The
// data stay inside one page of 32 bytes; an address outside 0..0xFFFF answers false.
bool loadScratchpad(TabletDevice &device, int address, const ByteVector &data, uchar *es);

// Overwrites the scratchpad (0x0F, 0x00, 0x00, then the bytes 0x00 to 0x1F) without a copy,
// so that it no longer holds what a password write left in it.
bool wipeScratchpad(TabletDevice &device);

// Reads memory: (address, count, out) -> success, as a driver's retried read does it.
using MemoryRead = std::function<bool(int address, int count, ByteVector *out)>;
// Judges a write against memory: (address, bytes written, bytes memory holds at the same
// addresses) -> whether the write took. Bytes that the logger changes on its own are the
// family's business.
using MemoryJudge = std::function<bool(int address, const ByteVector &written,
                                       const ByteVector &stored)>;

// Reads the whole pages under a write back with `read` and judges them (by default: memory
// holds exactly the bytes written). Done when the write took, Again when it did not,
// GiveUp when memory could not be read (then nothing is known about the copy).
Outcome checkMemory(int address, const ByteVector &data, const MemoryRead &read,
                    const MemoryJudge &judge = nullptr);

// A write through the scratchpad, up to kTries attempts with the usual waits. `write` is one
// attempt (load the scratchpad, copy). With `confirm` (typically checkMemory) an attempt
// counts only when confirm answers Done; Again writes again, GiveUp ends the write with
// false at once.
bool writeConfirmed(const std::function<bool()> &write,
                    const std::function<Outcome()> &confirm = nullptr);

// The ROM code as upper-case hexadecimal digits, two per entry (its low byte).
enum class RomOrder { FamilyFirst, CrcFirst };
QString romText(const QVector<short> &rom, RomOrder order);

} // namespace access
