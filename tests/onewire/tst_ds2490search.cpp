// What the DS2490 link makes of the bytes a SEARCH ACCESS leaves in the bridge's in FIFO:
// the ROMs with their discrepancies, what is left after them, and the answers our model of
// the bridge cannot give. A ROM or a map is written as a number whose bit i is ROM bit i
// (bit 0 the least significant bit of the family code, the first one the search takes).

#include "onewire/ds2490.h"
#include "onewire/ds2490link.h"

#include <QtTest>

using onewire::Link;
using namespace onewire::ds2490;

Q_DECLARE_METATYPE(SearchPath)

namespace {

using Words = QVector<quint64>;

std::array<uint8_t, 8> romOf(quint64 bits)
{
    std::array<uint8_t, 8> rom{};
    for (size_t i = 0; i < 8; ++i)
        rom[i] = static_cast<uint8_t>(bits >> (8 * i));
    return rom;
}

quint64 bitsOf(const std::array<uint8_t, 8> &rom)
{
    quint64 bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits |= quint64(rom[i]) << (8 * i);
    return bits;
}

// The in FIFO: 8 bytes per word, least significant byte first.
std::vector<uint8_t> fifo(const Words &words)
{
    std::vector<uint8_t> bytes;
    for (quint64 word : words) {
        const std::array<uint8_t, 8> rom = romOf(word);
        bytes.insert(bytes.end(), rom.begin(), rom.end());
    }
    return bytes;
}

Link::SearchState stateAt(quint64 rom, int lastDiscrepancy)
{
    Link::SearchState state;
    state.rom = romOf(rom);
    state.lastDiscrepancy = lastDiscrepancy;
    return state;
}

constexpr int kRoms = int(SearchAnswer::Outcome::Roms);
constexpr int kNoDevice = int(SearchAnswer::Outcome::NoDevice);
constexpr int kMisfit = int(SearchAnswer::Outcome::Misfit);
constexpr int kLast = int(SearchAnswer::After::LastDevice);
constexpr int kBranch = int(SearchAnswer::After::Branch);
constexpr int kUnknown = int(SearchAnswer::After::Unknown);
constexpr int kNoAnswer = int(SearchAnswer::After::NoAnswer);
constexpr int kOrderBroken = int(SearchAnswer::After::OrderBroken);

// The bus of the tables: 000, 100, 010, 110 in the first three bits, in search order.
constexpr quint64 kA = 0b000, kB = 0b100, kC = 0b010, kD = 0b110;

} // namespace

class TestDs2490Search : public QObject
{
    Q_OBJECT

private slots:
    void startPaths_data();
    void startPaths();
    void answers_data();
    void answers();
    void fifteenRomsAndTheMap();
};

void TestDs2490Search::startPaths_data()
{
    QTest::addColumn<quint64>("rom");
    QTest::addColumn<int>("lastDiscrepancy");
    QTest::addColumn<quint64>("path");
    QTest::addColumn<int>("fixedBits");
    QTest::newRow("from the start") << quint64(0) << 0 << quint64(0) << 0;
    // Below the discrepancy the ROM's bits, a 1 at it, 0 after it.
    QTest::newRow("discrepancy at bit 1") << quint64(0xFFFFFFFFFFFFFFFEULL) << 1 << quint64(1) << 1;
    QTest::newRow("discrepancy at bit 3") << quint64(0xFFFFFFFFFFFFFF0BULL) << 3 << quint64(0b111) << 3;
    QTest::newRow("discrepancy at bit 12") << quint64(0x123456789ABC0321ULL) << 12 << quint64(0x0B21) << 12;
    QTest::newRow("discrepancy at bit 64")
        << quint64(0x7123456789ABCDEFULL) << 64 << quint64(0xF123456789ABCDEFULL) << 64;
}

void TestDs2490Search::startPaths()
{
    QFETCH(quint64, rom);
    QFETCH(int, lastDiscrepancy);
    QFETCH(quint64, path);
    QFETCH(int, fixedBits);
    const SearchPath made = Link::continuingPath(stateAt(rom, lastDiscrepancy));
    QCOMPARE(QString::number(bitsOf(made.bits), 2), QString::number(path, 2));
    QCOMPARE(made.fixedBits, fixedBits);
    const SearchPath along = Link::pathAlong(romOf(rom));
    QCOMPARE(bitsOf(along.bits), rom);
    QCOMPARE(along.fixedBits, 64);
}

void TestDs2490Search::answers_data()
{
    QTest::addColumn<SearchPath>("path");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<Words>("inFifo");
    QTest::addColumn<int>("bytesMore"); // stray bytes after the words
    QTest::addColumn<bool>("noAnswer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("after");
    QTest::addColumn<Words>("roms");
    QTest::addColumn<QVector<int>>("discrepancies"); // of each ROM; -1 the last device, -2 not known

    const SearchPath fresh;
    // From A, whose last discrepancy is bit 3: the path 001, B first.
    const SearchPath fromA = Link::continuingPath(stateAt(kA, 3));
    // From B, whose last discrepancy is bit 2: the path 01, C first.
    const SearchPath fromB = Link::continuingPath(stateAt(kB, 2));
    const SearchPath alongC = Link::pathAlong(romOf(kC));
    const quint64 mapOfC = 0b110; // in C's pass both answered at bits 1 and 2
    using D = QVector<int>;

    QTest::newRow("one ROM, the last") << fresh << 3 << Words{kA} << 0 << false << kRoms << kLast << Words{kA}
                                       << D{-1};
    QTest::newRow("two ROMs, the last")
        << fresh << 3 << Words{kA, kB} << 0 << false << kRoms << kLast << Words{kA, kB} << D{3, -1};
    QTest::newRow("as many as wanted and the map") << fresh << 3 << Words{kA, kB, kC, mapOfC} << 0 << false
                                                   << kRoms << kBranch << Words{kA, kB, kC} << D{3, 2, 3};
    QTest::newRow("as many as wanted, no map")
        << fresh << 3 << Words{kA, kB, kC} << 0 << false << kRoms << kUnknown << Words{kA, kB, kC} << D{3, 2, 0};
    QTest::newRow("ROMs, then nobody answered")
        << fresh << 3 << Words{kA, kB} << 0 << true << kRoms << kNoAnswer << Words{kA, kB} << D{3, 0};
    QTest::newRow("nobody answered") << fresh << 3 << Words{} << 0 << true << kNoDevice << kLast << Words{} << D{};
    QTest::newRow("continues from the path")
        << fromA << 3 << Words{kB, kC, kD} << 0 << false << kRoms << kUnknown << Words{kB, kC, kD} << D{2, 3, 0};
    QTest::newRow("continues from the path, the last")
        << fromB << 3 << Words{kC, kD} << 0 << false << kRoms << kLast << Words{kC, kD} << D{3, -1};
    QTest::newRow("continues, then nobody answered")
        << fromB << 3 << Words{} << 0 << true << kNoDevice << kLast << Words{} << D{};
    QTest::newRow("along a ROM: that ROM again first")
        << alongC << 3 << Words{kC, kD} << 0 << false << kRoms << kLast << Words{kC, kD} << D{3, -1};
    QTest::newRow("along the last ROM")
        << alongC << 3 << Words{kC} << 0 << false << kRoms << kLast << Words{kC} << D{-1};
    // A ROM out of the search's order (a device that left or came while the command ran, or
    // the bridge's misreading): the ROMs before it stand, the last one's discrepancy not known.
    QTest::newRow("out of order") << fresh << 3 << Words{kB, kA} << 0 << false << kRoms << kOrderBroken
                                  << Words{kB} << D{-2};
    QTest::newRow("a ROM twice") << fresh << 3 << Words{kA, kA, kB} << 0 << false << kRoms << kOrderBroken
                                 << Words{kA} << D{-2};
    QTest::newRow("ROMs repeated") << fresh << 3 << Words{kA, kA, kB, kB} << 0 << false << kRoms << kOrderBroken
                                   << Words{kA} << D{-2};
    QTest::newRow("in order, then a ROM before the last") << fresh << 3 << Words{kA, kC, kB, mapOfC} << 0 << false
                                                          << kRoms << kOrderBroken << Words{kA, kC} << D{2, -2};
    QTest::newRow("along a ROM, then that ROM again")
        << alongC << 3 << Words{kC, kC} << 0 << false << kRoms << kOrderBroken << Words{kC} << D{-2};

    // What the bridge, as we take it to work, cannot bring.
    const auto misfit = [&](const char *name, const SearchPath &path, const Words &words, int more, bool nrs) {
        QTest::newRow(name) << path << 3 << words << more << nrs << kMisfit << kLast << Words{} << D{};
    };
    misfit("nothing, and no NRS", fresh, {}, 0, false);
    misfit("a stray byte", fresh, {kA}, 1, false);
    misfit("a byte missing", fresh, {kA, kB}, -1, false);
    misfit("more than the ROMs and the map", fresh, {kA, kB, kC, kD, mapOfC}, 0, false);
    misfit("the map, and NRS", fresh, {kA, kB, kC, mapOfC}, 0, true);
    misfit("as many as wanted, and NRS", fresh, {kA, kB, kC}, 0, true);
    misfit("a map without a branch left", fresh, {kA, kB, kC, 0b010}, 0, false);
    misfit("an empty map", fresh, {kA, kB, kC, 0}, 0, false);
    misfit("continuing, the first ROM again", fromA, {kA, kB}, 0, false);
    misfit("continuing, restarted from the first ROM", fromB, {kA, kB, kC}, 0, false);
    misfit("continuing, 0 at the discrepancy", fromB, {kB}, 0, false);
    misfit("continuing, another bit below the discrepancy", Link::continuingPath(stateAt(0b001, 3)), {kB, kD}, 0,
           false);
    misfit("along a ROM, another ROM first", alongC, {kD}, 0, false);
}

void TestDs2490Search::answers()
{
    QFETCH(SearchPath, path);
    QFETCH(int, wanted);
    QFETCH(Words, inFifo);
    QFETCH(int, bytesMore);
    QFETCH(bool, noAnswer);
    QFETCH(int, outcome);
    QFETCH(int, after);
    QFETCH(Words, roms);
    QFETCH(QVector<int>, discrepancies);
    std::vector<uint8_t> bytes = fifo(inFifo);
    if (bytesMore > 0)
        bytes.insert(bytes.end(), size_t(bytesMore), uint8_t(0x5A));
    else if (bytesMore < 0)
        bytes.resize(bytes.size() - size_t(-bytesMore));

    const SearchAnswer answer = readSearchAnswer(bytes, path, wanted, noAnswer);
    QCOMPARE(int(answer.outcome), outcome);
    if (outcome != kRoms) {
        QVERIFY(answer.roms.empty());
        return;
    }
    QCOMPARE(int(answer.after), after);
    Words found;
    QVector<int> foundDiscrepancies;
    for (const Link::SearchState &state : answer.roms) {
        found << bitsOf(state.rom);
        QVERIFY(!state.lastDevice || &state == &answer.roms.back());
        QVERIFY(!state.discrepancyUnknown || state.lastDiscrepancy == 0);
        foundDiscrepancies << (state.lastDevice ? -1 : state.discrepancyUnknown ? -2 : state.lastDiscrepancy);
    }
    QCOMPARE(found, roms);
    QCOMPARE(foundDiscrepancies, discrepancies);
    // The ROM that broke the order is the one after the last that stands.
    if (after == kOrderBroken)
        QCOMPARE(bitsOf(answer.outOfOrder), inFifo.at(roms.size()));
}

// The answer the link asks for on a bus of more devices: fifteen ROMs and the map. The bus:
// one family, and ROM bits 8 to 11 in every pattern; the search takes bit 8 first, so the
// k-th device has bit 8 the highest bit of k, bit 11 the lowest.
void TestDs2490Search::fifteenRomsAndTheMap()
{
    Words roms;
    for (quint64 k = 0; k < 15; ++k) {
        const quint64 serial = (k >> 3 & 1) | (k >> 2 & 1) << 1 | (k >> 1 & 1) << 2 | (k & 1) << 3;
        roms << (0x21 | serial << 8);
    }
    // In the pass of the 15th (bits 8 to 11: 1110) both answered at bits 8 to 11; the 16th
    // (1111) lies beyond it at bit 11.
    const quint64 map = quint64(0xF) << 8;
    const SearchAnswer answer = readSearchAnswer(fifo(roms + Words{map}), SearchPath(), kRomsPerSearchAccess,
                                                 false);
    QCOMPARE(int(answer.outcome), kRoms);
    QCOMPARE(int(answer.after), kBranch);
    QCOMPARE(int(answer.roms.size()), 15);
    const QVector<int> expected{12, 11, 12, 10, 12, 11, 12, 9, 12, 11, 12, 10, 12, 11, 12};
    for (int j = 0; j < 15; ++j) {
        QCOMPARE(bitsOf(answer.roms[size_t(j)].rom), roms.at(j));
        QCOMPARE(answer.roms[size_t(j)].lastDiscrepancy, expected.at(j));
        QVERIFY(!answer.roms[size_t(j)].lastDevice);
    }
}

QTEST_GUILESS_MAIN(TestDs2490Search)
#include "tst_ds2490search.moc"
