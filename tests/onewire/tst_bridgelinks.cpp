// The DS2480B and DS2490 links against their emulated bridges: what each primitive sends
// and answers, blocks of bytes, the set-up with the DS2480B's faster rate, the strong
// pull-up holds, resynchronisation after a failed transfer or a block cut off, and an
// adapter unplugged while it works.

#include "echochip.h"

#include "foundation/core/clock.h"
#include "onewire/emulator/bus.h"
#include "onewire/port.h"
#include "onewire/serialport.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/warningcapture.h"

#include <QtTest>

using namespace onewire;
using namespace onewire::emu;
using testbridge::Bridge;
using testbridge::BridgePort;

// Makes Bridge storable in a QVariant, which addColumn<Bridge> and QFETCH need. The macro
// specialises a template at global scope, so it has to stand outside the unnamed namespace and
// before the first use as a column type.
Q_DECLARE_METATYPE(Bridge)

namespace {

// The last byte of a 1-Wire ROM is a CRC-8 over the seven before it, so both constants write it as
// zero and pass through withCrc.
const Rom kIdChip = withCrc(Rom{0x81, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x00});
const Rom kEchoChip = withCrc(Rom{0x7E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00});

// Reads the two block notations of the scripts. "55.A3.0F" gives the bytes 55, A3 and 0F; "200*C3"
// gives 200 bytes of C3, with the count in decimal and the value in hex. A part that is not valid
// hex becomes 00, since toInt() returns 0 on failure, so a typing error in a script shows up only
// as a wrong answer.
QVector<uint8_t> blockBytes(const QString &text)
{
    QVector<uint8_t> bytes;
    const int star = text.indexOf(QLatin1Char('*'));
    if (star > 0)
        return QVector<uint8_t>(text.left(star).toInt(),
                                static_cast<uint8_t>(text.mid(star + 1).toInt(nullptr, 16)));
    for (const QString &b : text.split(QLatin1Char('.')))
        bytes << static_cast<uint8_t>(b.toInt(nullptr, 16));
    return bytes;
}

// The counterpart of blockBytes for the answers: two upper-case digits for each byte, padded with
// a zero, so 0x0F becomes "0F". The expected answers in the tables are compared as text and must
// be written in exactly this form.
QString hexBytes(const QVector<uint8_t> &bytes)
{
    QStringList text;
    for (uint8_t b : bytes)
        text << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return text.join(QLatin1Char('.'));
}

// An emulated bus behind a bridge, and the link a session would open on it.
struct Rig
{
    // Picks the devices by looking for "id" and "echo" in the text; an empty text leaves the bus
    // without a device. The clock scope gets the address of the clock member, which is why clock
    // is declared before scope.
    Rig(Bridge bridge, const QString &chips)
        : scope(&clock)
        , bus(std::make_shared<Bus>())
    {
        if (chips.contains(QStringLiteral("id")))
            bus->addRomDevice(kIdChip);
        if (chips.contains(QStringLiteral("echo"))) {
            echo = std::make_shared<EchoChip>(kEchoChip);
            bus->attach(echo);
        }
        // openPort() takes no argument that names an adapter, so the emulated bridge must already
        // exist when it is called. The link may come back null; the tests check it before they use
        // it.
        port = std::make_unique<BridgePort>(bridge, bus);
        link = openPort();
    }
    // The link goes first, while the emulated bridge it talks to is still there, and the bridge
    // goes before the bus and the clock. Keep this order if a member is added or moved.
    ~Rig()
    {
        link.reset();
        port.reset();
    }

    // The port holds one of the two emulators, and a null ds2480b() means that it is the DS2490.
    // The other helpers choose in the same way.
    QStringList bridgeTrace() const
    {
        if (port->ds2480b())
            return port->ds2480b()->trace();
        return port->ds2490()->trace();
    }
    // Starts the records afresh, so that what follows is measured without the traffic of the
    // set-up. The bus has to be cleared along with the bridge: holds() and busWrites() read its
    // trace, while the limits on resets, bit slots and bytes read the counters behind time().
    void clear()
    {
        if (port->ds2480b()) {
            port->ds2480b()->clearTrace();
            port->ds2480b()->clearCounts();
        } else {
            port->ds2490()->clearTrace();
            port->ds2490()->clearTransfers();
        }
        bus->clearTrace();
        bus->resetTime();
    }
    // The bridge's traffic: bytes each way, or transfers by kind.
    QString traffic() const
    {
        if (port->ds2480b())
            return QStringLiteral("in %1 out %2").arg(port->ds2480b()->bytesReceived()).arg(port->ds2480b()->bytesSent());
        const testbridge::Ds2490Emulator::Transfers &t = port->ds2490()->transfers();
        QString text = QStringLiteral("control %1 interrupt %2 bulk-in %3").arg(t.control).arg(t.interruptIn).arg(t.bulkIn);
        // Bulk-out transfers and cleared halts are named only when there were some, so the
        // expected text of a row without them ends at "bulk-in". A bulk-in count of zero is still
        // written out, which lets a row state that nothing was fetched.
        if (t.bulkOut)
            text += QStringLiteral(" bulk-out %1").arg(t.bulkOut);
        if (t.clearHalt)
            text += QStringLiteral(" clear-halt %1").arg(t.clearHalt);
        return text;
    }
    // The lengths of the strong pull-ups the line saw, in order and in microseconds: a wait of
    // w750 during a hold gives 750000. A hold that is ended before the clock moves is listed too,
    // as 0.
    QVector<int> holds() const
    {
        QVector<int> micros;
        for (const TraceEvent &e : bus->trace()) {
            if (e.kind == TraceEvent::Kind::StrongPullup)
                micros << static_cast<int>(e.micros);
        }
        return micros;
    }
    // Counts how often one byte value was written on the line. The tests use it to show that a
    // failed transfer is not repeated, which works because the bytes of their blocks are all
    // different.
    int busWrites(int byte) const
    {
        int n = 0;
        for (const TraceEvent &e : bus->trace())
            n += (e.kind == TraceEvent::Kind::Write && e.value == byte) ? 1 : 0;
        return n;
    }

    // Runs a script of primitives: R reset, b0/b1 a bit, xNN a byte, kNN.NN... a block
    // (kCOUNT*NN: COUNT bytes NN), yNN.NN... the same written without its answers ("ok"/
    // "fail"), S strong pull-up after the next byte, N strong pull-up
    // now, L normal level, wMS wait on the clock. Answers one token per primitive (-1, the
    // value or the block's bytes joined by dots, "ok"/"fail").
    QString run(const QString &script)
    {
        // A wait adds no token, so answers can be fewer than primitives: "R xCC S x44 w750 L xFF"
        // has seven steps and gives the six answers "1 CC ok 44 ok BB".
        QStringList answers;
        for (const QString &op : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QChar c = op.at(0);
            if (c == QLatin1Char('R')) {
                answers << QString::number(link->reset());
            } else if (c == QLatin1Char('b')) {
                answers << QString::number(link->touchBit(op.mid(1).toInt()));
            } else if (c == QLatin1Char('x')) {
                // Any negative result is written as "-1". A byte FF read from the line is "FF", so
                // a failure cannot be mistaken for an idle line.
                const int v = link->touchByte(static_cast<uint8_t>(op.mid(1).toInt(nullptr, 16)));
                answers << (v < 0 ? QStringLiteral("-1") : QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper());
            } else if (c == QLatin1Char('k')) {
                // touchBlock() works in place: the bytes that went out are replaced by those read
                // back. They are therefore turned into text only after the call has succeeded.
                QVector<uint8_t> bytes = blockBytes(op.mid(1));
                answers << (link->touchBlock(bytes.data(), bytes.size()) ? hexBytes(bytes) : QStringLiteral("-1"));
            } else if (c == QLatin1Char('y')) {
                const QVector<uint8_t> bytes = blockBytes(op.mid(1));
                answers << (link->writeBlock(bytes.data(), bytes.size()) ? QStringLiteral("ok")
                                                                         : QStringLiteral("fail"));
            } else if (c == QLatin1Char('w')) {
                // Moves the virtual clock by hand. This is what gives a hold its length, so the
                // expected lengths can be exact numbers instead of ranges.
                clock.advanceMs(op.mid(1).toInt());
            } else {
                // S and N have levels of their own; whatever letter is left ends up as the normal
                // level, so L is not checked for, and a mistyped letter runs as L.
                const Link::Level level = c == QLatin1Char('S') ? Link::Level::StrongPullupAfterByte
                    : c == QLatin1Char('N')                      ? Link::Level::StrongPullupNow
                                                                 : Link::Level::Normal;
                answers << (link->setLevel(level) ? QStringLiteral("ok") : QStringLiteral("fail"));
            }
        }
        return answers.join(QLatin1Char(' '));
    }

    // The order of these members matters: they are built from top to bottom and destroyed from
    // bottom to top. The scope refers to the clock, the port is built on the bus, and the link
    // talks to the port.
    vl::VirtualClock clock;
    vl::ClockScope scope;
    std::shared_ptr<Bus> bus;
    // Null unless the chips text names "echo". The rig keeps its own reference so that a test can
    // look at what the chip received.
    std::shared_ptr<EchoChip> echo;
    std::unique_ptr<BridgePort> port;
    std::unique_ptr<Link> link;
};

} // namespace

// Qt Test runs each slot once for every row its _data partner adds, or once if it has none. Every
// run builds a Rig of its own, so no bridge, bus or clock state passes from one row to the next.
class TestBridgeLinks : public QObject
{
    Q_OBJECT

private slots:
    void primitives_data();
    void primitives();
    void setupOrder_data();
    void setupOrder();
    void failedTransferResynchronises_data();
    void failedTransferResynchronises();
    void unpluggedWhileWorking_data();
    void unpluggedWhileWorking();
    void neverIdleAtSetupFailsIt();
    void blockCutOff_data();
    void blockCutOff();
    void rateChange_data();
    void rateChange();
    void bytesAheadOfTheBufferAreLost();
};

void TestBridgeLinks::primitives_data()
{
    // The rows below stream their values in the order of these columns, and each value must have
    // exactly the column's type. That is why an empty list of holds is passed as the typed
    // variable "none".
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("chips");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QString>("traffic"); // empty: not checked
    QTest::addColumn<QVector<int>>("holds");
    QTest::addColumn<QString>("warning");

    const QVector<int> none;
    // The trace of the byte 44 with the pull-up armed. The DS2480B link sends it as eight bit
    // commands, least significant bit first: 44 is 01000100 in binary, so the third and seventh
    // are ones (95) and the others zeros (85). The last goes out as 87 instead of 85, and the
    // pull-up comes on right after it, with no gap for another command.
    const QStringList ds2480bPullupByte44{
        "config 3F -> 3E", "bit 85 -> 84", "bit 85 -> 84", "bit 95 -> 97", "bit 85 -> 84",
        "bit 85 -> 84",    "bit 85 -> 84", "bit 95 -> 97", "bit 87 -> 84", "strong pull-up on"};
    // A hold on the DS2490 can end in two ways. Going back to the normal level halts the bridge
    // and then resumes it, while a following command ends the hold by itself and needs neither
    // step.
    const QStringList ds2490PullupEnd{"HALT_EXE_IDLE", "strong pull-up off (halted)", "RESUME_EXE"};
    const QString ds2490NextEnds = QStringLiteral("strong pull-up off (next command)");

    // DS2480B
    Bridge b = Bridge::Ds2480b;
    // The last two bits of the answer to C5 tell the outcome: CD is presence, CE an alarming
    // presence, CF no presence and CC a short. The link reports 1 for the first two, 0 for none
    // and -1 with a warning for a short. As both bridges have rows with the same label, rowName
    // gets the bridge as well.
    QTest::newRow(qPrintable(rowName(b, "reset, presence")))
        << b << "id" << "" << "R" << "1" << QStringList{"reset C5 -> CD"} << "in 1 out 1" << none << "";
    QTest::newRow(qPrintable(rowName(b, "reset, alarming presence")))
        << b << "id" << "alarming" << "R" << "1" << QStringList{"reset C5 -> CE"} << "in 1 out 1" << none << "";
    QTest::newRow(qPrintable(rowName(b, "reset, no presence")))
        << b << "" << "" << "R" << "0" << QStringList{"reset C5 -> CF"} << "in 1 out 1" << none << "";
    QTest::newRow(qPrintable(rowName(b, "reset, short")))
        << b << "id" << "short" << "R" << "-1" << QStringList{"reset C5 -> CC"} << "in 1 out 1" << none
        << "the 1-Wire line is shorted";
    QTest::newRow(qPrintable(rowName(b, "bit 1")))
        << b << "" << "" << "b1" << "1" << QStringList{"bit 95 -> 97"} << "in 1 out 1" << none << "";
    QTest::newRow(qPrintable(rowName(b, "bit 0")))
        << b << "" << "" << "b0" << "0" << QStringList{"bit 85 -> 84"} << "in 1 out 1" << none << "";
    // Three bytes go in for two data bytes: the switch to data mode comes once, before the first,
    // and brings no answer. The second byte finds the bridge already in data mode.
    QTest::newRow(qPrintable(rowName(b, "byte")))
        << b << "" << "" << "x55 xA3" << "55 A3" << QStringList{"mode data", "data 55 -> 55", "data A3 -> A3"}
        << "in 3 out 2" << none << "";
    // In data mode E3 is the code that leads back to command mode, so a data byte E3 is sent
    // twice. That makes six bytes in: C5, the mode switch, CC, E3, E3 and FF; the doubled byte
    // still has one answer. The echo chip then returns the complement of what it got, 1C for E3.
    QTest::newRow(qPrintable(rowName(b, "E3 written")))
        << b << "echo" << "" << "R xCC xE3 xFF" << "1 CC E3 1C"
        << QStringList{"reset C5 -> CD", "mode data", "data CC -> CC", "data E3 -> E3", "data FF -> 1C"}
        << "in 6 out 4" << none << "";
    // The doubling concerns only what is sent. Here the chip got 1C and so answers E3, which comes
    // back as a single byte: five bytes in, four out.
    QTest::newRow(qPrintable(rowName(b, "E3 read")))
        << b << "echo" << "" << "R xCC x1C xFF" << "1 CC 1C E3"
        << QStringList{"reset C5 -> CD", "mode data", "data CC -> CC", "data 1C -> 1C", "data FF -> E3"}
        << "in 5 out 4" << none << "";
    QTest::newRow(qPrintable(rowName(b, "reset after data")))
        << b << "id" << "" << "x55 R" << "55 1" << QStringList{"mode data", "data 55 -> 55", "mode command", "reset C5 -> CD"}
        << "in 4 out 2" << none << "";
    // Bit commands belong to command mode, so the link leaves data mode before the byte 44 and
    // returns to it for FF. The hold lasts until L sends F1, 750 ms later on the clock.
    QTest::newRow(qPrintable(rowName(b, "pull-up after a byte, held until normal")))
        << b << "echo" << "" << "R xCC S x44 w750 L xFF" << "1 CC ok 44 ok BB"
        << (QStringList{"reset C5 -> CD", "mode data", "data CC -> CC", "mode command"} << ds2480bPullupByte44
            << QStringList{"strong pull-up off (F1)", "mode data", "data FF -> BB"})
        << "" << QVector<int>{750000} << "";
    // Without an L the link has to end the hold itself before the next byte. The trace is the same
    // as in the row above; only the length differs, 20 ms instead of 750.
    QTest::newRow(qPrintable(rowName(b, "pull-up after a byte, ended by the next byte")))
        << b << "echo" << "" << "R xCC S x44 w20 xFF" << "1 CC ok 44 BB"
        << (QStringList{"reset C5 -> CD", "mode data", "data CC -> CC", "mode command"} << ds2480bPullupByte44
            << QStringList{"strong pull-up off (F1)", "mode data", "data FF -> BB"})
        << "" << QVector<int>{20000} << "";
    // The second hold needs the configuration and the pulse command again. Seven bytes go in: the
    // reset and, for each hold, the configuration, ED and F1. There is no mode switch, since no
    // data byte was sent.
    QTest::newRow(qPrintable(rowName(b, "pull-up now, twice")))
        << b << "id" << "" << "R N w100 L N w10 L" << "1 ok ok ok ok"
        << QStringList{"reset C5 -> CD", "config 3F -> 3E", "pulse ED", "strong pull-up on", "strong pull-up off (F1)",
                       "config 3F -> 3E", "pulse ED", "strong pull-up on", "strong pull-up off (F1)"}
        << "in 7 out 5" << QVector<int>{100000, 10000} << "";

    QTest::newRow(qPrintable(rowName(b, "block")))
        << b << ""
        << ""
        << "k55.A3.0F"
        << "55.A3.0F" << QStringList{"mode data", "data 55 -> 55", "data A3 -> A3", "data 0F -> 0F"}
        << "in 4 out 3" << none << "";
    // Each E3 of a block is doubled on its own, so three data bytes need the mode switch and five
    // bytes, six in all, and give three answers.
    QTest::newRow(qPrintable(rowName(b, "E3 in a block")))
        << b << ""
        << ""
        << "kE3.E3.55"
        << "E3.E3.55" << QStringList{"mode data", "data E3 -> E3", "data E3 -> E3", "data 55 -> 55"}
        << "in 6 out 3" << none << "";
    QTest::newRow(qPrintable(rowName(b, "block after a reset")))
        << b << "echo"
        << ""
        << "R kCC.44.FF"
        << "1 CC.44.BB"
        << QStringList{"reset C5 -> CD", "mode data", "data CC -> CC", "data 44 -> 44", "data FF -> BB"}
        << "in 5 out 4" << none << "";
    // An armed pull-up applies to one byte, so the block is split after 44. The next byte ends the
    // hold at once, before the clock moves, hence a length of 0; the w20 comes after that and adds
    // nothing. L still answers "ok" although no pull-up is on.
    QTest::newRow(qPrintable(rowName(b, "pull-up armed before a block: after its first byte")))
        << b << "echo"
        << ""
        << "R xCC S k44.FF w20 L"
        << "1 CC ok 44.BB ok"
        << (QStringList{"reset C5 -> CD", "mode data", "data CC -> CC", "mode command"}
            << ds2480bPullupByte44 << QStringList{"strong pull-up off (F1)", "mode data", "data FF -> BB"})
        << "" << QVector<int>{0} << "";

    // DS2490
    b = Bridge::Ds2490;
    QTest::newRow(qPrintable(rowName(b, "block")))
        << b << ""
        << ""
        << "k55.A3.0F"
        << "55.A3.0F" << QStringList{"BLOCK_IO 3"} << "control 1 interrupt 2 bulk-in 1 bulk-out 1" << none << "";
    // The bridge takes 128 bytes in one block, so 200 are sent as 128 and 72, and the answers are
    // put together in one buffer. chopped(1) drops the dot that repeated() leaves at the end.
    QTest::newRow(qPrintable(rowName(b, "block longer than the FIFO: split")))
        << b << ""
        << ""
        << "k200*C3" << QStringLiteral("C3.").repeated(200).chopped(1)
        << QStringList{"BLOCK_IO 128", "BLOCK_IO 72"} << "" << none << "";
    QTest::newRow(qPrintable(rowName(b, "block after a reset")))
        << b << "echo"
        << ""
        << "R kCC.44.FF"
        << "1 CC.44.BB" << QStringList{"RESET SE 1 -> presence", "BLOCK_IO 3"}
        << "control 2 interrupt 3 bulk-in 1 bulk-out 1" << none << "";
    // The first byte goes alone as a byte command with the pull-up, and what is left of the block,
    // one byte here, follows as a block that ends the hold.
    QTest::newRow(qPrintable(rowName(b, "pull-up armed before a block: after its first byte")))
        << b << "echo"
        << ""
        << "R xCC S k44.FF w20 L"
        << "1 CC ok 44.BB ok"
        << (QStringList{"RESET SE 1 -> presence", "BYTE_IO CC -> CC", "BYTE_IO 44 SPU -> 44", "strong pull-up on"}
            << ds2490NextEnds << QStringList{"BLOCK_IO 1"})
        << "" << QVector<int>{0} << "";
    // The outcome of a reset arrives in the status packet on the interrupt endpoint, so a reset
    // has nothing to fetch by bulk-in, unlike a bit or a byte.
    QTest::newRow(qPrintable(rowName(b, "reset, presence")))
        << b << "id" << "" << "R" << "1" << QStringList{"RESET SE 1 -> presence"} << "control 1 interrupt 1 bulk-in 0"
        << none << "";
    QTest::newRow(qPrintable(rowName(b, "reset, alarming presence")))
        << b << "id" << "alarming" << "R" << "1" << QStringList{"RESET SE 1 -> alarming presence"}
        << "control 1 interrupt 1 bulk-in 0" << none << "";
    QTest::newRow(qPrintable(rowName(b, "reset, no presence")))
        << b << "" << "" << "R" << "0" << QStringList{"RESET SE 1 -> no presence"} << "control 1 interrupt 1 bulk-in 0"
        << none << "";
    QTest::newRow(qPrintable(rowName(b, "reset, short")))
        << b << "id" << "short" << "R" << "-1" << QStringList{"RESET SE 1 -> short"} << "control 1 interrupt 1 bulk-in 0"
        << none << "the 1-Wire line is shorted";
    QTest::newRow(qPrintable(rowName(b, "bit 1")))
        << b << "" << "" << "b1" << "1" << QStringList{"BIT_IO 1 -> 1"} << "control 1 interrupt 1 bulk-in 1" << none << "";
    QTest::newRow(qPrintable(rowName(b, "bit 0")))
        << b << "" << "" << "b0" << "0" << QStringList{"BIT_IO 0 -> 0"} << "control 1 interrupt 1 bulk-in 1" << none << "";
    QTest::newRow(qPrintable(rowName(b, "byte")))
        << b << "" << "" << "x55 xA3" << "55 A3" << QStringList{"BYTE_IO 55 -> 55", "BYTE_IO A3 -> A3"}
        << "control 2 interrupt 2 bulk-in 2" << none << "";
    // The DS2490 gets data and commands by separate ways, so E3 has no special meaning and is sent
    // once: one control transfer for the reset and one for each of the three bytes.
    QTest::newRow(qPrintable(rowName(b, "E3 written")))
        << b << "echo" << "" << "R xCC xE3 xFF" << "1 CC E3 1C"
        << QStringList{"RESET SE 1 -> presence", "BYTE_IO CC -> CC", "BYTE_IO E3 -> E3", "BYTE_IO FF -> 1C"}
        << "control 4 interrupt 4 bulk-in 3" << none << "";
    QTest::newRow(qPrintable(rowName(b, "E3 read")))
        << b << "echo" << "" << "R xCC x1C xFF" << "1 CC 1C E3"
        << QStringList{"RESET SE 1 -> presence", "BYTE_IO CC -> CC", "BYTE_IO 1C -> 1C", "BYTE_IO FF -> E3"}
        << "control 4 interrupt 4 bulk-in 3" << none << "";
    QTest::newRow(qPrintable(rowName(b, "pull-up after a byte, held until normal")))
        << b << "echo" << "" << "R xCC S x44 w750 L xFF" << "1 CC ok 44 ok BB"
        << (QStringList{"RESET SE 1 -> presence", "BYTE_IO CC -> CC", "BYTE_IO 44 SPU -> 44", "strong pull-up on"}
            << ds2490PullupEnd << QStringList{"BYTE_IO FF -> BB"})
        << "" << QVector<int>{750000} << "";
    QTest::newRow(qPrintable(rowName(b, "pull-up after a byte, ended by the next byte")))
        << b << "echo"
        << ""
        << "R xCC S x44 w20 xFF"
        << "1 CC ok 44 BB"
        << (QStringList{"RESET SE 1 -> presence", "BYTE_IO CC -> CC", "BYTE_IO 44 SPU -> 44", "strong pull-up on"}
            << ds2490NextEnds << QStringList{"BYTE_IO FF -> BB"})
        << "" << QVector<int>{20000} << "";
    QTest::newRow(qPrintable(rowName(b, "pull-up now, twice")))
        << b << "id"
        << ""
        << "R N w100 L N w10 L"
        << "1 ok ok ok ok"
        << (QStringList{"RESET SE 1 -> presence", "PULSE", "strong pull-up on"}
            << ds2490PullupEnd << QStringList{"PULSE", "strong pull-up on"} << ds2490PullupEnd)
        << "" << QVector<int>{100000, 10000} << "";
    // A byte written without its answer leaves nothing to fetch; armed, the pull-up after it
    // is held without a wait for it, and the next command ends it.
    QTest::newRow(qPrintable(rowName(b, "byte written, no read-back")))
        << b << "echo"
        << ""
        << "R y55"
        << "1 ok" << QStringList{"RESET SE 1 -> presence", "BYTE_IO 55 -> 55"} << "control 2 interrupt 2 bulk-in 0"
        << none << "";
    // The two bulk-in transfers belong to CC and to the block; the written 44 has none. The hold
    // is the 5 ms of the wait, because the block command ends it.
    QTest::newRow(qPrintable(rowName(b, "pull-up after a written byte, ended by a block")))
        << b << "echo"
        << ""
        << "R xCC S y44 w5 kFF"
        << "1 CC ok ok BB"
        << (QStringList{"RESET SE 1 -> presence", "BYTE_IO CC -> CC", "BYTE_IO 44 SPU -> 44", "strong pull-up on"}
            << ds2490NextEnds << QStringList{"BLOCK_IO 1"})
        << "control 4 interrupt 3 bulk-in 2 bulk-out 1" << QVector<int>{5000} << "";
}

void TestBridgeLinks::primitives()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, chips);
    QFETCH(QString, fault);
    QFETCH(QString, script);
    QFETCH(QString, answers);
    QFETCH(QStringList, trace);
    QFETCH(QString, traffic);
    QFETCH(QVector<int>, holds);
    QFETCH(QString, warning);

    Rig rig(bridge, chips);
    QVERIFY(rig.link);
    QVERIFY(rig.link->setup());
    // The faults are switched on only after the set-up, so that its own check still meets a sound
    // line and the fault acts on the script alone.
    if (auto *e = rig.port->ds2480b()) {
        e->setAlarmingPresence(fault == QLatin1String("alarming"));
        e->setShorted(fault == QLatin1String("short"));
    } else {
        rig.port->ds2490()->setAlarmingPresence(fault == QLatin1String("alarming"));
        rig.port->ds2490()->setShorted(fault == QLatin1String("short"));
    }
    // Drops the set-up's trace and counts; the expected values in the table cover the script only.
    rig.clear();
    WarningCapture warnings;
    QCOMPARE(rig.run(script), answers);
    QCOMPARE(rig.bridgeTrace().join(QLatin1Char('\n')), trace.join(QLatin1Char('\n')));
    if (!traffic.isEmpty())
        QCOMPARE(rig.traffic(), traffic);
    QCOMPARE(rig.holds(), holds);
    // A row without a warning demands silence, and a row with one demands exactly one. Only the
    // end of the text is compared, so what stands in front of it may vary.
    if (warning.isEmpty()) {
        QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(warnings.warnings.size(), 1);
        QVERIFY2(warnings.warnings.first().endsWith(warning), qPrintable(warnings.warnings.first()));
    }
    // Only scripts with a single byte x44 come here; the blocks and written bytes spell it k44 and
    // y44. value(0) gives 0 for an empty list, so a chip that received nothing fails the
    // comparison instead of stopping the program.
    if (rig.echo && script.contains(QStringLiteral("x44")))
        QCOMPARE(int(rig.echo->received.value(0)), 0x44); // the chip saw the byte
}

void TestBridgeLinks::setupOrder_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QStringList>("trace");
    QTest::addColumn<QString>("traffic");
    // Eight bytes in and six out: the break is no byte, and C1 and the rate change have no answer,
    // which leaves the six lines with an arrow. The rate is read before and after the change, 00
    // and then 06, the second time at the new rate, so the link knows that both ends have
    // followed.
    QTest::newRow("DS2480B") << Bridge::Ds2480b
                             << QStringList{"break",           "calibration C1",         "config 17 -> 16",
                                            "config 45 -> 44", "config 5B -> 5A",        "read 0F -> 00",
                                            "bit 95 -> 97",    "config 77: rate 115200", "read 0F -> 06"}
                             << "in 8 out 6";
    // One control transfer for each of the eight lines, in this order, and a single status packet
    // at the end. Nothing is read by bulk-in.
    QTest::newRow("DS2490") << Bridge::Ds2490
                            << QStringList{"RESET_DEVICE",
                                           "SET_DURATION 00",
                                           "MODE PULSE_EN 02",
                                           "MODE SPEED_CHANGE_EN 01",
                                           "MODE PULLDOWN_SLEWRATE 04",
                                           "MODE WRITE1_LOWTIME 04",
                                           "MODE DSOW0_TREC 04",
                                           "MODE 1WIRE_SPEED 01"}
                            << "control 8 interrupt 1 bulk-in 0";
}

void TestBridgeLinks::setupOrder()
{
    QFETCH(Bridge, bridge);
    QFETCH(QStringList, trace);
    QFETCH(QString, traffic);
    Rig rig(bridge, QStringLiteral("id"));
    QVERIFY(rig.link);
    // Opening the link may already have talked to the bridge; clearing here limits the comparison
    // to setup() itself.
    rig.clear();
    QVERIFY(rig.link->setup());
    QCOMPARE(rig.bridgeTrace(), trace);
    QCOMPARE(rig.traffic(), traffic);
    // Nothing reached the line but the check's read slot.
    QCOMPARE(rig.bus->time().resets, qint64(0));
}

void TestBridgeLinks::failedTransferResynchronises_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("primitive"); // the one that fails
    QTest::addColumn<QString>("failing");   // a line, in the trace of the failed primitive
    QTest::addColumn<QString>("resyncFirst"); // the first line of the next primitive's trace
    QTest::newRow("DS2480B: garbled reset answer") << Bridge::Ds2480b << "garble" << "R" << "garbled CF" << "break";
    QTest::newRow("DS2480B: garbled bit answer") << Bridge::Ds2480b << "garble" << "b1" << "garbled 97" << "break";
    // The trace still shows the byte as done: it reached the line and only its answer is missing.
    // This is why a link must not repeat a failed primitive, as a device could then get the same
    // byte twice.
    QTest::newRow("DS2480B: no answer") << Bridge::Ds2480b << "silent" << "x55" << "data 55 -> 55" << "break";
    QTest::newRow("DS2490: short status packet") << Bridge::Ds2490 << "truncate" << "x55" << "BYTE_IO 55 -> 55"
                                                 << "RESET_DEVICE";
    QTest::newRow("DS2490: short status packet at a reset") << Bridge::Ds2490 << "truncate" << "R"
                                                            << "RESET SE 1 -> no presence" << "RESET_DEVICE";
    QTest::newRow("DS2490: stall on bulk in") << Bridge::Ds2490 << "stall" << "x55" << "clear halt 83" << "RESET_DEVICE";
    QTest::newRow("DS2490: never idle") << Bridge::Ds2490 << "hang" << "x55" << "hangs at 0053" << "RESET_DEVICE";
    QTest::newRow("DS2490: control endpoint overflow") << Bridge::Ds2490 << "ep0f" << "x55" << "BYTE_IO 55 -> 55"
                                                       << "RESET_DEVICE";
}

void TestBridgeLinks::failedTransferResynchronises()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    QFETCH(QString, primitive);
    QFETCH(QString, failing);
    QFETCH(QString, resyncFirst);

    Rig rig(bridge, QString());
    QVERIFY(rig.link && rig.link->setup());
    // Shows that the link works before the fault, and leaves the DS2480B in data mode, so the
    // failing reset and bit also go through a mode switch. With no device on the line a byte reads
    // back as it was written.
    QCOMPARE(rig.run(QStringLiteral("x55")), QStringLiteral("55"));
    if (fault == QLatin1String("garble"))
        rig.port->ds2480b()->garbleAnswer(1);
    else if (fault == QLatin1String("silent"))
        rig.port->ds2480b()->setSilent(true);
    else if (fault == QLatin1String("truncate"))
        rig.port->ds2490()->truncateNextStatus();
    else if (fault == QLatin1String("stall"))
        rig.port->ds2490()->stallBulkInOnce();
    else if (fault == QLatin1String("hang"))
        rig.port->ds2490()->hangNextCommand();
    else if (fault == QLatin1String("ep0f"))
        rig.port->ds2490()->overflowControlEndpoint();
    // Comes after the fault is armed and right before the failing primitive, so that the limits
    // below count this one primitive and nothing earlier.
    rig.clear();

    // The failed primitive answers -1 and is not sent again: the line saw it once at most.
    QCOMPARE(rig.run(primitive), QStringLiteral("-1"));
    QVERIFY2(rig.bridgeTrace().contains(failing), qPrintable(rig.bridgeTrace().join(QLatin1Char('\n'))));
    QVERIFY(rig.busWrites(0x55) <= 1);
    QVERIFY(rig.bus->time().resets <= 1);
    // A byte takes eight slots and a bit one. More than that would mean that the primitive was
    // sent a second time.
    QVERIFY(rig.bus->time().bitSlots <= (primitive == QLatin1String("x55") ? 8 : 1));
    if (fault == QLatin1String("hang"))
        QCOMPARE(rig.port->ds2490()->transfers().interruptIn, 100); // a bounded wait
    // Silence is a lasting state and has to be lifted here, otherwise the set-up that follows
    // would get no answers either.
    if (fault == QLatin1String("silent"))
        rig.port->ds2480b()->setSilent(false);

    // The next primitive sets the bridge up again first, then works.
    rig.clear();
    QCOMPARE(rig.run(QStringLiteral("xA3")), QStringLiteral("A3"));
    const QStringList next = rig.bridgeTrace();
    QVERIFY(!next.isEmpty());
    QCOMPARE(next.first(), resyncFirst);
    QCOMPARE(next.last(), bridge == Bridge::Ds2480b ? QStringLiteral("data A3 -> A3") : QStringLiteral("BYTE_IO A3 -> A3"));
    // The only byte on the line is A3, so setting the bridge up again sent none of its own to the
    // devices.
    QCOMPARE(rig.bus->time().bytes, qint64(1));
}

void TestBridgeLinks::unpluggedWhileWorking_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("k"); // the transfer or byte at which it goes
    // The script below sends six bytes to this bridge: C5, the mode switch, CC, 11, 22 and FF. 6
    // is therefore the last one at which the adapter can still go during the script; a larger
    // number would leave it without a failure.
    for (int k : {1, 2, 3, 6})
        QTest::newRow(qPrintable(QStringLiteral("DS2480B: at byte %1").arg(k))) << Bridge::Ds2480b << k;
    // A reset takes two transfers and a byte three, so 1 and 2 fall in the reset, 3 and 5 in CC,
    // and 8 in 11.
    for (int k : {1, 2, 3, 5, 8})
        QTest::newRow(qPrintable(QStringLiteral("DS2490: at transfer %1").arg(k))) << Bridge::Ds2490 << k;
}

void TestBridgeLinks::unpluggedWhileWorking()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, k);
    Rig rig(bridge, QStringLiteral("echo"));
    QVERIFY(rig.link && rig.link->setup());
    if (bridge == Bridge::Ds2480b)
        rig.port->ds2480b()->unplugAfterBytes(k);
    else
        rig.port->ds2490()->unplugAtTransfer(k);
    WarningCapture warnings;
    const QStringList answers = rig.run(QStringLiteral("R xCC x11 x22 xFF")).split(QLatin1Char(' '));
    QCOMPARE(answers.size(), 5);
    // Where the first failure falls depends on k, so the test looks for it and then demands -1 for
    // everything after it. A single good answer after the loss would fail.
    const int firstFailure = answers.indexOf(QStringLiteral("-1"));
    QVERIFY(firstFailure >= 0);
    for (int i = firstFailure; i < answers.size(); ++i)
        QCOMPARE(answers.at(i), QStringLiteral("-1"));

    // From then on -1 at once, without a word to the bridge.
    const QString traffic = rig.traffic();
    QCOMPARE(rig.run(QStringLiteral("R b1 x55 N L")), QStringLiteral("-1 -1 -1 fail fail"));
    QVERIFY(!rig.link->setup());
    QCOMPARE(rig.traffic(), traffic);
    // The capture has run since before the first script, so this one warning covers the loss, all
    // later primitives and the refused set-up: it is given once, not for each failure.
    QCOMPARE(warnings.warnings.size(), 1);
    QVERIFY2(warnings.warnings.first().endsWith(QStringLiteral("adapter was unplugged")),
             qPrintable(warnings.warnings.first()));
}

void TestBridgeLinks::neverIdleAtSetupFailsIt()
{
    Rig rig(Bridge::Ds2490, QStringLiteral("id"));
    // Set before setup(), which therefore waits for an idle state that never comes and gives up
    // after the 100 status packets checked below.
    rig.port->ds2490()->setStuck(true);
    WarningCapture warnings;
    QVERIFY(!rig.link->setup());
    QCOMPARE(warnings.warnings.size(), 1);
    QVERIFY(warnings.warnings.first().endsWith(QStringLiteral("the DS2490 adapter fails its set-up")));
    QCOMPARE(rig.port->ds2490()->transfers().interruptIn, 100);
    // It is given up at once, and the next session opens it afresh.
    QCOMPARE(rig.port->ds2490()->releases(), 1);
    QCOMPARE(rig.port->ds2490()->opens(), 1);
    rig.port->ds2490()->setStuck(false);
    // openPort() runs before the assignment destroys the old link, so for a moment both exist.
    // That works because the old one has already let go of the adapter.
    rig.link = openPort();
    QVERIFY(rig.link && rig.link->setup());
    QCOMPARE(rig.port->ds2490()->opens(), 2);
}

void TestBridgeLinks::blockCutOff_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("k"); // the byte on the line that fails, or the byte / transfer at which it is unplugged
    QTest::addColumn<QString>("resyncFirst"); // empty: unplugged
    QTest::addColumn<int>("reached");         // bytes of the block that reached the line at most
    // The DS2480B has sent the next byte before the answer that does not come is missed.
    QTest::newRow("DS2480B: the line fails at the third byte") << Bridge::Ds2480b << "line" << 3 << "break" << 8;
    // The three bytes are the mode switch, 11 and 22. The adapter goes at 22, so at most 11
    // reached the line.
    QTest::newRow("DS2480B: unplugged at the third byte") << Bridge::Ds2480b << "unplug" << 3 << "" << 1;
    QTest::newRow("DS2490: the line fails at the third byte")
        << Bridge::Ds2490 << "line" << 3 << "RESET_DEVICE" << 2;
    // The first transfer carries the block's data and the second the command that starts it, so
    // nothing is on the line yet. At the fourth, in the row below, the command has been given and
    // all eight bytes may have gone out, yet the block still fails.
    QTest::newRow("DS2490: unplugged at the block command") << Bridge::Ds2490 << "unplug" << 2 << "" << 0;
    QTest::newRow("DS2490: unplugged while it waits") << Bridge::Ds2490 << "unplug" << 4 << "" << 8;
}

// A block that breaks off midway fails as a whole, is not sent again, and the bridge is set
// up afresh before the next primitive.
void TestBridgeLinks::blockCutOff()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    QFETCH(int, k);
    QFETCH(QString, resyncFirst);
    QFETCH(int, reached);
    Rig rig(bridge, QString());
    QVERIFY(rig.link && rig.link->setup());
    rig.clear();
    if (fault == QLatin1String("line"))
        rig.bus->failByte(k);
    else if (bridge == Bridge::Ds2480b)
        rig.port->ds2480b()->unplugAfterBytes(k);
    else
        rig.port->ds2490()->unplugAtTransfer(k);
    WarningCapture warnings;
    const QString block = QStringLiteral("k11.22.33.44.55.66.77.88");
    QCOMPARE(rig.run(block), QStringLiteral("-1"));
    // The values differ so that each can be counted alone. Those before "reached" may be on the
    // line once, since a repeat would give two, and those from there on not at all.
    const QVector<int> bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (int i = 0; i < bytes.size(); ++i)
        QVERIFY2(rig.busWrites(bytes.at(i)) <= (i < reached ? 1 : 0),
                 qPrintable(QString::number(bytes.at(i), 16)));

    rig.clear();
    // An unplugged adapter does not come back: the second try fails too and puts no byte on the
    // line. A fault on the line, handled below, is got over without a warning.
    if (resyncFirst.isEmpty()) {
        QCOMPARE(warnings.warnings.size(), 1);
        QVERIFY2(warnings.warnings.first().endsWith(QStringLiteral("adapter was unplugged")),
                 qPrintable(warnings.warnings.first()));
        QCOMPARE(rig.run(block), QStringLiteral("-1"));
        QCOMPARE(rig.bus->time().bytes, qint64(0));
        return;
    }
    QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
    QCOMPARE(rig.run(block), QStringLiteral("11.22.33.44.55.66.77.88"));
    QCOMPARE(rig.bridgeTrace().value(0), resyncFirst);
    // Eight bytes for the whole block: the second run sends it from its start, and neither the
    // set-up nor a leftover of the first run adds to it.
    QCOMPARE(rig.bus->time().bytes, qint64(8));
}

void TestBridgeLinks::rateChange_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("rate");         // of the bridge and the line afterwards
    QTest::addColumn<QStringList>("seen"); // in this order in the bridge's trace, from the set-up on
    QTest::addColumn<QString>("warning");
    QTest::newRow("raised after the set-up")
        << ""
        << "x55 kA3.0F"
        << "55 A3.0F" << 115200
        << QStringList{"break", "bit 95 -> 97", "config 77: rate 115200", "read 0F -> 06", "data 55 -> 55"} << "";
    // The rate byte is drained before the line changes, so a slow converter does not lose it.
    QTest::newRow("a slow line: raised all the same")
        << "slow"
        << "x55 kA3.0F"
        << "55 A3.0F" << 115200
        << QStringList{"break", "bit 95 -> 97", "config 77: rate 115200", "read 0F -> 06", "data 55 -> 55"} << "";
    // The bridge keeps 9600 bit/s while the line has already gone to 115200, so the 0F that checks
    // the rate is lost. The missing answer makes the link start again with a break at 9600 and
    // stay there, with a warning, and the script works as usual.
    QTest::newRow("refused by the adapter: set up again at 9600 bit/s")
        << "refuse"
        << "x55 kA3.0F"
        << "55 A3.0F" << 9600
        << QStringList{"break",        "config 77 refused", "at 115200 bit/s: lost 0F", "break", "read 0F -> 00",
                       "bit 95 -> 97", "data 55 -> 55"}
        << "the DS2480B adapter stays at 9600 bit/s";
    QTest::newRow("a break brings the adapter back to 9600 bit/s: raised again")
        << "garble"
        << "b1 kA3.0F"
        << "-1 A3.0F" << 115200
        << QStringList{"config 77: rate 115200", "garbled 97",    "break",        "calibration C1",
                       "config 77: rate 115200", "read 0F -> 06", "data A3 -> A3"}
        << "";
    // After its own reset the bridge is back at 9600 bit/s while the link still sends at 115200.
    // The first byte lost is E1, the switch to data mode before 55, so x55 answers -1 and the next
    // primitive starts with a break.
    QTest::newRow("the adapter resets on its own: detected and raised again")
        << "reset"
        << "x55 kA3.0F"
        << "-1 A3.0F" << 115200
        << QStringList{"config 77: rate 115200", "master reset", "at 115200 bit/s: lost E1", "break",
                       "config 77: rate 115200", "data A3 -> A3"}
        << "";
}

void TestBridgeLinks::rateChange()
{
    QFETCH(QString, fault);
    QFETCH(QString, script);
    QFETCH(QString, answers);
    QFETCH(int, rate);
    QFETCH(QStringList, seen);
    QFETCH(QString, warning);
    Rig rig(Bridge::Ds2480b, QString());
    testbridge::Ds2480bEmulator *bridge = rig.port->ds2480b();
    // These two have to be in place before setup(), because the rate is changed there. The garbled
    // answer and the adapter's own reset come after it, as they are meant to hit a link already at
    // the faster rate.
    bridge->setRefuseRate(fault == QLatin1String("refuse"));
    bridge->setSlowLine(fault == QLatin1String("slow"));
    WarningCapture warnings;
    QVERIFY(rig.link && rig.link->setup());
    if (fault == QLatin1String("garble"))
        bridge->garbleAnswer(1);
    else if (fault == QLatin1String("reset"))
        bridge->resetAdapter();
    QCOMPARE(rig.run(script), answers);
    // Both ends are checked, since a bridge and a line at different rates could no longer
    // understand each other.
    QCOMPARE(bridge->bitsPerSecond(), rate);
    QCOMPARE(bridge->lineBitsPerSecond(), rate);
    const QStringList trace = bridge->trace();
    // Looks for the expected lines in order and lets others stand between them. Moving on past
    // each match makes a repeated line count anew: the second "break" of the refused rate must be
    // another one, later than the first.
    int at = 0;
    for (const QString &line : seen) {
        at = trace.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" not in order in\n") + trace.join(QLatin1Char('\n'))));
        ++at;
    }
    QCOMPARE(warnings.warnings.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QVERIFY2(warnings.warnings.first().endsWith(warning), qPrintable(warnings.warnings.first()));
    if (fault == QLatin1String("slow") || fault.isEmpty())
        QVERIFY2(trace.filter(QStringLiteral("lost")).isEmpty(), qPrintable(trace.join(QLatin1Char('\n'))));
    if (fault == QLatin1String("refuse")) {
        // Once refused, a later set-up stays at 9600 bit/s without asking again.
        bridge->clearTrace();
        // The garbled answer makes b1 fail, which forces a new set-up before x66. Its trace must
        // show the break but no attempt at the rate.
        bridge->garbleAnswer(1);
        QCOMPARE(rig.run(QStringLiteral("b1 x66")), QStringLiteral("-1 66"));
        QVERIFY(bridge->trace().contains(QStringLiteral("break")));
        QVERIFY(bridge->trace().filter(QStringLiteral("config 77")).isEmpty());
        QCOMPARE(bridge->lineBitsPerSecond(), 9600);
    }
}

namespace {

// Writes a block's bytes to the bridge at once, with no regard for its receive buffer.
class FloodingLink : public Link
{
public:
    // If the port does not open, m_port stays null and setup() returns false. Call setup() first
    // and go on only if it succeeds: the block and the read use the port without checking it
    // again.
    explicit FloodingLink(const QString &path)
    {
        SerialPort::OpenError error = SerialPort::OpenError::None;
        m_port = SerialPort::open(path, &error);
    }
    // Takes 115200 bit/s at once, with no break and no rate command, because the link used before
    // it has already brought the bridge to that rate.
    bool setup() override { return m_port && m_port->configure(115200); }
    int reset() override { return -1; }
    int touchBit(int) override { return -1; }
    int touchByte(uint8_t) override { return -1; }
    bool touchBlock(uint8_t *bytes, int count) override
    {
        // True means only that the bytes were written. Unlike a real link it leaves the buffer as
        // it was; the answers wait until readAnswers() fetches them.
        return m_port->write(bytes, count, 10000) == SerialPort::Result::Ok;
    }
    bool setLevel(Level) override { return false; }
    // The answers the bridge sent, with room for a loaded machine.
    int readAnswers(uint8_t *bytes, int count)
    {
        int got = 0;
        m_port->read(bytes, count, 10000, &got);
        return got;
    }

private:
    std::unique_ptr<SerialPort> m_port;
};

} // namespace

// The bridge holds one byte while it works on another: a third one before the first is
// done is lost, and the link never sends one so early.
void TestBridgeLinks::bytesAheadOfTheBufferAreLost()
{
    Rig rig(Bridge::Ds2480b, QString());
    QVERIFY(rig.link && rig.link->setup());
    QCOMPARE(rig.run(QStringLiteral("k16*5A")), QStringLiteral("5A.").repeated(16).chopped(1));
    QVERIFY(rig.bridgeTrace().filter(QStringLiteral("overrun")).isEmpty());
    // Closes the real link so that the flooding one can take over the same serial device. The
    // bridge keeps the mode and rate it was left in.
    rig.link.reset();

    testbridge::Ds2480bEmulator *bridge = rig.port->ds2480b();
    auto flooding = std::make_unique<FloodingLink>(bridge->devicePath());
    // Kept before the move because readAnswers() is not part of Link. The pointer owns nothing and
    // may be used only while "guarded" lives.
    FloodingLink *raw = flooding.get();
    std::unique_ptr<Link> guarded = bridge->guard(std::move(flooding));
    QVERIFY(guarded->setup());
    bridge->clearTrace();
    // The count runs on from the earlier link, so only the difference belongs to the flood.
    const qint64 sentBefore = bridge->bytesSent();
    // To command mode and back to data mode, then four data bytes. The guarded call returns
    // once the bridge has taken them all.
    uint8_t bytes[] = {0xE3, 0xE1, 0x11, 0x22, 0x33, 0x44};
    QVERIFY(guarded->touchBlock(bytes, 6));
    const QStringList trace = bridge->trace();
    QVERIFY2(trace.contains(QStringLiteral("data 11 -> 11")) && trace.contains(QStringLiteral("data 22 -> 22")),
             qPrintable(trace.join(QLatin1Char('\n'))));
    // 11 is being worked on and 22 waits in the buffer, so 33 finds no room. Whether 44 does
    // depends on how far the bridge has come by then, so it is looked up in the trace instead of
    // being required. The mode codes have no answer, which gives two answers, or three with 44.
    QVERIFY2(trace.contains(QStringLiteral("overrun: lost 33")), qPrintable(trace.join(QLatin1Char('\n'))));
    const int answered = 2 + (trace.contains(QStringLiteral("data 44 -> 44")) ? 1 : 0);
    QCOMPARE(bridge->bytesSent() - sentBefore, qint64(answered));
    QCOMPARE(raw->readAnswers(bytes, answered), answered);
}

// The tests need no window system, so the main function sets up only a core application. The moc
// file is included after it because a class with Q_OBJECT in a source file needs its generated
// code in the same unit, after the class itself.
QTEST_GUILESS_MAIN(TestBridgeLinks)
#include "tst_bridgelinks.moc"
