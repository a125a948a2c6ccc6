// DS1921 wire protocol: read memory with CRC, scratchpad write/read/copy, clear memory and
// the incremental reader.

#include "devices/ds1921/tabletdevice_ds1921.h"

#include "devices/accessprimitives.h"
#include "foundation/core/wallclock.h"

namespace {

constexpr int kClearWaitMs = 10;

constexpr uchar kReadMemory = 0xA5;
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

// Selects the logger (a full select, or a reselect inside an exchange) and sends the
// read-memory command with its address; *crc then covers the three bytes.
bool TabletDevice_DS1921::openRead(bool fullSelect, int address, uint16_t *crc)
{
    if (fullSelect ? !select() : !reselect())
        return false;
    return access::send(*this, ByteVector{kReadMemory, access::ta1(address), access::ta2(address)},
                        crc);
}

bool TabletDevice_DS1921::readMemory(int address, int count, ByteVector *out)
{
    if (out)
        out->clear();
    if (count < 1)
        return true;
    if (!out || address < 0 || address > 0xFFFF)
        return false;
    uint16_t crc = 0;
    return openRead(false, address, &crc) && access::readPages(*this, address, count, crc, out);
}

bool TabletDevice_DS1921::readMemoryRetry(int address, int count, ByteVector *out)
{
    return access::retry([&] { return readMemory(address, count, out); });
}

// ---------------------------------------------------------------------------------------
// Write memory

bool TabletDevice_DS1921::writeMemory(int address, const ByteVector &data)
{
    uchar es = 0;
    if (!access::loadScratchpad(*this, address, data, &es))
        return false;
    return reselect()
        && access::send(*this, ByteVector{kCopyScratchpad, access::ta1(address), access::ta2(address), es});
}

// The copy command gives no sign of whether it took (the chip refuses it silently while a
// conversion runs, for instance), so the written page is read back. Bytes that the logger
// changes on its own are left out of the comparison: the running clock is compared as a
// time, the memory-clear enable drops at the next command, and the status bits can only
// be cleared (bits written 0 must read 0; the others are read-only).
bool TabletDevice_DS1921::memoryHolds(int address, const ByteVector &written,
                                      const ByteVector &stored)
{
    const int clockFirst = kRegisterPage;
    const int clockLast = kRegisterPage + 6;
    bool clockChecked = false;
    for (int i = 0; i < written.size(); ++i) {
        const int a = address + i;
        const uchar w = written.at(i);
        const uchar got = stored.at(i);
        if (a >= clockFirst && a <= clockLast) {
            if (clockChecked)
                continue;
            clockChecked = true;
            if (address != clockFirst || written.size() < 7)
                continue; // only whole clock writes are judged
            const QDateTime sent = decodeClock(written.constData());
            const QDateTime now = decodeClock(stored.constData());
            if (!sent.isValid() || !now.isValid())
                return false;
            const qint64 ran = sent.secsTo(now);
            if (ran < 0 || ran > 2)
                return false;
            continue;
        }
        uchar mask = 0xFF;
        uchar expected = w;
        if (a == kControlAddress) {
            mask = 0xBF;
        } else if (a == kStatusAddress) {
            mask = static_cast<uchar>(~w & 0x27);
            expected = 0;
        } else if ((a >= 0x20F && a <= 0x211) || (a >= 0x215 && a <= 0x21F)) {
            mask = 0; // read-only registers
        }
        if ((got & mask) != (expected & mask))
            return false;
    }
    return true;
}

bool TabletDevice_DS1921::writeMemoryRetry(int address, const ByteVector &data, bool confirm)
{
    if (data.isEmpty())
        return true;
    const auto write = [&] { return writeMemory(address, data); };
    if (!confirm)
        return access::writeConfirmed(write);
    // A page that cannot be read back leaves the copy unknown: writing again could restart
    // or end a mission, so the write gives up.
    return access::writeConfirmed(write, [&] {
        return access::checkMemory(
            address, data,
            [this](int a, int n, ByteVector *out) { return readMemoryRetry(a, n, out); },
            memoryHolds);
    });
}

// The clear command must follow the control write directly (the logger drops the enable
// at the next command), so the control write is not read back; the clear is confirmed by
// the memory-cleared flag instead. A clear that did not take (a byte lost on the bus) is
// made again from the control write on, as the clear does no harm twice.
bool TabletDevice_DS1921::clearMemory()
{
    control.memoryClearEnable = true;
    const bool cleared = access::retry([this] {
        if (!writeMemoryRetry(kControlAddress, ByteVector{control.toByte()}, false))
            return access::Outcome::GiveUp;
        if (!reselect() || !writeByte(kClearMemory))
            return access::Outcome::Again;
        delayMs(kClearWaitMs);
        ByteVector page;
        if (!readMemoryRetry(kRegisterPage, kPageSize, &page) || page.size() != kPageSize)
            return access::Outcome::GiveUp;
        return access::outcomeOf((page.at(kStatusAddress - kRegisterPage) & kStatusMemoryCleared) != 0);
    });
    if (cleared)
        status.memoryCleared = true;
    return cleared;
}

// ---------------------------------------------------------------------------------------
// Incremental reader

void TabletDevice_DS1921::finishImage()
{
    image.resize(kImageSize);
    readOpen = false;
}

// Moves the image's end to the next page the reader needs: reads continue page after page
// inside each region, and a jump to the next region starts a new read command there.
// False when every page needed is in.
bool TabletDevice_DS1921::placeNextPage()
{
    int size = image.size();
    if (size % kPageSize != 0) {
        size -= size % kPageSize;
        image.resize(size);
        readOpen = false;
    }
    if (size >= kFrontEnd && size < kHistogramAddress) {
        image.resize(kHistogramAddress);
        readOpen = false;
    } else if (size >= kHistogramEnd && size < kLogAddress) {
        image.resize(kLogAddress);
        readOpen = false;
    } else if (size >= kLogAddress) {
        const int counter = makeWord24(image.at(0x21A), image.at(0x21B), image.at(0x21C));
        if (size > kLogAddress - 1 + qMin(counter, kLogSize))
            return false;
    }
    return true;
}

bool TabletDevice_DS1921::readNext(bool *complete, int *percent)
{
    const int size = image.size();
    const bool done = size > kImageSize - 1;
    if (complete)
        *complete = done;
    if (size <= kRegisterPage)
        readStamp = vl::localNow();
    if (!done) {
        if (!placeNextPage()) {
            // The log is in: the image is filled up, and this step reports no progress.
            finishImage();
            return true;
        }
        if (!access::memoryPageStep(*this, image, readOpen,
                                    [this](int address, uint16_t *crc) { return openRead(true, address, crc); }))
            return false;
    } else {
        finishImage();
    }
    if (percent)
        *percent = static_cast<int>(qint64(image.size()) * 100 / kImageSize);
    return true;
}

bool TabletDevice_DS1921::isReadComplete() const
{
    return image.size() > kImageSize - 1;
}

const QVector<uchar> &TabletDevice_DS1921::rawData() const
{
    return image;
}
