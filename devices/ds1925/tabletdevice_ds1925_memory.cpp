// DS1925 wire protocol: the extended command frame, page reads, the scratchpad write and
// copy, clear, start and stop, and the incremental reader.

#include "devices/ds1925/tabletdevice_ds1925.h"

#include "devices/accessprimitives.h"
#include "devices/loggerpasswords.h"
#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "foundation/core/wallclock.h"

namespace {

constexpr uchar kExtendedFrame = 0x66;
constexpr uchar kSubRead = 0x44;
constexpr uchar kSubCopy = 0x99;
constexpr uchar kSubClear = 0x96;
constexpr uchar kSubStart = 0xDD;
constexpr uchar kSubStop = 0xBB;

// How long the logger is powered through the strong pull-up while it works.
constexpr int kPageWaitMs = 5;
constexpr int kCopyWaitMs = 600;
constexpr int kMissionWaitMs = 515;
constexpr int kMissionClearWaitMs = 1500;
constexpr int kGeneralClearWaitMs = 15;

// 0xAA is success; the same alternating bit pattern can arrive shifted by one bit as 0x55.
bool succeeded(uchar result)
{
    return result == 0xAA || result == 0x55;
}

quint32 u32At(const ByteVector &bytes, int i)
{
    return quint32(bytes.at(i)) | (quint32(bytes.at(i + 1)) << 8) | (quint32(bytes.at(i + 2)) << 16)
        | (quint32(bytes.at(i + 3)) << 24);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Frames

void TabletDevice_DS1925::appendPassword(ByteVector &body, const uchar *pointer) const
{
    const uchar *bytes = loggerpasswords::orBlank(pointer);
    for (int i = 0; i < 8; ++i)
        body.append(bytes[i]);
}

bool TabletDevice_DS1925::strongPullupWait(int ms)
{
    return access::strongPullupWait(*this, ms);
}

// The logger is powered before each page and answers a slot before the page's bytes; the
// slot goes out with the page (see access::readPages).
bool TabletDevice_DS1925::powerPage()
{
    return access::strongPullupHold(*this, kPageWaitMs);
}

// 0x66, LEN, the body (sub-command, parameters, password), then the logger's CRC over all.
bool TabletDevice_DS1925::sendFrame(const ByteVector &body)
{
    if (body.isEmpty() || body.size() > 0xFF)
        return false;
    uint16_t crc = 0;
    return access::send(*this, ByteVector{kExtendedFrame, static_cast<uchar>(body.size())}, &crc)
        && access::send(*this, body, &crc) && access::checkCrc(*this, crc);
}

// A frame that ends with a result byte after the logger has worked for waitMs.
bool TabletDevice_DS1925::resultFrame(const ByteVector &body, int waitMs)
{
    if (!reselect() || !sendFrame(body) || !strongPullupWait(waitMs))
        return false;
    uchar result = 0;
    if (!writeByte(0xFF) || !touchByte(0xFF, &result))
        return false;
    return succeeded(result);
}

// ---------------------------------------------------------------------------------------
// Read by address

bool TabletDevice_DS1925::readPages(int address, int count, ByteVector *out, const uchar *password)
{
    if (out)
        out->clear();
    if (count < 1)
        return true;
    if (!out || address < 0 || address > 0xFFFF)
        return false;
    ByteVector body{kSubRead, access::ta1(address), access::ta2(address)};
    appendPassword(body, password);
    return reselect() && sendFrame(body)
           && access::readPages(*this, address, count, 0, out, [this] { return powerPage(); });
}

bool TabletDevice_DS1925::readMemory(int address, int count, ByteVector *out)
{
    return readPages(address, count, out, readPasswordInUse);
}

bool TabletDevice_DS1925::readMemoryRetry(int address, int count, ByteVector *out)
{
    return access::retry([&] { return readMemory(address, count, out); });
}

// ---------------------------------------------------------------------------------------
// Write memory

bool TabletDevice_DS1925::writeMemory(int address, const ByteVector &data)
{
    if (data.isEmpty() || address < 0 || address > 0xFFFF
        || (address % kPageSize) + data.size() > kPageSize)
        return false;
    uchar es = 0;
    if (!access::loadScratchpad(*this, address, data, &es))
        return false;
    ByteVector body{kSubCopy, access::ta1(address), access::ta2(address), es};
    appendPassword(body, fullPasswordInUse);
    return resultFrame(body, kCopyWaitMs);
}

// A copy whose result byte reads success may still not have taken (user memory is flash:
// a bit that has to go from 0 to 1 stays 0 without a clear), so the page is read back.
// Bytes the logger keeps apart from what was written are not compared: the running clock is
// compared as a count, the unused control bits read fixed values, and the passwords, the
// status, the stamp, the counters and the unused bytes are not readable as written.
bool TabletDevice_DS1925::memoryHolds(int address, const ByteVector &written, const ByteVector &stored)
{
    for (int i = 0; i < written.size(); ++i) {
        const int a = address + i;
        uchar mask = 0x00;
        if (a < kGeneralSize) {
            mask = 0xFF;
        } else if (a == kRegisterAddress && i + 4 <= written.size()) {
            // The clock ran on between the copy and the read.
            if (u32At(stored, i) - u32At(written, i) > 2)
                return false;
        } else if ((a >= 0x206 && a <= 0x209) || a == 0x210 || (a >= 0x216 && a <= 0x218)
                   || a == 0x227) {
            mask = 0xFF;
        } else if (a == 0x212) {
            mask = 0x03;
        } else if (a == 0x213) {
            mask = 0x3F;
        }
        if ((stored.at(i) & mask) != (written.at(i) & mask))
            return false;
    }
    return true;
}

bool TabletDevice_DS1925::writeMemoryRetry(int address, const ByteVector &data,
                                           const uchar *confirmPassword)
{
    const int offset = address % kPageSize;
    if (data.isEmpty() || address < 0 || offset + data.size() > kPageSize)
        return false;
    const int pageStart = address - offset;
    const int end = offset + data.size();
    ByteVector whole;
    const auto write = [&] {
        // Every write runs to the end of its page; the bytes behind data go back unchanged.
        whole = data;
        if (end < kPageSize) {
            ByteVector page;
            if (!readMemory(pageStart, kPageSize, &page) || page.size() != kPageSize)
                return false;
            whole += page.mid(end);
        }
        return writeMemory(address, whole);
    };
    const auto read = [&](int a, int count, ByteVector *out) {
        return (confirmPassword && readPages(a, count, out, confirmPassword))
            || readMemoryRetry(a, count, out);
    };
    return access::writeConfirmed(write, [&] {
        return access::checkMemory(address, whole, read, memoryHolds);
    });
}

bool TabletDevice_DS1925::wipeScratchpad()
{
    return access::wipeScratchpad(*this);
}

// ---------------------------------------------------------------------------------------
// Commands

bool TabletDevice_DS1925::eraseCommand(bool missionMemory)
{
    ByteVector body{kSubClear, static_cast<uchar>(missionMemory ? 0x01 : 0x00)};
    appendPassword(body, fullPasswordInUse);
    if (!resultFrame(body, missionMemory ? kMissionClearWaitMs : kGeneralClearWaitMs))
        return false;
    if (missionMemory) {
        generalStatus.memoryCleared = true;
        rtcControl.oscillatorOn = false;
    }
    return true;
}

// Only sends the command: the callers read the registers back to learn what the logger did.
bool TabletDevice_DS1925::missionCommand(bool start)
{
    ByteVector body{start ? kSubStart : kSubStop};
    appendPassword(body, fullPasswordInUse);
    return resultFrame(body, kMissionWaitMs);
}

bool TabletDevice_DS1925::readRegistersBack()
{
    ByteVector block;
    readStamp = vl::localNow();
    if (!readMemoryRetry(kRegisterAddress, kRegisterSize, &block) || block.size() != kRegisterSize)
        return false;
    if (image.size() >= kRegisterEnd) {
        copyInto(image, block, kRegisterAddress);
        decode();
    } else {
        decodeRegisterBlock(block);
        decodeLog();
    }
    return true;
}

bool TabletDevice_DS1925::stopConfirmed()
{
    return missionCommand(false) && readRegistersBack() && !generalStatus.missionRunning;
}

// ---------------------------------------------------------------------------------------
// Incremental reader

bool TabletDevice_DS1925::startPageStream(int address)
{
    const int p = address / kPageSize;
    ByteVector body{kSubRead, access::ta1(p), static_cast<uchar>(access::ta2(p) | 0x80)};
    appendPassword(body, readPasswordInUse);
    return select() && sendFrame(body);
}

// One page of the open stream: powered, the slot, 32 bytes into the image, the page's CRC.
// The power for the page after it comes with that page's own step.
bool TabletDevice_DS1925::readNextPage()
{
    return powerPage() && access::readPages(*this, image.size(), kPageSize, 0, &image, nullptr, true);
}

bool TabletDevice_DS1925::readNext(bool *complete, int *percent)
{
    int size = image.size();
    const int need = requiredImageSize();
    const bool done = size >= need;
    if (complete)
        *complete = done;
    if (size <= kGeneralSize)
        readStamp = vl::localNow();
    if (done) {
        readOpen = false;
    } else {
        if (size % kPageSize != 0) {
            size -= size % kPageSize;
            image.resize(size);
            readOpen = false;
        }
        // The pages between the backup registers and the log hold nothing to read.
        if (size >= kFrontEnd && size < kLogAddress) {
            image.resize(kLogAddress);
            size = kLogAddress;
            readOpen = false;
        }
        if (!access::readerPageStep(image, readOpen, [this](int a) { return startPageStream(a); },
                                    [this] { return readNextPage(); }))
            return false;
    }
    if (percent)
        *percent = static_cast<int>(std::min<qint64>(100, qint64(image.size()) * 100 / need));
    return true;
}

bool TabletDevice_DS1925::readStatus()
{
    if (!selectRetry())
        return false;
    image.resize(kMaxImageSize);
    ByteVector page;
    for (const auto &part : {qMakePair(0x060, kPageSize), qMakePair(kCommentAddress, kPageSize),
                             qMakePair(kRegisterAddress, kRegisterSize)}) {
        if (!readMemoryRetry(part.first, part.second, &page))
            return false;
        copyInto(image, page, part.first);
    }
    readStamp = vl::localNow();
    decodeRegisters();
    return true;
}

void TabletDevice_DS1925::clearData()
{
    for (ChartData &series : charts) {
        series.values.clear();
        series.calcStatistics();
    }
    readOpen = false;
    image.clear();
}
