// DS1921 wire protocol: read memory with CRC, scratchpad write/read/copy, clear memory and
// the incremental reader.

#include "devices/ds1921/tabletdevice_ds1921.h"

#include "foundation/core/clock.h"
#include "foundation/core/crc.h"

namespace {

constexpr int kTries = 8;
constexpr int kRetryWaitMs = 100;
constexpr int kClearWaitMs = 10;

constexpr uchar kReadMemory = 0xA5;
constexpr uchar kWriteScratchpad = 0x0F;
constexpr uchar kReadScratchpad = 0xAA;
constexpr uchar kCopyScratchpad = 0x55;
constexpr uchar kClearMemory = 0x3C;

constexpr int kControlAddress = 0x20E;
constexpr int kStatusAddress = 0x214;
constexpr uchar kStatusMemoryCleared = 0x40;

// The incremental reader's plan: the general memory with the comment, the registers and
// both alarm logs (0x000-0x27F), the histogram (0x800-0x87F), then the data log.
constexpr int kFrontEnd = 0x280;
constexpr int kHistogramEnd = 0x880;

} // namespace

// ---------------------------------------------------------------------------------------
// Register flags

namespace {

// One flag of a register: its bit and whether the chip stores it inverted.
template <typename Reg>
struct RegisterBit
{
    bool Reg::*flag;
    int bit;
    bool inverted;
};

using ControlBit = RegisterBit<TabletDevice_DS1921::ControlReg>;
using StatusBit = RegisterBit<TabletDevice_DS1921::StatusReg>;

const ControlBit kControlBits[] = {
    {&TabletDevice_DS1921::ControlReg::oscillatorOn, 7, true},
    {&TabletDevice_DS1921::ControlReg::memoryClearEnable, 6, false},
    {&TabletDevice_DS1921::ControlReg::missionDisable, 4, false},
    {&TabletDevice_DS1921::ControlReg::rollover, 3, false},
    {&TabletDevice_DS1921::ControlReg::bit2, 2, false},
    {&TabletDevice_DS1921::ControlReg::bit1, 1, false},
    {&TabletDevice_DS1921::ControlReg::bit0, 0, false},
};

const StatusBit kStatusBits[] = {
    {&TabletDevice_DS1921::StatusReg::notBit7, 7, true},
    {&TabletDevice_DS1921::StatusReg::memoryCleared, 6, false},
    {&TabletDevice_DS1921::StatusReg::missionInProgress, 5, false},
    {&TabletDevice_DS1921::StatusReg::bit4, 4, false},
    {&TabletDevice_DS1921::StatusReg::lowAlarm, 2, false},
    {&TabletDevice_DS1921::StatusReg::highAlarm, 1, false},
    {&TabletDevice_DS1921::StatusReg::bit0, 0, false},
};

template <typename Reg, size_t N>
void flagsFromByte(Reg &reg, const RegisterBit<Reg> (&bits)[N], uchar b)
{
    for (const RegisterBit<Reg> &r : bits)
        reg.*r.flag = testBit(b, static_cast<uchar>(r.bit)) != r.inverted;
}

template <typename Reg, size_t N>
uchar flagsToByte(const Reg &reg, const RegisterBit<Reg> (&bits)[N])
{
    quint32 b = 0;
    for (const RegisterBit<Reg> &r : bits)
        b = setBit(b, reg.*r.flag != r.inverted, r.bit);
    return static_cast<uchar>(b & 0xFF);
}

} // namespace

void TabletDevice_DS1921::ControlReg::fromByte(uchar b)
{
    flagsFromByte(*this, kControlBits, b);
}

uchar TabletDevice_DS1921::ControlReg::toByte() const
{
    return flagsToByte(*this, kControlBits);
}

void TabletDevice_DS1921::StatusReg::fromByte(uchar b)
{
    flagsFromByte(*this, kStatusBits, b);
}

uchar TabletDevice_DS1921::StatusReg::toByte() const
{
    return flagsToByte(*this, kStatusBits);
}

// ---------------------------------------------------------------------------------------
// Read memory

bool TabletDevice_DS1921::readMemory(int address, int count, ByteVector *out)
{
    if (out)
        out->clear();
    if (count < 1)
        return true;
    if (!out || address < 0 || address > 0xFFFF)
        return false;
    if (!reselect())
        return false;
    const uchar ta1 = static_cast<uchar>(address & 0xFF);
    const uchar ta2 = static_cast<uchar>((address >> 8) & 0xFF);
    if (!writeByte(kReadMemory) || !writeByte(ta1) || !writeByte(ta2))
        return false;
    uint16_t crc = crc::crc16ArcByte(0, kReadMemory);
    crc = crc::crc16ArcByte(crc, ta1);
    crc = crc::crc16ArcByte(crc, ta2);
    out->reserve(count);
    for (int i = 0; i < count; ++i) {
        uchar b = 0;
        if (!touchByte(0xFF, &b))
            return false;
        out->append(b);
        crc = crc::crc16ArcByte(crc, b);
        if ((address + i) % kPageSize == kPageSize - 1) {
            uchar lo = 0;
            uchar hi = 0;
            if (!touchByte(0xFF, &lo) || !touchByte(0xFF, &hi))
                return false;
            crc = crc::crc16ArcByte(crc, static_cast<uint8_t>(~lo));
            crc = crc::crc16ArcByte(crc, static_cast<uint8_t>(~hi));
            if (crc != 0)
                return false;
        }
    }
    return true;
}

bool TabletDevice_DS1921::readMemoryRetry(int address, int count, ByteVector *out)
{
    bool ok = false;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        ok = readMemory(address, count, out);
        if (ok)
            break;
        delayMs(kRetryWaitMs);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------
// Write memory

bool TabletDevice_DS1921::writeMemory(int address, const ByteVector &data)
{
    if (address < 0 || address > 0xFFFF)
        return false;
    const uchar ta1 = static_cast<uchar>(address & 0xFF);
    const uchar ta2 = static_cast<uchar>((address >> 8) & 0xFF);

    if (!reselect() || !writeByte(kWriteScratchpad) || !writeByte(ta1) || !writeByte(ta2))
        return false;
    for (uchar b : data) {
        if (!writeByte(b))
            return false;
    }

    if (!reselect() || !writeByte(kReadScratchpad))
        return false;
    uchar echo1 = 0;
    uchar echo2 = 0;
    uchar es = 0;
    if (!touchByte(0xFF, &echo1) || !touchByte(0xFF, &echo2) || !touchByte(0xFF, &es))
        return false;
    if (echo1 != ta1 || echo2 != ta2)
        return false;
    for (uchar expected : data) {
        uchar b = 0;
        if (!touchByte(0xFF, &b) || b != expected)
            return false;
    }

    if (!reselect())
        return false;
    return writeByte(kCopyScratchpad) && writeByte(ta1) && writeByte(ta2) && writeByte(es);
}

// The copy command gives no sign of whether it took (the chip refuses it silently while a
// conversion runs, for instance), so the written page is read back. Bytes that the logger
// changes on its own are left out of the comparison: the running clock is compared as a
// time, the memory-clear enable drops at the next command, and the status bits can only
// be cleared (bits written 0 must read 0; the others are read-only).
TabletDevice_DS1921::Confirmation TabletDevice_DS1921::confirmMemory(int address,
                                                                    const ByteVector &data)
{
    if (data.isEmpty())
        return Confirmation::Confirmed;
    const int pageStart = address - address % kPageSize;
    const int end = address + data.size();
    const int count = ((end - pageStart + kPageSize - 1) / kPageSize) * kPageSize;
    ByteVector page;
    if (!readMemoryRetry(pageStart, count, &page) || page.size() != count)
        return Confirmation::ReadFailed;
    auto readBack = [&](int a) { return page.at(a - pageStart); };

    const int clockFirst = kRegisterPage;
    const int clockLast = kRegisterPage + 6;
    bool clockChecked = false;
    for (int i = 0; i < data.size(); ++i) {
        const int a = address + i;
        const uchar written = data.at(i);
        const uchar got = readBack(a);
        if (a >= clockFirst && a <= clockLast) {
            if (clockChecked)
                continue;
            clockChecked = true;
            if (address != clockFirst || data.size() < 7)
                continue; // only whole clock writes are judged
            const QDateTime sent = decodeClock(data.at(0), data.at(1), data.at(2), data.at(4),
                                               data.at(5), data.at(6));
            const QDateTime now = decodeClock(readBack(0x200), readBack(0x201), readBack(0x202),
                                              readBack(0x204), readBack(0x205), readBack(0x206));
            if (!sent.isValid() || !now.isValid())
                return Confirmation::Mismatch;
            const qint64 ran = sent.secsTo(now);
            if (ran < 0 || ran > 2)
                return Confirmation::Mismatch;
            continue;
        }
        uchar mask = 0xFF;
        uchar expected = written;
        if (a == kControlAddress) {
            mask = 0xBF;
        } else if (a == kStatusAddress) {
            mask = static_cast<uchar>(~written & 0x27);
            expected = 0;
        } else if ((a >= 0x20F && a <= 0x211) || (a >= 0x215 && a <= 0x21F)) {
            mask = 0; // read-only registers
        }
        if ((got & mask) != (expected & mask))
            return Confirmation::Mismatch;
    }
    return Confirmation::Confirmed;
}

bool TabletDevice_DS1921::writeMemoryRetry(int address, const ByteVector &data, bool confirm)
{
    if (data.isEmpty())
        return true;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (writeMemory(address, data)) {
            if (!confirm)
                return true;
            switch (confirmMemory(address, data)) {
            case Confirmation::Confirmed:
                return true;
            case Confirmation::ReadFailed:
                // Nothing known about the copy: writing again could restart or end a mission.
                return false;
            case Confirmation::Mismatch:
                break;
            }
        }
        delayMs(kRetryWaitMs);
    }
    return false;
}

bool TabletDevice_DS1921::clearMemory()
{
    control.memoryClearEnable = true;
    // The clear command must follow the control write directly (the logger drops the enable
    // at the next command), so the control write is not read back; the clear is confirmed
    // by the memory-cleared flag instead.
    if (!writeMemoryRetry(kControlAddress, ByteVector{control.toByte()}, false))
        return false;
    if (!reselect() || !writeByte(kClearMemory))
        return false;
    delayMs(kClearWaitMs);
    ByteVector page;
    if (!readMemoryRetry(kRegisterPage, kPageSize, &page) || page.size() != kPageSize)
        return false;
    if (!(page.at(kStatusAddress - kRegisterPage) & kStatusMemoryCleared))
        return false;
    status.memoryCleared = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// Incremental reader

bool TabletDevice_DS1921::readPage(bool first, int address)
{
    uint16_t crc = 0;
    if (first) {
        const uchar ta1 = static_cast<uchar>(address & 0xFF);
        const uchar ta2 = static_cast<uchar>((address >> 8) & 0xFF);
        if (!select() || !writeByte(kReadMemory) || !writeByte(ta1) || !writeByte(ta2))
            return false;
        crc = crc::crc16ArcByte(crc, kReadMemory);
        crc = crc::crc16ArcByte(crc, ta1);
        crc = crc::crc16ArcByte(crc, ta2);
    }
    for (int i = 0; i < kPageSize; ++i) {
        uchar b = 0;
        if (!touchByte(0xFF, &b))
            return false;
        image.append(b);
        crc = crc::crc16ArcByte(crc, b);
    }
    uchar lo = 0;
    uchar hi = 0;
    if (!touchByte(0xFF, &lo) || !touchByte(0xFF, &hi))
        return false;
    crc = crc::crc16ArcByte(crc, static_cast<uint8_t>(~lo));
    crc = crc::crc16ArcByte(crc, static_cast<uint8_t>(~hi));
    return crc == 0;
}

bool TabletDevice_DS1921::readFirstPage(int address)
{
    return readPage(true, address);
}

bool TabletDevice_DS1921::readNextPage()
{
    return readPage(false, 0);
}

bool TabletDevice_DS1921::readNext(bool *complete, int *percent)
{
    bool done = false;
    const bool ok = [&]() {
        int size = image.size();
        done = size > kImageSize - 1;
        if (size <= kRegisterPage)
            readStamp = vl::Clock::instance().localNow();
        if (done) {
            image.resize(kImageSize);
            readOpen = false;
            return true;
        }

        // Reads continue page after page inside each region; a jump to the next region
        // starts a new read command there.
        if (size % kPageSize != 0) {
            size -= size % kPageSize;
            image.resize(size);
            readOpen = false;
        }
        if (size >= kFrontEnd && size < kHistogramAddress) {
            image.resize(kHistogramAddress);
            size = kHistogramAddress;
            readOpen = false;
        } else if (size >= kHistogramEnd && size < kLogAddress) {
            image.resize(kLogAddress);
            size = kLogAddress;
            readOpen = false;
        } else if (size >= kLogAddress) {
            const int counter = makeWord24(image.at(0x21A), image.at(0x21B), image.at(0x21C));
            const int n = qMin(counter, kLogSize);
            if (size > kLogAddress - 1 + n) {
                image.resize(kImageSize);
                readOpen = false;
                percent = nullptr; // this step reports no progress of its own
                return true;
            }
        }

        for (int attempt = 0; attempt < kTries; ++attempt) {
            if (readOpen) {
                if (readNextPage())
                    return true;
                readOpen = false;
            } else if (readFirstPage(size)) {
                readOpen = true;
                return true;
            }
            image.resize(size);
            delayMs(kRetryWaitMs);
        }
        readOpen = false;
        percent = nullptr;
        return false;
    }();

    if (complete)
        *complete = done;
    if (percent)
        *percent = static_cast<int>(qint64(image.size()) * 100 / kImageSize);
    return ok;
}

bool TabletDevice_DS1921::isReadComplete() const
{
    return image.size() > kImageSize - 1;
}

const QVector<uchar> &TabletDevice_DS1921::rawData() const
{
    return image;
}
