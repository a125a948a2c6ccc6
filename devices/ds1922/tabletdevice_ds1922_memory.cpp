// DS1922/DS1923 wire protocol: read memory with CRC, the scratchpad write with its
// password-guarded copy, the single-byte commands and the incremental reader.

#include "devices/ds1922/tabletdevice_ds1922.h"

#include "devices/accessprimitives.h"
#include "foundation/core/wallclock.h"

namespace {

constexpr uchar kReadMemory = 0x69;
constexpr uchar kCopyScratchpad = 0x99;
constexpr uchar kClearMemory = 0x96;
constexpr uchar kStartMission = 0xCC;
constexpr uchar kStopMission = 0x33;

constexpr int kGeneralStatusAddress = 0x215;
constexpr uchar kMemoryClearedBit = 0x08;
constexpr uchar kMissionRunningBit = 0x02;

// One flag of a register record and its bit.
template <typename Reg>
struct RegisterBit
{
    bool Reg::*flag;
    int bit;
};

template <typename Reg, size_t N>
void flagsFromByte(Reg &reg, const RegisterBit<Reg> (&bits)[N], uchar b)
{
    for (const RegisterBit<Reg> &r : bits)
        reg.*r.flag = testBit(b, static_cast<uchar>(r.bit));
}

template <typename Reg, size_t N>
uchar flagsToByte(const Reg &reg, const RegisterBit<Reg> (&bits)[N], uchar base)
{
    quint32 b = base;
    for (const RegisterBit<Reg> &r : bits)
        b = setBit(b, reg.*r.flag, r.bit);
    return static_cast<uchar>(b & 0xFF);
}

using D = TabletDevice_DS1922;

const RegisterBit<D::TemperatureAlarmEnableReg> kTemperatureEnableBits[] = {
    {&D::TemperatureAlarmEnableReg::high, 1},
    {&D::TemperatureAlarmEnableReg::low, 0},
};
const RegisterBit<D::HumidityAlarmEnableReg> kHumidityEnableBits[] = {
    {&D::HumidityAlarmEnableReg::high, 1},
    {&D::HumidityAlarmEnableReg::low, 0},
};
const RegisterBit<D::RtcControlReg> kRtcControlBits[] = {
    {&D::RtcControlReg::secondsSampling, 1},
    {&D::RtcControlReg::oscillatorOn, 0},
};
const RegisterBit<D::MissionControlReg> kMissionControlBits[] = {
    {&D::MissionControlReg::startOnAlarm, 5},  {&D::MissionControlReg::rollover, 4},
    {&D::MissionControlReg::humidity16, 3},    {&D::MissionControlReg::temperature16, 2},
    {&D::MissionControlReg::logHumidity, 1},   {&D::MissionControlReg::logTemperature, 0},
};
const RegisterBit<D::AlarmStatusReg> kAlarmStatusBits[] = {
    {&D::AlarmStatusReg::batteryReset, 7},    {&D::AlarmStatusReg::humidityHigh, 3},
    {&D::AlarmStatusReg::humidityLow, 2},     {&D::AlarmStatusReg::temperatureHigh, 1},
    {&D::AlarmStatusReg::temperatureLow, 0},
};
const RegisterBit<D::GeneralStatusReg> kGeneralStatusBits[] = {
    {&D::GeneralStatusReg::waitingForAlarm, 4},
    {&D::GeneralStatusReg::memoryCleared, 3},
    {&D::GeneralStatusReg::missionRunning, 1},
};

// What a read-back of a register byte is compared on: the bits the logger keeps as
// written. Read-only bytes, the write-only passwords and reserved bytes give 0.
uchar comparedBits(int address)
{
    if (address < 0x200 || address >= 0x240)
        return address >= 0x240 ? 0x00 : 0xFF;
    switch (address) {
    case 0x206: case 0x207: case 0x208: case 0x209: case 0x20A: case 0x20B:
    case 0x211: case 0x213: case 0x216: case 0x217: case 0x218: case 0x227:
        return 0xFF;
    case 0x210: case 0x212:
        return 0x03;
    default:
        break;
    }
    return 0x00;
}

} // namespace

void D::TemperatureAlarmEnableReg::fromByte(uchar b) { flagsFromByte(*this, kTemperatureEnableBits, b); }
uchar D::TemperatureAlarmEnableReg::toByte() const { return flagsToByte(*this, kTemperatureEnableBits, 0x00); }
void D::HumidityAlarmEnableReg::fromByte(uchar b) { flagsFromByte(*this, kHumidityEnableBits, b); }
uchar D::HumidityAlarmEnableReg::toByte() const { return flagsToByte(*this, kHumidityEnableBits, 0xFC); }
void D::RtcControlReg::fromByte(uchar b) { flagsFromByte(*this, kRtcControlBits, b); }
uchar D::RtcControlReg::toByte() const { return flagsToByte(*this, kRtcControlBits, 0x00); }
void D::MissionControlReg::fromByte(uchar b) { flagsFromByte(*this, kMissionControlBits, b); }
uchar D::MissionControlReg::toByte() const { return flagsToByte(*this, kMissionControlBits, 0xC0); }
void D::AlarmStatusReg::fromByte(uchar b) { flagsFromByte(*this, kAlarmStatusBits, b); }
void D::GeneralStatusReg::fromByte(uchar b) { flagsFromByte(*this, kGeneralStatusBits, b); }

// ---------------------------------------------------------------------------------------
// Read memory

// Selects the logger (a full select, or a reselect inside an exchange), sends the read
// command with its address, *crc covering these three bytes, and the read password.
bool TabletDevice_DS1922::openRead(bool fullSelect, int address, uint16_t *crc)
{
    if (fullSelect ? !select() : !reselect())
        return false;
    if (!access::send(*this, ByteVector{kReadMemory, access::ta1(address), access::ta2(address)}, crc))
        return false;
    return sendPassword(readPasswordInUse);
}

bool TabletDevice_DS1922::sendPassword(const uchar *password)
{
    const uchar *bytes = loggerpasswords::orBlank(password);
    return access::send(*this, ByteVector(bytes, bytes + 8));
}

bool TabletDevice_DS1922::readMemory(int address, int count, ByteVector *out)
{
    if (count < 1)
        return true;
    if (!out || address < 0 || address > 0xFFFF)
        return false;
    uint16_t crc = 0;
    return openRead(false, address, &crc) && access::readPages(*this, address, count, crc, out);
}

bool TabletDevice_DS1922::readMemoryRetry(int address, int count, ByteVector *out)
{
    if (out)
        out->clear();
    if (count < 1)
        return true;
    return access::retry([&] {
        if (out)
            out->clear();
        return readMemory(address, count, out);
    });
}

// ---------------------------------------------------------------------------------------
// Write memory

bool TabletDevice_DS1922::writeMemory(int address, const ByteVector &data)
{
    const int pageEnd = (address | (kPageSize - 1)) + 1;
    if (data.isEmpty() || address < 0 || address + data.size() > pageEnd || pageEnd > 0x10000) {
        qWarning("ProgError: TabletDevice_DS1922::writeMemory: write outside one page");
        return false;
    }
    // The logger copies a scratchpad only when it ends at the page's end: the bytes behind
    // the target are written again as they are now.
    ByteVector bytes = data;
    if (address + data.size() < pageEnd) {
        ByteVector rest;
        if (!readMemoryRetry(address + data.size(), pageEnd - address - data.size(), &rest))
            return false;
        bytes += rest;
    }
    uchar es = 0;
    if (!access::loadScratchpad(*this, address, bytes, &es))
        return false;
    if (!reselect()
        || !access::send(*this, ByteVector{kCopyScratchpad, access::ta1(address), access::ta2(address), es})
        || !sendPassword(fullPasswordInUse))
        return false;
    // After a good copy the logger answers alternating bits; where the pattern starts
    // depends on the logger's busy phase, so both phases count.
    uchar answer = 0;
    if (!touchByte(0xFF, &answer))
        return false;
    return answer == 0x55 || answer == 0xAA;
}

// The written bytes against the logger's memory: the running clock is compared as a time,
// read-only, write-only and reserved bytes are left out.
bool TabletDevice_DS1922::memoryHolds(int address, const ByteVector &written,
                                      const ByteVector &stored)
{
    for (int i = 0; i < written.size(); ++i) {
        const int a = address + i;
        if (a >= kRegisterPage && a < kRegisterPage + 6) {
            if (a != kRegisterPage || written.size() < 6)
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
        const uchar mask = comparedBits(a);
        if ((stored.at(i) & mask) != (written.at(i) & mask))
            return false;
    }
    return true;
}

bool TabletDevice_DS1922::writeMemoryRetry(int address, const ByteVector &data)
{
    return writeConfirmed(address, data, readPasswordInUse);
}

// A page that cannot be read back leaves the copy unknown: the write gives up.
bool TabletDevice_DS1922::writeConfirmed(int address, const ByteVector &data,
                                         const uchar *readBackPassword)
{
    if (data.isEmpty())
        return true;
    const auto readBack = [this, readBackPassword](int a, int n, ByteVector *out) {
        const uchar *before = readPasswordInUse;
        readPasswordInUse = readBackPassword;
        const bool ok = readMemoryRetry(a, n, out);
        readPasswordInUse = before;
        return ok;
    };
    return access::writeConfirmed(
        [&] { return writeMemory(address, data); },
        [&] { return access::checkMemory(address, data, readBack, memoryHolds); });
}

void TabletDevice_DS1922::wipeScratchpad()
{
    access::wipeScratchpad(*this);
}

// ---------------------------------------------------------------------------------------
// Commands with the full-access password

bool TabletDevice_DS1922::sendPasswordCommand(uchar command, bool fullSelect)
{
    if (!(fullSelect ? select() : reselect()) || !writeByte(command))
        return false;
    return sendPassword(fullPasswordInUse) && writeByte(0xFF);
}

// The logger answers none of its commands; its general status register tells whether one
// took.
bool TabletDevice_DS1922::readGeneralStatus(uchar *status)
{
    ByteVector page;
    if (!readMemory(kRegisterPage, kPageSize, &page) || page.size() != kPageSize)
        return false;
    *status = page.at(kGeneralStatusAddress - kRegisterPage);
    return true;
}

// A clear that did not take (a conversion still running, a byte lost) is made again: the
// clear does no harm twice.
bool TabletDevice_DS1922::clearMemory()
{
    const bool cleared = access::retry([this] {
        uchar status = 0;
        return sendPasswordCommand(kClearMemory, false) && readGeneralStatus(&status)
               && (status & kMemoryClearedBit);
    });
    if (cleared)
        generalStatus.memoryCleared = true;
    return cleared;
}

bool TabletDevice_DS1922::sendStartMission()
{
    return sendPasswordCommand(kStartMission, false);
}

bool TabletDevice_DS1922::sendStopMission()
{
    uchar status = 0;
    if (!sendPasswordCommand(kStopMission, true) || !readGeneralStatus(&status)
        || (status & kMissionRunningBit))
        return false;
    generalStatus.missionRunning = false;
    stateText = tr("Миссия остановлена");
    return true;
}

bool TabletDevice_DS1922::stopMissionRetry()
{
    return access::retry([this] { return sendStopMission(); });
}

// ---------------------------------------------------------------------------------------
// Status read and register re-read

// The comment page and both register pages into an image of full size (bytes read before
// are kept), and the time of the read.
bool TabletDevice_DS1922::readRegisterPages(bool withComment)
{
    image.resize(kImageSize);
    ByteVector page;
    if (withComment) {
        if (!readMemoryRetry(kCommentAddress, kPageSize, &page))
            return false;
        copyInto(image, page, kCommentAddress);
    }
    readStamp = vl::localNow();
    if (!readMemoryRetry(kRegisterPage, kRegisterBytes, &page))
        return false;
    copyInto(image, page, kRegisterPage);
    return true;
}

bool TabletDevice_DS1922::readStatus()
{
    if (!selectRetry() || !readRegisterPages(true))
        return false;
    decodeRegisters();
    return true;
}

// After a write the logger is re-read as a status read reads it, also on an object whose
// image was never read, so that what the logger did is known.
bool TabletDevice_DS1922::rereadRegisters()
{
    if (!readRegisterPages(!isReadComplete()))
        return false;
    decode();
    return true;
}

void TabletDevice_DS1922::clearData()
{
    for (ChartData &series : charts)
        series.values.clear();
    readOpen = false;
    image.clear();
}

// ---------------------------------------------------------------------------------------
// Incremental reader

bool TabletDevice_DS1922::readNext(bool *complete, int *percent)
{
    bool done = false;
    bool report = true;
    const bool ok = [&]() {
        int size = image.size();
        done = size > kImageSize - 1;
        if (size <= kRegisterPage)
            readStamp = vl::localNow();
        if (done) {
            image.resize(kImageSize);
            readOpen = false;
            return true;
        }
        if (size % kPageSize != 0) {
            size -= size % kPageSize;
            image.resize(size);
            readOpen = false;
        }
        const auto jump = [&](int to) {
            image.resize(to);
            size = to;
            readOpen = false;
        };
        const auto finish = [&]() {
            image.resize(kImageSize);
            readOpen = false;
            report = false;
            return true;
        };

        if (size >= kFrontEnd && size < kLogAddress)
            jump(kLogAddress);
        if (size >= kLogAddress) {
            // Only the pages that hold samples: a log without entries reads none.
            const LogLayout log = logLayout();
            if (log.entries == 0)
                return finish();
            if (log.both) {
                if (size < kLogAddress + log.entries * log.temperatureBytes) {
                    // temperature pages
                } else if (size < log.humidityStart) {
                    jump(log.humidityStart);
                } else if (size >= log.humidityStart + log.entries * log.humidityBytes) {
                    return finish();
                }
            } else if (size >= kLogAddress + log.entries * log.temperatureBytes) {
                return finish();
            }
        }
        if (access::memoryPageStep(*this, image, readOpen,
                                   [this](int address, uint16_t *crc) { return openRead(true, address, crc); }))
            return true;
        report = false;
        return false;
    }();

    if (complete)
        *complete = done;
    if (percent && report)
        *percent = static_cast<int>(qint64(image.size()) * 100 / kImageSize);
    return ok;
}
