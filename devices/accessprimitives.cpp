// The bus members of TabletDevice, the one place that calls the 1-Wire driver for a
// logger, and the wire helpers the drivers build their protocols from.

#include "devices/accessprimitives.h"

#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "onewire/tmex.h"

#include <QDebug>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// Bus access

namespace {

// Logs the warning when the check failed; answers whether it failed.
bool failed(bool fault, const char *warning)
{
    if (fault)
        qWarning("%s", warning);
    return fault;
}

} // namespace

bool TabletDevice::select()
{
    // The null check must come first: || stops there, so session->handle is not read without a
    // session. Each failed() logs its own warning, so the log names the step that stopped the
    // exchange.
    if (failed(!session, "Warning: TabletDevice::select: session nullptr;")
        || failed(TMValidSession(session->handle) <= 0, "Warning: TabletDevice::select: session invalid;"))
        return false;
    // The copy is bounded by both 8 and rom.size(), so a short rom leaves zeros behind instead of
    // being read past its end. The size test below then refuses it before the driver is asked.
    int16_t romCopy[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8 && i < rom.size(); ++i)
        romCopy[i] = rom.at(i);
    // A code without a family byte would make the driver read the current ROM instead.
    return !failed(rom.size() != 8 || romCopy[0] == 0
                       || TMRom(session->handle, session->stateBuffer, romCopy) <= 0,
                   "Warning: TabletDevice::select: write self ROM fail;")
        && !failed(TMStrongAccess(session->handle, session->stateBuffer) <= 0,
                   "Warning: TabletDevice::select: StrongAccess fail;");
}

bool TabletDevice::selectRetry()
{
    // A retry repeats the whole of select(), so the ROM is handed to the driver again on each
    // attempt.
    return access::retry([this] { return select(); });
}

// Addresses the logger again without TMRom, so it relies on the ROM an earlier select() left in
// the session's state buffer. Call it only after a select() of this same device.
bool TabletDevice::reselect()
{
    if (failed(!session, "Warning: TabletDevice::reselect: session nullptr;"))
        return false;
    // 1 means a presence pulse and 2 a presence pulse with an alarm; other answers mean no usable
    // device on the line.
    const int16_t reset = TMTouchReset(session->handle);
    return !failed(reset != 1 && reset != 2, "Warning: TabletDevice::reselect: reset fail")
        && !failed(TMAccess(session->handle, session->stateBuffer) <= 0,
                   "Warning: TabletDevice::reselect: select fail");
}

// The byte primitives belong inside an exchange begun by select(); the session check only
// keeps a misused object without a session from crashing.
bool TabletDevice::touchByte(uchar out, uchar *in)
{
    if (!session)
        return false;
    // A negative answer is a driver error; otherwise the low byte is what was read while out was
    // sent. To read, send 0xFF, which leaves the line to the logger.
    const int16_t answer = TMTouchByte(session->handle, out);
    if (answer < 0)
        return false;
    if (in)
        *in = static_cast<uchar>(answer & 0xFF);
    return true;
}

bool TabletDevice::writeByte(uchar out)
{
    if (!session)
        return false;
    return onewire::writeBlock(session->handle, &out, 1) == 1;
}

bool TabletDevice::setStrongPullup(uchar level)
{
    if (!session)
        return false;
    // The final 2 arms the level change for after the next byte, so a caller raising the pull-up
    // has to send a byte for it to take effect.
    return TMOneWireLevel(session->handle, 0, level, 2) >= 0;
}

void TabletDevice::delayMs(int ms)
{
    if (ms > 0)
        vl::Clock::instance().waitMs(ms);
}

bool TabletDevice::isAllFF(const ByteVector &bytes)
{
    // An empty vector passes and gives true.
    for (unsigned char b : bytes) {
        if (b != 0xFF)
            return false;
    }
    return true;
}

ByteVector TabletDevice::passwordBytes(const QString &text)
{
    // No password becomes eight 0xFF bytes, not eight zeros. Otherwise the result is padded with
    // zeros or cut to exactly 8 bytes: "12" gives 31 32 00 00 00 00 00 00.
    if (text.isEmpty())
        return ByteVector(8, 0xFF);
    ByteVector bytes = toCp1251Bytes(text);
    while (bytes.size() < 8)
        bytes.append(0x00);
    bytes.resize(8);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Driver toolkit

namespace access {

bool touchBlock(TabletDevice &device, uchar *bytes, int count)
{
    // The driver takes the length as int16_t, hence the limit of 0x7FFF. The exchange works in
    // place: bytes holds what to send and afterwards what was read.
    if (!device.session || count < 0 || count > 0x7FFF)
        return false;
    return count == 0 || onewire::touchBlock(device.session->handle, bytes, static_cast<int16_t>(count)) == count;
}

bool send(TabletDevice &device, const ByteVector &bytes, uint16_t *crc)
{
    if (!device.session || bytes.size() > 0x7FFF)
        return false;
    if (!bytes.isEmpty()
        && onewire::writeBlock(device.session->handle, bytes.constData(), static_cast<int16_t>(bytes.size()))
               != bytes.size())
        return false;
    // The checksum continues from the value passed in, so several sends can share one CRC. It
    // stays unchanged when the write fails.
    if (crc) {
        for (uchar b : bytes)
            *crc = crc::crc16ArcByte(*crc, b);
    }
    return true;
}

namespace {

// The logger sends the complement of its CRC-16, low byte first, after what crc covers.
bool crcMatches(uint16_t crc, uchar lo, uchar hi)
{
    // Undoing the complement and feeding the CRC its own bytes, low first, brings it to zero. With
    // crc 0x1234 the logger sends CB ED; inverted these are 34 12, the first step leaves 0x0012
    // and the second 0.
    crc = crc::crc16ArcByte(crc, static_cast<uint8_t>(~lo));
    crc = crc::crc16ArcByte(crc, static_cast<uint8_t>(~hi));
    return crc == 0;
}

} // namespace

bool checkCrc(TabletDevice &device, uint16_t crc)
{
    uchar bytes[2] = {0xFF, 0xFF};
    return touchBlock(device, bytes, 2) && crcMatches(crc, bytes[0], bytes[1]);
}

// Each run up to a page end goes out as one block with the page's two CRC bytes (and the
// slot before it when the logger was powered).
bool readPages(TabletDevice &device, int address, int count, uint16_t crc, ByteVector *out,
               const std::function<bool()> &powerPage, bool powered)
{
    if (!out)
        return false;
    if (count < 1)
        return true;
    // A slot is one extra byte clocked before the page data. It is owed at the start when the
    // caller has already powered the logger, and after each powerPage().
    bool slotOwed = powered;
    if (powerPage) {
        if (!powerPage())
            return false;
        slotOwed = true;
    }
    out->reserve(out->size() + count);
    uchar run[1 + kPageSize + 2];
    for (int done = 0; done < count;) {
        const int lead = slotOwed ? 1 : 0;
        slotOwed = false;
        // With 32-byte pages, address 528 and count 40, the first run is 16 data bytes plus 2 CRC
        // bytes, up to the page end at 544. The second is 24 bytes with no CRC, as it stops inside
        // its page.
        const int toPageEnd = kPageSize - (address + done) % kPageSize;
        const int n = std::min(toPageEnd, count - done);
        const bool pageEnd = n == toPageEnd;
        const int total = lead + n + (pageEnd ? 2 : 0);
        // touchBlock() overwrote the buffer with the previous answer, so it has to be filled with
        // 0xFF again before each run.
        std::fill(run, run + total, uchar(0xFF));
        if (!touchBlock(device, run, total))
            return false;
        const uchar *data = run + lead;
        for (int i = 0; i < n; ++i) {
            // Bytes are appended before their CRC is checked, so after a false return out may hold
            // a bad page. The caller has to cut it back, as readerPageStep() does.
            out->append(data[i]);
            crc = crc::crc16ArcByte(crc, data[i]);
        }
        done += n;
        if (!pageEnd)
            break;
        if (!crcMatches(crc, data[n], data[n + 1]))
            return false;
        // Only the first page's CRC includes what the caller put into crc, such as the command and
        // address; each later page starts from zero.
        crc = 0;
        if (powerPage) {
            if (!powerPage())
                return false;
            slotOwed = true;
        }
    }
    // powerPage() also runs after the last page, which leaves a slot that no further run will
    // clock. This byte uses it up.
    return !slotOwed || device.writeByte(0xFF);
}

bool readerPageStep(ByteVector &image, bool &open, const std::function<bool(int address)> &openAt,
                    const std::function<bool()> &nextPage)
{
    // The image size doubles as the address of the next page, so image must begin at address 0 and
    // hold only complete pages.
    const int size = image.size();
    const bool ok = retry([&] {
        if (open) {
            if (nextPage())
                return true;
            // A failed continuation closes the read, so the next attempt goes through openAt() at
            // the same address. The resize below drops whatever the failed attempt appended.
            open = false;
        } else if (openAt(size)) {
            open = true;
            return true;
        }
        image.resize(size);
        return false;
    });
    if (!ok)
        open = false;
    return ok;
}

bool memoryPageStep(TabletDevice &device, ByteVector &image, bool &open, const ReadOpen &openRead)
{
    return readerPageStep(
        image, open,
        [&](int address) {
            uint16_t crc = 0;
            // openRead() seeds the CRC for the first page. A continued read passes 0 instead,
            // since the page before it ended with its own CRC.
            return openRead(address, &crc) && readPages(device, address, kPageSize, crc, &image);
        },
        [&] { return readPages(device, image.size(), kPageSize, 0, &image); });
}

bool strongPullupHold(TabletDevice &device, int ms)
{
    // The order matters: the level is armed first and the byte then triggers it. On success the
    // pull-up is still on, and the caller has to end it.
    if (!device.setStrongPullup(1) || !device.writeByte(0xFF))
        return false;
    TabletDevice::delayMs(ms);
    return true;
}

bool strongPullupWait(TabletDevice &device, int ms)
{
    return strongPullupHold(device, ms) && device.setStrongPullup(0);
}

bool loadScratchpad(TabletDevice &device, int address, const ByteVector &data, uchar *es)
{
    constexpr uchar kWriteScratchpad = 0x0F;
    constexpr uchar kReadScratchpad = 0xAA;
    if (address < 0 || address > 0xFFFF)
        return false;
    const uchar a1 = ta1(address);
    const uchar a2 = ta2(address);
    ByteVector frame{kWriteScratchpad, a1, a2};
    frame += data;
    if (!device.reselect() || !send(device, frame))
        return false;

    // The read-back: the command, then the address, the status and the data.
    ByteVector readBack(4 + data.size(), 0xFF);
    readBack[0] = kReadScratchpad;
    // The read-back needs its own reset and select to start a new command. One exchange sends the
    // command and collects the rest over the 0xFF filler.
    if (!device.reselect() || !touchBlock(device, readBack.data(), readBack.size()))
        return false;
    // Both the address and the data must come back as sent; es is written only after that.
    if (readBack.at(1) != a1 || readBack.at(2) != a2 || readBack.mid(4) != data)
        return false;
    if (es)
        *es = readBack.at(3);
    return true;
}

bool wipeScratchpad(TabletDevice &device)
{
    // Overwrites the scratchpad with 00, 01, 02 and so on through the same write command as
    // loadScratchpad(), without reading it back.
    ByteVector frame{0x0F, 0x00, 0x00};
    for (int i = 0; i < kPageSize; ++i)
        frame.append(static_cast<uchar>(i));
    return device.reselect() && send(device, frame);
}

Outcome checkMemory(int address, const ByteVector &data, const MemoryRead &read,
                    const MemoryJudge &judge)
{
    if (data.isEmpty())
        return Outcome::Done;
    // The range is widened to whole pages. With 32-byte pages, 20 bytes at address 50 give
    // pageStart 32, end 70 and count 64, and the compared part starts at offset 18.
    const int pageStart = address - address % kPageSize;
    const int end = address + data.size();
    const int count = ((end - pageStart + kPageSize - 1) / kPageSize) * kPageSize;
    ByteVector pages;
    // A failed or short read says nothing about the write, so it answers GiveUp; Again is kept for
    // memory that was read but does not match.
    if (!read(pageStart, count, &pages) || pages.size() != count)
        return Outcome::GiveUp;
    const ByteVector stored = pages.mid(address - pageStart, data.size());
    const bool took = judge ? judge(address, data, stored) : stored == data;
    return took ? Outcome::Done : Outcome::Again;
}

bool writeConfirmed(const std::function<bool()> &write, const std::function<Outcome()> &confirm)
{
    // Write and confirmation form one attempt, so an Again from confirm repeats the write too.
    // Without confirm, a successful write is enough.
    return retry([&] {
        if (!write())
            return Outcome::Again;
        return confirm ? confirm() : Outcome::Done;
    });
}

QString romText(const QVector<short> &rom, RomOrder order)
{
    QString text;
    text.reserve(rom.size() * 2);
    for (int k = 0; k < rom.size(); ++k) {
        const int i = order == RomOrder::CrcFirst ? rom.size() - 1 - k : k;
        // The mask keeps a negative short to two digits: -1 would otherwise print as FFFFFFFF
        // rather than FF.
        text += QStringLiteral("%1").arg(static_cast<uint>(rom.at(i)) & 0xFFu, 2, 16, QLatin1Char('0'));
    }
    return text.toUpper();
}

} // namespace access
