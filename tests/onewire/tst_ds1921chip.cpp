/*
 * The tests talk to an emulated temperature logger the way a host does, through exchange(), which
 * returns one byte for each byte sent, and then look inside with peek(), memory() and samples().
 * Time comes from m_clock, so advancing it lets weeks of samples fall due at once, and the chip
 * catches up when it is next looked at. The helpers build on each other: writeMemory() makes the
 * three-step scratchpad write, clearMemory() uses it to enable and issue the clear, and
 * startMission() clears and then writes the registers, the sample rate last. Behaviour the model
 * assumes is marked ASSUMED in the chip's trace, and some tests look for that mark.
 */
#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/chipregistry.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "tests/support/chiptest.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"

#include <QtTest>

using namespace onewire::emu;
using namespace chiptest;
using Variant = Ds1921Chip::Variant;

namespace {

// Scratchpad write, read back, copy with the E/S read back: answers that E/S.
uint8_t writeMemory(Ds1921Chip &chip, int address, const QByteArray &data)
{
    // The data must stay within the 32-byte page of its address. The address goes low byte first,
    // so 0x20E is sent as 0E 02.
    exchange(chip, bytes({0x0F, address & 0xFF, address >> 8}) + data);
    // The answer holds the command, two address bytes, the E/S byte at index 3, the rest of the
    // page and two CRC bytes. For 0x20B the rest of the page is 32 - 11 = 21 bytes.
    const QByteArray back = exchange(chip, bytes({0xAA}) + ones(3 + 32 - (address & 0x1F) + 2));
    const uint8_t es = at(back, 3);
    exchange(chip, bytes({0x55, address & 0xFF, address >> 8, es}) + ones(2));
    return es;
}

// The clear has to follow the copy that sets bit 0x40 in the control register directly, because
// any command in between, even a read, takes the permission away again. clearMemoryPreconditions()
// covers those cases.
void clearMemory(Ds1921Chip &chip)
{
    writeMemory(chip, 0x20E, bytes({0x40}));
    exchange(chip, bytes({0x3C}));
}

// Cleared memory, thresholds, delay, control and finally the rate that starts the mission.
void startMission(Ds1921Chip &chip, int rate, int delay, int low = 0, int high = 255, bool rollover = false)
{
    clearMemory(chip);
    writeMemory(chip, 0x20B, bytes({low, high}));
    writeMemory(chip, 0x212, bytes({delay & 0xFF, delay >> 8}));
    writeMemory(chip, 0x20E, bytes({rollover ? 0x08 : 0x00}));
    writeMemory(chip, 0x20D, bytes({rate}));
}

// Puts two bytes together low byte first, the order of the delay register and the histogram bins.
// It goes through peek(), so a running conversion, which turns bus reads into ones, does not
// disturb it.
int u16(Ds1921Chip &chip, int address)
{
    return chip.peek(address) | (chip.peek(address + 1) << 8);
}

} // namespace

class TestDs1921Chip : public QObject
{
    Q_OBJECT

private:
    // A whole minute, so that minute boundaries of the clock and of a chip set to the same time
    // coincide. Tests with absolute times, such as missionDelay(), need every row to begin at this
    // instant.
    TestClock m_clock{1710064800000LL}; // 2024-03-10 10:00:00 UTC

private slots:
    void init() { m_clock.install(); }
    void cleanup() { m_clock.uninstall(); }

    // The key is the top 12 bits of the serial number: the seventh ROM byte followed by the high
    // half of the sixth. "2F 4F" gives 4F2, "40 06" gives 064, and the first row's "20 3B" gives
    // 3B2.
    void variants_data()
    {
        QTest::addColumn<QString>("romText");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("model");
        QTest::newRow("datasheet ROM is a Z") << "21 2B C5 FB 00 20 3B D6" << int(Variant::Z) << "DS1921Z";
        QTest::newRow("key 4F2 is an H") << "21 2B C5 FB 00 2F 4F 00" << int(Variant::H) << "DS1921H";
        QTest::newRow("key 000 is a G") << "21 2B C5 FB 00 00 00 00" << int(Variant::G) << "DS1921G";
        QTest::newRow("old L-F50 key 064 is a G") << "21 2B C5 FB 00 40 06 00" << int(Variant::G) << "DS1921G";
    }
    void variants()
    {
        QFETCH(QString, romText);
        QFETCH(int, variant);
        QFETCH(QString, model);
        Rom rom{};
        QVERIFY(parseRom(romText, &rom));
        Ds1921Chip chip(rom);
        QCOMPARE(int(chip.variant()), variant);
        QCOMPARE(chip.model(), model);
        // The serial given has 36 bits, exactly what a 12-bit key leaves of the 48 serial bits, so
        // a number that spilled into the key would change the variant. The CRC over all eight
        // bytes is 0 when the last byte is the right CRC of the first seven.
        const Rom made = Ds1921Chip::makeRom(Variant(variant), 0x5A5A5A5A5ULL);
        QCOMPARE(int(Ds1921Chip::variantOf(made)), variant);
        QCOMPARE(crc::crc8Maxim(made.data(), 8), uint8_t(0));
    }

    // The G counts half degrees from -40, so 25.3 gives 130.6 and rounds to 131. The H counts
    // eighths from 14.5 and the Z from -5.5, so 20.06 gives 44.48 and 0.0 gives 44. Temperatures
    // outside the range stop at its ends: 0 and 250 for the G, 4 and 252 for the others. NaN must
    // end at a defined code, here 0.
    void conversions_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<int>("raw");
        QTest::newRow("G rounds to half degrees") << int(Variant::G) << 25.3 << 131;
        QTest::newRow("G lowest") << int(Variant::G) << -40.0 << 0;
        QTest::newRow("G clamps cold") << int(Variant::G) << -55.0 << 0;
        QTest::newRow("G clamps hot") << int(Variant::G) << 125.0 << 250;
        QTest::newRow("G NaN") << int(Variant::G) << qQNaN() << 0;
        QTest::newRow("H eighths") << int(Variant::H) << 20.06 << 44;
        QTest::newRow("H clamps cold") << int(Variant::H) << 10.0 << 4;
        QTest::newRow("H top") << int(Variant::H) << 46.0 << 252;
        QTest::newRow("Z bottom") << int(Variant::Z) << -5.0 << 4;
        QTest::newRow("Z clamps hot") << int(Variant::Z) << 30.0 << 252;
        QTest::newRow("Z zero") << int(Variant::Z) << 0.0 << 44;
    }
    void conversions()
    {
        QFETCH(int, variant);
        QFETCH(double, celsius);
        QFETCH(int, raw);
        QCOMPARE(Ds1921Chip::celsiusToRaw(Variant(variant), celsius), raw);
        // Raw to degrees and back must be exact. Otherwise a profile set from a decoded reading
        // would log a different code.
        QCOMPARE(Ds1921Chip::celsiusToRaw(Variant(variant), Ds1921Chip::rawToCelsius(Variant(variant), raw)), raw);
    }

    void datasheetScratchpadExample()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        clearMemory(chip);
        QVERIFY(chip.peek(0x214) & 0x40);

        // Three bytes for 0x20B to 0x20D: both thresholds and the rate. Since the rate is among
        // them and the memory has just been cleared, the copy below also starts a mission.
        exchange(chip, bytes({0x0F, 0x0B, 0x02, 0x46, 0x50, 0x0A}));
        const QByteArray back = exchange(chip, bytes({0xAA}) + ones(3 + 21 + 2));
        // The low five bits of E/S are the offset of the last byte written: 0x0B + 3 - 1 = 0x0D.
        QCOMPARE(back.mid(1, 3), bytes({0x0B, 0x02, 0x0D}));
        QCOMPARE(back.mid(4, 3), bytes({0x46, 0x50, 0x0A}));
        // The CRC runs over the command, both address bytes, E/S and the data up to the end of the
        // page, including the part that was not written.
        QCOMPARE(back.mid(1 + 3 + 21, 2), expectedCrc(bytes({0xAA}) + back.mid(1, 3 + 21)));

        const QByteArray copy = exchange(chip, bytes({0x55, 0x0B, 0x02, 0x0D}) + ones(3));
        QCOMPARE(copy.mid(4), bytes({0xAA, 0xAA, 0xAA}));
        QVERIFY(chip.missionRunning());
        QCOMPARE(chip.peek(0x20B), uint8_t(0x46));
        QCOMPARE(chip.peek(0x20C), uint8_t(0x50));
        QCOMPARE(chip.peek(0x20D), uint8_t(0x0A));
        QCOMPARE(chip.peek(0x214) & 0x60, 0x20); // MIP set, MEMCLR gone
        QCOMPARE(chip.endingOffsetStatus(), uint8_t(0x8D)); // AA set until the next write
        exchange(chip, bytes({0x0F, 0x00, 0x00, 0x12}));
        QCOMPARE(chip.endingOffsetStatus(), uint8_t(0x00));
    }

    void writeScratchpadCrcAtPageEnd()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        // Four bytes from 0x1C fill the page exactly, up to 0x1F. At that point the chip sends the
        // CRC of everything received, command and address included, and answers ones after it.
        const QByteArray sent = bytes({0x0F, 0x1C, 0x00, 0x11, 0x22, 0x33, 0x44});
        const QByteArray line = exchange(chip, sent + ones(3));
        QCOMPARE(line.mid(sent.size(), 2), expectedCrc(sent));
        QCOMPARE(at(line, sent.size() + 2), uint8_t(0xFF));
        QCOMPARE(chip.endingOffsetStatus(), uint8_t(0x1F));
    }

    void copyRefused_data()
    {
        QTest::addColumn<QByteArray>("write");
        QTest::addColumn<QByteArray>("copy");
        QTest::newRow("E/S differs") << bytes({0x0F, 0x80, 0x00, 0x41, 0x42}) << bytes({0x55, 0x80, 0x00, 0x80});
        QTest::newRow("TA2 differs") << bytes({0x0F, 0x80, 0x00, 0x41, 0x42}) << bytes({0x55, 0x80, 0x01, 0x81});
        QTest::newRow("no byte written (PF)") << bytes({0x0F, 0x80, 0x00}) << bytes({0x55, 0x80, 0x00, 0x20});
    }
    void copyRefused()
    {
        QFETCH(QByteArray, write);
        QFETCH(QByteArray, copy);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        const QByteArray before = chip.memory(0x80, 32);
        exchange(chip, write);
        // A refused copy leaves the line at ones where an accepted one answers AA. The memory and
        // the AA flag (0x80) are checked as well, since a copy that is done in silence would be
        // worse than one that is reported wrongly.
        QCOMPARE(exchange(chip, copy + ones(2)).mid(copy.size()), ones(2));
        QCOMPARE(chip.memory(0x80, 32), before);
        QVERIFY(!(chip.endingOffsetStatus() & 0x80));
    }

    // A mission needs cleared memory and the EM bit (0x10) at 0. With either one missing the rate
    // is still stored like any other register value, but nothing starts.
    void rateWithoutPreconditionsStartsNothing_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<int>("control");
        QTest::newRow("memory not cleared") << false << 0x00;
        QTest::newRow("EM set") << true << 0x10;
    }
    void rateWithoutPreconditionsStartsNothing()
    {
        QFETCH(bool, cleared);
        QFETCH(int, control);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        if (cleared)
            clearMemory(chip);
        writeMemory(chip, 0x20E, bytes({control}));
        writeMemory(chip, 0x20D, bytes({5}));
        QCOMPARE(chip.peek(0x20D), uint8_t(5));
        QVERIFY(!chip.missionRunning());
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(rate without start)")));
    }

    void readMemoryCrc_data()
    {
        QTest::addColumn<int>("address");
        QTest::newRow("general page") << 0x000;
        QTest::newRow("mid page into the next") << 0x1F0;
        QTest::newRow("register page into the alarms") << 0x200;
        QTest::newRow("reserved pages") << 0x300;
        QTest::newRow("data log") << 0x1000;
        QTest::newRow("last page into past the end") << 0x1FE0;
    }
    void readMemoryCrc()
    {
        QFETCH(int, address);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        // The factor 7 makes neighbouring pages differ, as their bytes are 224 apart modulo 256,
        // so a page read from the wrong address cannot pass. It also leaves no page all zero,
        // which the checks for pages that read 00 rely on.
        for (int i = 0; i < 0x2000; ++i)
            chip.poke(i, static_cast<uint8_t>(i * 7 + 3));
        // The first block runs from the address to the end of its page: 16 bytes for 0x1F0, 32 for
        // an address at a page start. Its CRC includes the command and the address, while the next
        // page's CRC covers its 32 bytes alone, because the calculation starts anew after each
        // page.
        const int first = 32 - (address & 0x1F);
        const QByteArray head = bytes({0xA5, address & 0xFF, address >> 8});
        const QByteArray line = exchange(chip, head + ones(first + 2 + 32 + 2));
        const QByteArray page1 = line.mid(3, first);
        const QByteArray page2 = line.mid(3 + first + 2, 32);
        QCOMPARE(line.mid(3 + first, 2), expectedCrc(head + page1));
        QCOMPARE(line.mid(3 + first + 2 + 32, 2), expectedCrc(page2));
        QCOMPARE(page1 + page2, chip.memory(address, first + 32));
        // 0x320 lies in the reserved pages and 0x2000 past the end. Both read 00 although the
        // reserved bytes were poked with the pattern.
        if (address == 0x300 || address == 0x1FE0)
            QCOMPARE(page2, QByteArray(32, '\0'));
        if (address == 0x200) {
            QCOMPARE(page1.mid(0x0F, 2), bytes({0, 0})); // 0x20F, 0x210 read 00
            QCOMPARE(page2, chip.memory(0x220, 32));
            QVERIFY(page2 != QByteArray(32, '\0'));
        }
    }

    void clearMemoryPreconditions_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("clears");
        QTest::newRow("enabled by the preceding copy") << "direct" << true;
        QTest::newRow("a read in between") << "read between" << false;
        QTest::newRow("enable not set") << "not enabled" << false;
        QTest::newRow("oscillator stopped") << "stopped" << false;
        QTest::newRow("oscillator started just now") << "just started" << false;
        QTest::newRow("oscillator started 1.1 s ago") << "started before" << true;
    }
    void clearMemoryPreconditions()
    {
        QFETCH(QString, how);
        QFETCH(bool, clears);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        // One address from each area the clear is checked on: rate, delay, mission stamp, sample
        // counter, both alarm lists and the histogram, then the first and last byte of the log.
        // The value 5A tells a cleared byte from one left alone.
        for (int a : {0x20D, 0x212, 0x215, 0x21A, 0x230, 0x260, 0x840, 0x1000, 0x17FF})
            chip.poke(a, 0x5A);
        chip.poke(0x214, 0x06); // TLF, THF
        if (how == QLatin1String("just started") || how == QLatin1String("started before"))
            chip.setOscillatorRunning(false);
        if (how == QLatin1String("started before")) {
            // Writing the control register with bit 0x80 at 0 starts the oscillator. The 1.1 s
            // after it exceed the second the chip wants; in the "just started" row the start comes
            // with the enabling write itself, so no time passes.
            writeMemory(chip, 0x20E, bytes({0x00}));
            m_clock.advanceMs(1100);
        }
        const int control = how == QLatin1String("not enabled") ? 0x00
                            : how == QLatin1String("stopped")   ? 0xC0
                                                                : 0x40;
        writeMemory(chip, 0x20E, bytes({control}));
        // Reading memory changes nothing by itself, but it is a command between the enabling copy
        // and the clear, and that is enough to lose the permission.
        if (how == QLatin1String("read between"))
            exchange(chip, bytes({0xA5, 0x00, 0x00}) + ones(4));
        exchange(chip, bytes({0x3C}));

        QCOMPARE(bool(chip.peek(0x214) & 0x40), clears);
        QCOMPARE(chip.peek(0x20E) & 0x40, 0); // EMCLR does not outlive the next command
        QCOMPARE(chip.peek(0x214) & 0x06, 0x06);
        QCOMPARE(chip.peek(0x1000), uint8_t(0x5A)); // the log is never cleared
        QCOMPARE(chip.peek(0x17FF), uint8_t(0x5A));
        for (int a : {0x20D, 0x212, 0x215, 0x21A, 0x230, 0x260, 0x840})
            QCOMPARE(chip.peek(a), uint8_t(clears ? 0x00 : 0x5A));
    }

    void missionDelay_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("rate");
        QTest::newRow("no delay, 1 min") << 0 << 1;
        QTest::newRow("1 min delay, 10 min") << 1 << 10;
        QTest::newRow("5 min delay, 3 min") << 5 << 3;
        QTest::newRow("100 min delay, 255 min") << 100 << 255;
    }
    void missionDelay()
    {
        QFETCH(int, delay);
        QFETCH(int, rate);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        chip.setTemperature(21.0);
        chip.setRtc(utc(2024, 3, 10, 10, 0, 0));
        clearMemory(chip);
        m_clock.advanceMs(30000); // start at 10:00:30
        startMission(chip, rate, delay);
        QVERIFY(chip.missionRunning());
        QCOMPARE(u16(chip, 0x212), delay);
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(delay phase)")));
        // The first sample falls delay + 1 minute boundaries after the minute of the start. With
        // the start at 10:00:30, no delay gives 10:01:00 and a delay of 5 gives 10:06:00.
        const qint64 first = 1710064800000LL + (delay + 1) * kMinuteMs;
        QCOMPARE(chip.nextSampleMsecs(), first);

        m_clock.advanceMs(29000); // 10:00:59
        QCOMPARE(u16(chip, 0x212), delay);
        // The delay register counts down at minute boundaries, so a delay of 5 still reads 5 at
        // 10:00:59 and 4 at 10:01:30. Shorter delays are left out, as 0 has nothing to count and 1
        // would be down to 0 here, which the check one millisecond before the first sample covers.
        if (delay >= 2) {
            m_clock.advanceMs(31000); // 10:01:30
            QCOMPARE(u16(chip, 0x212), delay - 1);
        }
        m_clock.setMSecsSinceEpoch(first - 1);
        QCOMPARE(u24(chip, 0x21A), 0u);
        QCOMPARE(u16(chip, 0x212), 0);
        QCOMPARE(chip.memory(0x215, 5), QByteArray(5, '\0'));
        m_clock.setMSecsSinceEpoch(first + 500);
        QCOMPARE(u24(chip, 0x21A), 1u);
        QCOMPARE(u16(chip, 0x212), 0);
        const QDateTime stamp = utc(2024, 3, 10, 10, 0, 0).addSecs((delay + 1) * 60);
        QCOMPARE(chip.memory(0x215, 5),
                 bytes({(stamp.time().minute() / 10) << 4 | stamp.time().minute() % 10,
                        (stamp.time().hour() / 10) << 4 | stamp.time().hour() % 10, 0x10, 0x03, 0x24}));
        // Three more intervals after the first sample make four in all. The clock stands 500 ms
        // past each due time, so the fourth is included.
        m_clock.advanceMs(3 * rate * kMinuteMs);
        QCOMPARE(u24(chip, 0x21A), 4u);
        QCOMPARE(u24(chip, 0x21D), 4u);
        const QVector<Ds1921Chip::LoggedSample> &s = chip.samples();
        QCOMPARE(s.size(), 4);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(s[k].index, qint64(k));
            QCOMPARE(s[k].msecs, first + k * rate * kMinuteMs);
            QCOMPARE(s[k].rtcTime(), stamp.addSecs(k * rate * 60));
            // 21.0 degrees on the G is (21 + 40) * 2 = 122.
            QCOMPARE(s[k].raw, uint8_t(122));
            QCOMPARE(chip.peek(0x1000 + k), uint8_t(122));
        }
        QCOMPARE(chip.peek(0x211), uint8_t(122));
    }

    void rolloverPast2048_data()
    {
        QTest::addColumn<bool>("rollover");
        QTest::newRow("rollover off") << false;
        QTest::newRow("rollover on") << true;
    }
    void rolloverPast2048()
    {
        QFETCH(bool, rollover);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        const qint64 t0 = m_clock.currentMSecsSinceEpoch();
        // Makes the raw code equal the minutes since t0 modulo 200, so that each logged byte tells
        // which sample it came from. The first sample is at minute 1 and has code 1.
        chip.setProfile([t0](qint64 ms) { return ((ms - t0) / kMinuteMs % 200) * 0.5 - 40.0; });
        startMission(chip, 1, 0, 0, 255, rollover);
        m_clock.advanceMs(2100 * kMinuteMs + 1000);
        QCOMPARE(u24(chip, 0x21A), 2100u);
        QCOMPARE(u24(chip, 0x21D), 2100u);
        const QVector<Ds1921Chip::LoggedSample> s = chip.samples();
        QCOMPARE(s.size(), 2100);
        QVector<int> bins(64, 0);
        for (const auto &x : s) {
            QCOMPARE(int(x.raw), int((x.msecs - t0) / kMinuteMs % 200));
            ++bins[x.raw >> 2];
        }
        for (int i = 0; i < 64; ++i)
            QCOMPARE(u16(chip, 0x800 + 2 * i), bins[i]);
        for (int k = 0; k < 2048; ++k) {
            // 2100 samples exceed the log by 52. With rollover those overwrite the oldest, so slot
            // 0 holds sample 2048 and slot 51 sample 2099, while slot 52 still holds sample 52.
            // Without rollover the log keeps the first 2048, though counters and histogram go on.
            const int n = rollover && k < 2100 - 2048 ? k + 2048 : k;
            QCOMPARE(chip.peek(0x1000 + k), s[n].raw);
        }
        QVERIFY(chip.missionRunning()); // without rollover only storing stops
    }

    // Eight weeks of one-minute samples, caught up at once (bench_chip_catchup times it).
    void weeksOfSamplesCaughtUp()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::Z));
        const qint64 t0 = m_clock.currentMSecsSinceEpoch();
        chip.setProfile([t0](qint64 ms) { return 10.0 + 5.0 * std::sin(double(ms - t0) / 3.6e6); });
        startMission(chip, 1, 0, 0, 255, true);
        m_clock.advanceMs(8 * 7 * 1440 * kMinuteMs);
        QCOMPARE(chip.missionSamples(), qint64(8 * 7 * 1440));
        QCOMPARE(u24(chip, 0x21A), uint32_t(8 * 7 * 1440));
        const auto &s = chip.samples();
        // The position in the list stands for the sample's index, which holds while the list
        // starts at sample 0. With all 80640 samples kept, the last has index 80639 and lies in
        // slot 80639 % 2048 = 767.
        QCOMPARE(chip.peek(0x1000 + int((s.size() - 1) % 2048)), s.last().raw);
    }

    // A profile of points is caught up a run of equal readings at a time; the same profile
    // as a function is caught up one sample at a time. Both end in the same state: log,
    // histogram (a bin saturating), alarm entries (episodes past 255 samples and past twelve),
    // counters, stamp and the samples kept.
    void pointRunsMatchSingleSamples_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("rollover");
        QTest::newRow("G rollover") << int(Variant::G) << true;
        QTest::newRow("G no rollover") << int(Variant::G) << false;
        QTest::newRow("Z rollover") << int(Variant::Z) << true;
    }
    void pointRunsMatchSingleSamples()
    {
        QFETCH(int, variant);
        QFETCH(bool, rollover);
        const Rom rom = Ds1921Chip::makeRom(Variant(variant));
        Ds1921Chip runs(rom);
        Ds1921Chip single(rom);
        const qint64 t0 = m_clock.currentMSecsSinceEpoch();
        const qint64 day = 1440 * kMinuteMs;
        // The points bring in the awkward cases: plateaus, readings beyond both ends of the range,
        // a point 7 ms off the minute grid, and two points at the same time for a jump from 20 to
        // -10. The 47 days at 70 degrees give 67680 samples, more than the 65535 a histogram bin
        // can hold.
        runs.setProfile({{t0, 20.0}, {t0 + day, 20.0}, {t0 + 2 * day, 90.0}, {t0 + 3 * day, -45.0},
                         {t0 + 4 * day + 7, 20.0}, {t0 + 5 * day, 70.0}, {t0 + 52 * day, 70.0},
                         {t0 + 53 * day, 20.0}, {t0 + 53 * day, -10.0}, {t0 + 54 * day, 25.0}});
        // The function asks the other chip for its temperature, so both see the same values at
        // every instant and a difference can only come from the way the samples are caught up. The
        // lambda holds a reference, so runs has to outlive its use.
        single.setProfile([&runs](qint64 ms) { return runs.temperatureAt(ms); });
        const int low = Ds1921Chip::celsiusToRaw(Variant(variant), 0.0);
        const int high = Ds1921Chip::celsiusToRaw(Variant(variant), 24.0);
        startMission(runs, 1, 2, low, high, rollover);
        startMission(single, 1, 2, low, high, rollover);
        m_clock.advanceMs(56 * day + 17 * 1000);

        QCOMPARE(runs.missionSamples(), single.missionSamples());
        // With a delay of 2 the first sample is three minutes after the start. That leaves 56 *
        // 1440 - 3 + 1 samples, and the extra 17 seconds add none.
        QCOMPARE(runs.missionSamples(), qint64(56 * 1440 - 2));
        QCOMPARE(runs.memory(0, 0x2000), single.memory(0, 0x2000));
        // 70 degrees is raw 220 and bin 55 on the G. The Z clamps it to 252, bin 63, and saturates
        // there just the same.
        QCOMPARE(u16(runs, 0x800 + 2 * (Ds1921Chip::celsiusToRaw(Variant(variant), 70.0) >> 2)), 0xFFFF);
        QCOMPARE(runs.peek(0x253 + 4 * 11), uint8_t(255)); // the twelfth high entry, full
        const auto &a = runs.samples();
        const auto &b = single.samples();
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            if (a[i].index != b[i].index || a[i].msecs != b[i].msecs || a[i].raw != b[i].raw
                || a[i].rtcMsecs != b[i].rtcMsecs)
                QFAIL(qPrintable(QStringLiteral("sample %1 differs").arg(i)));
        }
        int entriesA = 0;
        int entriesB = 0;
        for (const QString &line : runs.trace())
            entriesA += line.contains(QStringLiteral("alarm entry")) ? 1 : 0;
        for (const QString &line : single.trace())
            entriesB += line.contains(QStringLiteral("alarm entry")) ? 1 : 0;
        QCOMPARE(entriesA, entriesB);
    }

    // A bus description whose mission began long ago loads in bounded time and memory: the
    // samples since then are counted, the log, histogram and alarm entries are what that many
    // samples leave, and only the latest samples are kept for inspection.
    void missionFromLongAgoLoads_data()
    {
        QTest::addColumn<qint64>("firstSampleRtcMs"); // 0: the clock's reading minus five years
        QTest::addColumn<bool>("ramp");
        QTest::newRow("five years, constant") << qint64(0) << false;
        QTest::newRow("far past, constant") << qint64(-4000000000000000LL) << false;
        QTest::newRow("far past, ramp") << qint64(-4000000000000000LL) << true;
        QTest::newRow("beyond the file limits") << qint64(-9000000000000000000LL) << false;
    }
    void missionFromLongAgoLoads()
    {
        QFETCH(qint64, firstSampleRtcMs);
        QFETCH(bool, ramp);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        chip.setRtc(utc(2024, 3, 10, 10, 0, 0));
        // The delay of 60 keeps the chip waiting, so the saved state holds no samples yet. Moving
        // its start times back then yields a description with a long mission still to be caught
        // up.
        startMission(chip, 1, 60, 0, 200, true);
        const qint64 reading = bcdReading(utc(2024, 3, 10, 10, 0, 0));
        // Mirrors the limit used when loading: a time before -4e15 ms counts as -4e15. In the last
        // row the description carries the value beyond it, and the expected count is taken from
        // the limit.
        const qint64 first = firstSampleRtcMs != 0 ? std::max(firstSampleRtcMs, -4000000000000000LL)
                                                   : reading - 5 * 365 * 1440 * kMinuteMs;
        QJsonObject description = withMission(
            saved(chip),
            {{QStringLiteral("firstSampleRtcMs"), double(firstSampleRtcMs != 0 ? firstSampleRtcMs : first)},
             {QStringLiteral("startRtcMs"), double(first - 61 * kMinuteMs)}});
        const qint64 now = m_clock.currentMSecsSinceEpoch();
        if (ramp)
            description.insert(QStringLiteral("profile"),
                               QJsonObject{{QStringLiteral("points"),
                                            QJsonArray{QJsonArray{-4e15, -40.0}, QJsonArray{double(now), 85.0}}}});
        else
            description.insert(QStringLiteral("profile"), QJsonObject{{QStringLiteral("celsius"), 70.0}});

        QString error;
        const auto loaded = made<Ds1921Chip>(description, &error);
        QVERIFY2(loaded, qPrintable(error));
        // One sample at the first instant and one per full minute since. Five years give 5 * 365 *
        // 1440 + 1 = 2628001, which fits the 24-bit counters; the far past gives tens of thousands
        // of millions, so the registers show the count modulo 2^24 while missionSamples() keeps it
        // whole.
        const qint64 expected = (reading - first) / kMinuteMs + 1;
        QCOMPARE(loaded->missionSamples(), expected);
        QCOMPARE(u24(*loaded, 0x21A), uint32_t(expected & 0xFFFFFF));
        QCOMPARE(u24(*loaded, 0x21D), uint32_t(expected & 0xFFFFFF));
        const auto &s = loaded->samples();
        // Between 65536 and 131072 samples are kept. The lower bound makes sure that dropping old
        // ones leaves a useful stretch, and the index checks below show that the newest are the
        // ones that stay.
        QVERIFY(s.size() <= (1 << 17));
        QVERIFY(s.size() >= (1 << 16));
        QCOMPARE(s.last().index, expected - 1);
        // The last sample lies before now by the part of a minute that is left over. In the
        // five-year row the distance is a whole number of minutes, so it falls exactly on now.
        QCOMPARE(s.last().msecs, now - (reading - first) % kMinuteMs);
        QCOMPARE(s[s.size() - 2].index, expected - 2);
        const uint8_t last = ramp ? uint8_t(250) : uint8_t(220);
        QCOMPARE(s.last().raw, last);
        QCOMPARE(loaded->peek(0x211), last);
        QCOMPARE(loaded->peek(0x1000 + int((expected - 1) % 2048)), last);
        if (!ramp) {
            QCOMPARE(loaded->memory(0x1000, 2048), QByteArray(2048, char(220)));
            QCOMPARE(u16(*loaded, 0x800 + 2 * (220 >> 2)), 0xFFFF);
            for (int j = 0; j < 12; ++j)
                QCOMPARE(loaded->memory(0x250 + 4 * j, 4), bytes({(255 * j) & 0xFF, (255 * j) >> 8, 0, 255}));
        } else {
            // Every code of the ramp up to the top was measured at least once.
            for (int bin = 0; bin < 63; ++bin)
                QVERIFY(u16(*loaded, 0x800 + 2 * bin) > 0);
        }

        QVERIFY(sameWhenRemade(*loaded, 0x2000));
    }

    void histogramSaturates()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        chip.setTemperature(25.0); // raw 130, bin 32
        startMission(chip, 1, 0);
        // Bin 32 has its two bytes at 0x800 + 64, and they are set to 0xFFFE. Of the three samples
        // the first takes it to 0xFFFF and the others must not wrap it to 0. The poke comes after
        // startMission(), whose clear would wipe it out.
        chip.poke(0x800 + 64, 0xFE);
        chip.poke(0x800 + 65, 0xFF);
        m_clock.advanceMs(3 * kMinuteMs + 1000);
        QCOMPARE(u24(chip, 0x21A), 3u);
        QCOMPARE(u16(chip, 0x800 + 64), 0xFFFF);
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(histogram saturates)")));
    }

    void alarmEpisodes()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        // Sample k: 0-9 in range, 10-309 low (300 samples), 310-319 in, 320-324 high, then in.
        qint64 first = 0;
        // The profile counts from the first sample, whose time is known only once the mission has
        // started. It therefore captures first by reference, and first must be set before the
        // clock moves and samples are taken.
        chip.setProfile([&first](qint64 ms) {
            const qint64 k = (ms - first) / kMinuteMs;
            if (k >= 10 && k < 310)
                return -15.0; // raw 50
            if (k >= 320 && k < 325)
                return 70.0; // raw 220
            return 10.0; // raw 100
        });
        startMission(chip, 1, 0, 60, 200);
        first = chip.nextSampleMsecs();
        m_clock.advanceMs(330 * kMinuteMs);
        QCOMPARE(u24(chip, 0x21A), 330u);
        // An entry is a three-byte index, low byte first, and a count. The 300 low samples begin
        // at 10 and fill one entry with 255; the other 45 go to a second that begins at 265, or
        // 0x109, stored as 09 01 00. The high episode begins at 320, or 0x140, and lasts 5.
        QCOMPARE(chip.memory(0x220, 12), bytes({10, 0, 0, 255, 9, 1, 0, 45, 0, 0, 0, 0}));
        QCOMPARE(chip.memory(0x250, 8), bytes({0x40, 1, 0, 5, 0, 0, 0, 0}));
        QCOMPARE(chip.peek(0x214) & 0x06, 0x06);
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(alarm index)")));
    }

    void alarmEntriesLimitedToTwelve()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        qint64 first = 0;
        // Episodes of two samples every three: low at k = 3j, 3j + 1.
        chip.setProfile([&first](qint64 ms) { return ((ms - first) / kMinuteMs % 3 == 2) ? 10.0 : -30.0; });
        startMission(chip, 1, 0, 60, 250);
        first = chip.nextSampleMsecs();
        m_clock.advanceMs(14 * 3 * kMinuteMs);
        QCOMPARE(u24(chip, 0x21A), 42u);
        // 42 samples hold 14 low episodes, but the list has room for 12: entry 1 reads 3, 0, 0, 2.
        // The list ends at 0x24F, so a thirteenth entry would land in the high list at 0x250,
        // which the check after the loop would notice.
        for (int j = 0; j < 12; ++j)
            QCOMPARE(chip.memory(0x220 + 4 * j, 4), bytes({3 * j, 0, 0, 2}));
        QCOMPARE(chip.memory(0x250, 48), QByteArray(48, '\0'));
        QCOMPARE(chip.peek(0x214) & 0x06, 0x04);
    }

    // The registers are seconds, minutes, hours, day of the week, date, month and year in BCD. In
    // the hours, 0x40 selects the 12-hour form and 0x20 then means PM, so 0x71 is 11 PM and 0x52
    // is 12 AM. Bit 0x80 of the month is the century bit and flips when the year goes from 99 to
    // 00. The day of the week steps from 7 to 1 at midnight.
    void rtcBcd_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("24 h, century rolls")
            << bytes({0x59, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}) << 1
            << bytes({0x00, 0x00, 0x00, 0x01, 0x01, 0x81, 0x00});
        QTest::newRow("century bit back to 0")
            << bytes({0x58, 0x59, 0x23, 0x03, 0x31, 0x92, 0x99}) << 2
            << bytes({0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x00});
        QTest::newRow("12 h, 11 PM to 12 AM")
            << bytes({0x59, 0x59, 0x71, 0x02, 0x28, 0x02, 0x24}) << 1
            << bytes({0x00, 0x00, 0x52, 0x03, 0x29, 0x02, 0x24});
        QTest::newRow("12 h, 11 AM to 12 PM")
            << bytes({0x59, 0x59, 0x51, 0x02, 0x28, 0x02, 0x23}) << 1
            << bytes({0x00, 0x00, 0x72, 0x02, 0x28, 0x02, 0x23});
        QTest::newRow("12 h, 12 PM to 1 PM")
            << bytes({0x59, 0x59, 0x72, 0x05, 0x15, 0x06, 0x24}) << 1
            << bytes({0x00, 0x00, 0x61, 0x05, 0x15, 0x06, 0x24});
        QTest::newRow("no leap day in 2023")
            << bytes({0x00, 0x00, 0x12, 0x02, 0x28, 0x02, 0x23}) << 86400
            << bytes({0x00, 0x00, 0x12, 0x03, 0x01, 0x03, 0x23});
        QTest::newRow("hours later")
            << bytes({0x30, 0x15, 0x08, 0x01, 0x10, 0x03, 0x24}) << 3 * 3600 + 45
            << bytes({0x15, 0x16, 0x11, 0x01, 0x10, 0x03, 0x24});
    }
    void rtcBcd()
    {
        QFETCH(QByteArray, set);
        QFETCH(int, seconds);
        QFETCH(QByteArray, expected);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        writeMemory(chip, 0x200, set);
        QCOMPARE(chip.memory(0x200, 7), set);
        m_clock.advanceMs(seconds * 1000LL);
        const QByteArray line = exchange(chip, bytes({0xA5, 0x00, 0x02}) + ones(7));
        QCOMPARE(line.mid(3), expected);
    }

    void oscillatorStopFreezesClock()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        writeMemory(chip, 0x200, bytes({0x00, 0x00, 0x12, 0x01, 0x01, 0x01, 0x24}));
        m_clock.advanceMs(5000);
        // Bit 0x80 of the control register stops the oscillator. The clock then keeps the time it
        // had reached, 12:00:05, through the next three hours.
        writeMemory(chip, 0x20E, bytes({0x80}));
        QVERIFY(!chip.oscillatorRunning());
        m_clock.advanceMs(3 * 3600 * 1000LL);
        QCOMPARE(chip.memory(0x200, 7), bytes({0x05, 0x00, 0x12, 0x01, 0x01, 0x01, 0x24}));

        // Clear memory and a mission start both want the oscillator running for a second.
        writeMemory(chip, 0x20E, bytes({0x40}));
        exchange(chip, bytes({0x3C}));
        QVERIFY(!(chip.peek(0x214) & 0x40));
        m_clock.advanceMs(1100);
        clearMemory(chip);
        QVERIFY(chip.peek(0x214) & 0x40);
        QCOMPARE(chip.memory(0x200, 2), bytes({0x06, 0x00}));

        writeMemory(chip, 0x20E, bytes({0x80}));
        writeMemory(chip, 0x20E, bytes({0x00}));
        writeMemory(chip, 0x20D, bytes({1}));
        QVERIFY(!chip.missionRunning());
        m_clock.advanceMs(1000);
        // The rate has to be written again: the refused attempt stored it, but a stored rate does
        // not start a mission later by itself. One full second is enough this time, and the
        // cleared state outlasted the refused start.
        writeMemory(chip, 0x20D, bytes({1}));
        QVERIFY(chip.missionRunning());
    }

    // During a mission, writes to the rows' addresses up to 0x213 end it, even where the register
    // itself is read-only and keeps its value. The status register ends it only when MIP (0x20) is
    // written as 0. General memory and the stamp at 0x215 leave it running.
    void missionEndsByRegisterWrite_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("assumed");
        QTest::newRow("threshold") << 0x20B << 0x33 << true << true;
        QTest::newRow("read-only latest conversion") << 0x211 << 0x33 << true << true;
        QTest::newRow("start delay") << 0x213 << 0x01 << true << true;
        QTest::newRow("status with MIP kept") << 0x214 << 0x20 << false << false;
        QTest::newRow("status with MIP cleared") << 0x214 << 0x00 << true << false;
        QTest::newRow("general memory") << 0x080 << 0x33 << false << false;
        QTest::newRow("mission stamp (read-only, past 0x213)") << 0x215 << 0x33 << false << false;
    }
    void missionEndsByRegisterWrite()
    {
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(bool, ends);
        QFETCH(bool, assumed);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        chip.setTemperature(-35.0); // raw 10: a low alarm
        startMission(chip, 1, 0, 20, 250);
        // The extra second puts the writes below outside the conversion that follows a sample.
        // During one, a copy is refused, as conversionCollision() shows.
        m_clock.advanceMs(2 * kMinuteMs + 1000);
        QCOMPARE(u24(chip, 0x21A), 2u);
        const uint8_t latest = chip.peek(0x211);
        const uint8_t stamp = chip.peek(0x215);
        chip.clearTrace();
        writeMemory(chip, address, bytes({value}));
        QCOMPARE(chip.missionRunning(), !ends);
        QCOMPARE(traceHas(chip, QStringLiteral("ASSUMED(write ends mission)")), assumed);
        if (address == 0x211)
            QCOMPARE(chip.peek(0x211), latest);
        else if (address == 0x215)
            QCOMPARE(chip.peek(0x215), stamp);
        else if (address != 0x214)
            QCOMPARE(chip.peek(address), uint8_t(value));
        else
            QCOMPARE(chip.peek(0x214) & 0x04, 0); // a flag written 0 is cleared
        m_clock.advanceMs(5 * kMinuteMs);
        // Five more minutes tell a mission that ended from one that merely reports it: the counter
        // stays at 2 or goes on to 7.
        QCOMPARE(u24(chip, 0x21A), ends ? 2u : 7u);
    }

    void statusFlagsClearOnly()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        chip.poke(0x214, 0x47); // MEMCLR, TLF, THF, TAF
        // A flag stays set only where the written bit is 1 and the flag was set already: 0x47 &
        // 0xFB = 0x43. The mask in the check leaves out the top bit, which does not belong to
        // these flags.
        writeMemory(chip, 0x214, bytes({0xFB})); // clears TLF only; MEMCLR, MIP cannot be set
        QCOMPARE(chip.peek(0x214) & 0x7F, 0x43);
    }

    // After each sample the chip is busy for a time that depends on the variant: up to 90 ms on
    // the G and 360 ms on the Z, with the end itself already free. The rows sit on both sides of
    // these limits.
    void conversionCollision_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("collides");
        QTest::newRow("G at the boundary") << int(Variant::G) << 0 << true;
        QTest::newRow("G 89 ms after") << int(Variant::G) << 89 << true;
        QTest::newRow("G 90 ms after") << int(Variant::G) << 90 << false;
        QTest::newRow("H 200 ms after") << int(Variant::H) << 200 << true;
        QTest::newRow("Z 359 ms after") << int(Variant::Z) << 359 << true;
        QTest::newRow("Z 360 ms after") << int(Variant::Z) << 360 << false;
        QTest::newRow("mid-minute") << int(Variant::Z) << 30000 << false;
    }
    void conversionCollision()
    {
        QFETCH(int, variant);
        QFETCH(int, afterMs);
        QFETCH(bool, collides);
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant(variant)));
        chip.setTemperature(20.0);
        startMission(chip, 1, 0);
        m_clock.setMSecsSinceEpoch(chip.nextSampleMsecs() + kMinuteMs + afterMs);
        QCOMPARE(chip.busy(), collides);
        const QByteArray head = bytes({0xA5, 0x00, 0x02});
        const QByteArray line = exchange(chip, head + ones(34));
        if (collides) {
            // A busy chip leaves the line at ones, for the data and for the CRC. Ones are not the
            // CRC of 32 ones, so a host that checks it notices that the page is no good.
            QCOMPARE(line.mid(3), ones(34));
            QVERIFY(line.mid(35, 2) != expectedCrc(head + line.mid(3, 32)));
            // A copy during the conversion is refused and changes nothing.
            writeMemory(chip, 0x080, bytes({0x11}));
            QCOMPARE(chip.peek(0x080), uint8_t(0xFF));
        } else {
            QCOMPARE(line.mid(35, 2), expectedCrc(head + line.mid(3, 32)));
            QCOMPARE(at(line, 3 + 0x14) & 0x90, 0x80); // TCB 1, SIP 0
            QCOMPARE(u24(chip, 0x21A), 2u);
        }

        // With the modelling of conversions switched off, the same read works at once, even at an
        // instant at which the chip was busy before.
        chip.setConversionBusy(false);
        QCOMPARE(exchange(chip, head + ones(34)).mid(35, 2), expectedCrc(head + chip.memory(0x200, 32)));
    }

    void convertCommand()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::H));
        chip.setTemperature(30.0); // raw 124
        exchange(chip, bytes({0x44}));
        QVERIFY(chip.busy());
        QCOMPARE(exchange(chip, bytes({0xA5, 0x11, 0x02, 0xFF})).mid(3), ones(1));
        // Longer than the conversion time of any variant tested above. The result then stands at
        // 0x211, and the counter at 0x21D goes up while the mission counter at 0x21A does not, as
        // no mission is running.
        m_clock.advanceMs(400);
        QCOMPARE(chip.peek(0x211), uint8_t(124));
        QCOMPARE(u24(chip, 0x21D), 1u);
        QCOMPARE(u24(chip, 0x21A), 0u);

        startMission(chip, 1, 0);
        chip.setTemperature(20.0);
        // A conversion asked for during a mission does nothing: the old reading of 124 and the
        // count of 1 stay, although the temperature is now 20. Both also outlived the clear in
        // startMission().
        exchange(chip, bytes({0x44}));
        QCOMPARE(chip.peek(0x211), uint8_t(124));
        QCOMPARE(u24(chip, 0x21D), 1u);
    }

    void stateSurvivesSaveAndLoad()
    {
        const Rom rom = Ds1921Chip::makeRom(Variant::Z, 0x42);
        Ds1921Chip chip(rom);
        const qint64 t0 = m_clock.currentMSecsSinceEpoch();
        chip.setProfile({{t0, 0.0}, {t0 + 600 * kMinuteMs, 25.0}});
        // The chip's time is set apart from the clock and in 12-hour form, so a loaded chip that
        // took its time or mode from somewhere else would show different registers.
        chip.setRtc(utc(2024, 5, 1, 8, 0, 0), true);
        startMission(chip, 2, 3, 20, 200, true);
        writeMemory(chip, 0x080, bytes({0x48, 0x69, 0x00}));
        m_clock.advanceMs(30 * kMinuteMs);

        QJsonObject description = saved(chip);
        QString error;
        const auto copy = made<Ds1921Chip>(description, &error);
        QVERIFY2(copy, qPrintable(error));
        QCOMPARE(copy->model(), QStringLiteral("DS1921Z"));

        // The two chips now run on separately over 500 minutes. Comparing them after that, and not
        // right after loading, also checks what memory does not show, such as the profile and the
        // time of the next sample.
        m_clock.advanceMs(500 * kMinuteMs + 7000);
        QCOMPARE(copy->memory(0, 0x2000), chip.memory(0, 0x2000));
        QCOMPARE(copy->missionSamples(), chip.missionSamples());
        QVERIFY(copy->missionRunning());
        QVERIFY(copy->twelveHourMode());
        QCOMPARE(copy->peek(0x202) & 0x40, 0x40);

        // The ROM key says Z, so a description that calls the chip a G contradicts itself and must
        // be refused with a reason.
        description.insert(QStringLiteral("model"), QStringLiteral("DS1921G"));
        QVERIFY(!made<Ds1921Chip>(description, &error));
        QVERIFY(!error.isEmpty());
    }

    void handWrittenDescription()
    {
        QJsonObject description = handWritten(QStringLiteral("DS1921H"), QStringLiteral("2024-07-01T12:34:56"));
        description.insert(
            QStringLiteral("profile"),
            QJsonObject{{QStringLiteral("points"),
                         QJsonArray{QJsonObject{{QStringLiteral("time"), QStringLiteral("2024-03-10T11:00:00")},
                                                {QStringLiteral("celsius"), 20.0}},
                                    QJsonObject{{QStringLiteral("time"), QStringLiteral("2024-03-10T12:00:00")},
                                                {QStringLiteral("celsius"), 30.0}}}}});
        QString error;
        const auto chip = made<Ds1921Chip>(description, &error);
        QVERIFY2(chip, qPrintable(error));
        QCOMPARE(chip->variant(), Variant::H);
        QCOMPARE(chip->memory(0x200, 7), bytes({0x56, 0x34, 0x12, 0x01, 0x01, 0x07, 0x24}));
        // 10:30 UTC is 11:30 in Berlin: half way up the ramp.
        QCOMPARE(chip->temperatureAt(m_clock.currentMSecsSinceEpoch() + 30 * kMinuteMs), 25.0);

        QJsonObject broken = description;
        // Two bytes are far too few for the chip's memory. The text is valid hexadecimal, so it is
        // the length that gets it refused.
        broken.insert(QStringLiteral("memory"), QStringLiteral("00ff"));
        QVERIFY(!made<Ds1921Chip>(broken, &error));
        QVERIFY(!error.isEmpty());
    }

    void rtcAlarmSetsTaf()
    {
        Ds1921Chip chip(Ds1921Chip::makeRom(Variant::G));
        writeMemory(chip, 0x200, bytes({0x00, 0x00, 0x08, 0x01, 0x01, 0x01, 0x24}));
        // Bit 0x80 in the hour and day bytes takes them out of the comparison. The 9 in 0x89
        // therefore does not matter, and the alarm already comes at 08:15:30.
        writeMemory(chip, 0x207, bytes({0x30, 0x15, 0x89, 0x80})); // any hour and day at :15:30
        m_clock.advanceMs(15 * kMinuteMs + 29000);
        QCOMPARE(chip.peek(0x214) & 0x01, 0);
        m_clock.advanceMs(1000);
        QCOMPARE(chip.peek(0x214) & 0x01, 0x01);
        writeMemory(chip, 0x214, bytes({0x00}));
        QCOMPARE(chip.peek(0x214) & 0x01, 0);
        // Clearing the flag does not switch the alarm off; it matches again at 15:30 past the next
        // hour and sets the flag once more.
        m_clock.advanceMs(3 * 3600 * 1000LL);
        QCOMPARE(chip.peek(0x214) & 0x01, 0x01);
    }

    void throughTheBus()
    {
        Bus bus;
        auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Variant::G, 0x77));
        bus.attach(chip);
        QCOMPARE(bus.reset(), 1);
        // After a bus reset this 0x55 is addressed to the ROM layer and selects the device whose
        // eight bytes follow. Inside an exchange() with the chip alone the same value is the copy
        // command, since that call begins past the selection.
        bus.touchByte(0x55);
        for (uint8_t b : chip->rom())
            bus.touchByte(b);
        QByteArray page;
        for (int b : {0xA5, 0x00, 0x02})
            bus.touchByte(static_cast<uint8_t>(b));
        // 32 bytes of the register page and the two CRC bytes. The clock stands still, so the page
        // can be compared with the memory read afterwards.
        for (int i = 0; i < 34; ++i)
            page.append(static_cast<char>(bus.touchByte(0xFF)));
        QCOMPARE(page.mid(32), expectedCrc(bytes({0xA5, 0x00, 0x02}) + page.left(32)));
        QCOMPARE(page.left(32), chip->memory(0x200, 32));
        QVERIFY(bus.traceLines().join(QLatin1Char('\n')).contains(QStringLiteral("A5 read memory 0200")));
    }
};

QTEST_GUILESS_MAIN(TestDs1921Chip)
#include "tst_ds1921chip.moc"
