/*
 * The tests check a bus description kept as JSON from two sides: directly through BusFile, and
 * through the port layer, where an "emulator:" description naming the file is installed and TM
 * calls open a session on it. The file is read when the session is opened, and changed chip state
 * goes back to it when the session ends, by TMEndSession() or by resetPort(). The installed port
 * and ONEWIRE_PORT are shared by the whole process, so cleanup() drops both after each test. The
 * COUNTER model has to be registered before a description that names it is loaded, which
 * initTestCase() does.
 */
#include "onewire/emulator/bus.h"
#include "onewire/emulator/busfile.h"
#include "onewire/emulator/chipregistry.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"
#include "onewire/tmex.h"

#include "tests/support/diskfaults.h"
#include "tests/support/nonregularnames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace onewire;
using namespace onewire::emu;

namespace {

// A chip whose state is the number of resets it has seen, kept in the description file.
class CountingChip : public RomDevice
{
public:
    CountingChip(const Rom &rom, int resets)
        : RomDevice(rom, QStringLiteral("COUNTER"))
        , m_resets(resets)
    {
    }
    void functionReset() override { ++m_resets; }
    // Returns just the key this chip owns. The model, the ROM text and keys the chip knows nothing
    // of have to survive the write-back without its help, which chipStateLivesOnInTheFile()
    // checks.
    QJsonObject saveState() const override { return {{QStringLiteral("resets"), m_resets}}; }

    // Builds the chip from its entry in "devices". A ROM text that does not parse gives null with
    // the reason in *error, so error must not be null. A missing "resets" reads as 0 through
    // toInt(), which is how a description written by hand starts counting. The chip comes from a
    // plain new, so the caller has to take ownership.
    static Device *create(const QJsonObject &description, QString *error)
    {
        Rom rom{};
        if (!parseRom(description.value(QStringLiteral("rom")).toString(), &rom)) {
            *error = QStringLiteral("bad rom");
            return nullptr;
        }
        return new CountingChip(rom, description.value(QStringLiteral("resets")).toInt());
    }

private:
    int m_resets;
};

// Replaces whatever the file held, since WriteOnly truncates. Comparing the count with data.size()
// makes a partial write fail as well as the -1 of an error.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// An unreadable file and an empty one both give an empty array. The callers compare with text that
// is not empty, so either case fails their check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens a session on whatever port is installed or named by the environment, and answers a handle
// above 0 on success. With no default port it answers 0 without trying to start a session, which
// is what the tests of refused descriptions compare with.
int32_t openSession()
{
    int16_t port = 0, type = 0;
    if (TMReadDefaultPort(&port, &type) <= 0)
        return 0;
    return TMExtendedStartSession(port, type, nullptr);
}

// Walks the bus with the TMEX search and returns the ROMs in the order the search finds them,
// which need not be the order of the file. A handle that finds nothing gives an empty list.
QStringList enumerate(int32_t handle)
{
    QStringList roms;
    int16_t entries[8] = {};
    for (int answer = TMFirst(handle, nullptr); answer > 0; answer = TMNext(handle, nullptr)) {
        // In TMEX a first entry of 0 asks TMRom to read the ROM just found, while another value
        // there asks it to select the given ROM. The array still holds the previous device's
        // family code on the second round, so it has to be zeroed every time.
        entries[0] = 0;
        TMRom(handle, nullptr, entries);
        Rom rom{};
        for (size_t i = 0; i < 8; ++i)
            rom[i] = static_cast<uint8_t>(entries[i]);
        roms << romText(rom);
    }
    return roms;
}

// The layout is deliberately unlike what QJsonDocument would print: two devices on one line each,
// and a "comment" and a "note" key beside the known ones. Comparing the file with these bytes
// therefore shows any rewrite, even one that keeps the same data.
const QByteArray kTwoDevices = R"({
  "comment": "kept as it is",
  "devices": [
    { "model": "ROM", "rom": "21 12 34 56 78 9A 00" },
    { "model": "ID", "rom": "81 4E 3B 2A 00 00 00 17", "note": "engraved on the adapter" }
  ]
})";

} // namespace

class TestBusFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerEmulatorPort();
        ChipRegistry::instance().add(QStringLiteral("COUNTER"), &CountingChip::create);
    }
    // Runs after every data row too, so a test that stops early at a failed QVERIFY leaves no open
    // session or port description to the next one. A temporary folder is already gone by then, as
    // it is local to the test function.
    void cleanup()
    {
        qunsetenv("ONEWIRE_PORT");
        resetPort();
    }

    void builtinModels()
    {
        QVERIFY(ChipRegistry::instance().contains(QStringLiteral("ROM")));
        QVERIFY(ChipRegistry::instance().contains(QStringLiteral("ID")));
    }

    void loadsTheDescribedBus()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeFile(path, kTwoDevices));
        installPortDescription(QStringLiteral("emulator:") + path);
        const int32_t h = openSession();
        QVERIFY(h > 0);
        QCOMPARE(TMSetup(h), int16_t(1));
        // 14 digits get their CRC (0x43), 16 are taken as they stand.
        QCOMPARE(enumerate(h), (QStringList{QStringLiteral("814E3B2A00000017"), QStringLiteral("21123456789A0043")}));
        const auto bus = currentBus();
        QVERIFY(bus);
        QCOMPARE(bus->devices().size(), size_t(2));
        QCOMPARE(bus->devices()[1]->model(), QStringLiteral("ID"));
        TMEndSession(h);
        // Nothing changed: the file is not rewritten.
        QCOMPARE(readFile(path), kTwoDevices);
        // The next session finds the same bus.
        const int32_t again = openSession();
        QVERIFY(again > 0);
        // Ending a session does not drop the loaded bus: both sides must be the same object, not
        // merely an equal one.
        QCOMPARE(currentBus(), bus);
    }

    void environmentNamesThePort()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeFile(path, kTwoDevices));
        int16_t port = 0, type = 0;
        // encodeName() gives the path in the encoding of file names, so that a temporary folder
        // with characters outside ASCII still names the same file.
        qputenv("ONEWIRE_PORT", QFile::encodeName(QStringLiteral("emulator:") + path));
        resetPort();
        QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(1));
        QCOMPARE(enumerate(TMExtendedStartSession(port, type, nullptr)).size(), 2);
        // A variable that is set but empty counts as no port, just like a scheme other than the
        // emulator's below. Both make TMReadDefaultPort answer 0.
        qputenv("ONEWIRE_PORT", "");
        resetPort();
        QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(0));
        qputenv("ONEWIRE_PORT", "lpt:1");
        QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(0));
    }

    void adapterStatesFromTheFile_data()
    {
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("setup");
        QTest::newRow("ready") << QStringLiteral("ready") << true << 1;
        QTest::newRow("missing") << QStringLiteral("missing") << false << 0;
        QTest::newRow("not ready") << QStringLiteral("not-ready") << true << 0;
    }
    void adapterStatesFromTheFile()
    {
        QFETCH(QString, adapter);
        QFETCH(bool, opens);
        QFETCH(int, setup);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        QJsonObject description = QJsonDocument::fromJson(kTwoDevices).object();
        description.insert(QStringLiteral("adapter"), adapter);
        QVERIFY(writeFile(path, QJsonDocument(description).toJson()));
        installPortDescription(QStringLiteral("emulator:") + path);
        const int32_t h = openSession();
        QCOMPARE(h > 0, opens);
        // In the "missing" row no session was opened, so this also checks that TMSetup answers 0
        // for the handle of a failed start. In the "not ready" row the same 0 comes from a session
        // that did open.
        QCOMPARE(TMSetup(h), int16_t(setup));
    }

    // Each row pairs a description with a fragment its error must contain. The fragments name the
    // offending key, device index or model, so that the message leads the user to the right place
    // in the file.
    void badDescriptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{ devices: ") << QStringLiteral("not a JSON object");
        QTest::newRow("array") << QByteArray("[]") << QStringLiteral("not a JSON object");
        QTest::newRow("devices not an array") << QByteArray(R"({"devices": {}})") << QStringLiteral("array");
        QTest::newRow("short rom") << QByteArray(R"({"devices": [{"model": "ROM", "rom": "2112"}]})")
                                   << QStringLiteral("device 0: \"rom\"");
        QTest::newRow("no rom") << QByteArray(R"({"devices": [{"model": "ROM"}]})") << QStringLiteral("device 0");
        QTest::newRow("unknown model") << QByteArray(R"({"devices": [{"model": "DS9999", "rom": "21123456789A00"}]})")
                                       << QStringLiteral("unknown model \"DS9999\"");
        QTest::newRow("ID chip of a logger family")
            << QByteArray(R"({"devices": [{"model": "ID", "rom": "21123456789A00"}]})") << QStringLiteral("family");
        // The first ROM has 14 digits and the second 16, yet completing the first with its CRC,
        // 0x43, makes them equal. Duplicates must thus be looked for after parsing and not in the
        // text. The error names the later entry, index 1, with the full ROM.
        QTest::newRow("twice the same ROM")
            << QByteArray(R"({"devices": [{"model": "ROM", "rom": "21123456789A00"},
                                           {"model": "ROM", "rom": "21123456789A0043"}]})")
            << QStringLiteral("device 1: ROM 21123456789A0043 is listed twice");
        QTest::newRow("bad adapter") << QByteArray(R"({"adapter": "maybe"})") << QStringLiteral("\"adapter\"");
        QTest::newRow("adapter not a text") << QByteArray(R"({"adapter": 5})") << QStringLiteral("\"adapter\"");
        QTest::newRow("silent a number") << QByteArray(R"({"silent": 5})") << QStringLiteral("\"silent\"");
        QTest::newRow("silent a text") << QByteArray(R"({"silent": "true"})") << QStringLiteral("\"silent\"");
        // A key that is present but null is refused, although a description without the key loads,
        // as kTwoDevices does.
        QTest::newRow("silent null") << QByteArray(R"({"silent": null})") << QStringLiteral("\"silent\"");
        QTest::newRow("later version") << QByteArray(R"({"version": 2})") << QStringLiteral("version");
    }
    void badDescriptions()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeFile(path, json));
        QString why;
        QVERIFY(!BusFile::load(path, &why));
        QVERIFY2(why.contains(error), qPrintable(why));
        installPortDescription(QStringLiteral("emulator:") + path);
        // The expectation has to be set before the call that logs. It also works as a check, since
        // QtTest fails a test whose announced message does not arrive.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONEWIRE_PORT: ")));
        QCOMPARE(openSession(), 0);
    }

    void missingFile()
    {
        QTemporaryDir dir;
        QString why;
        QVERIFY(!BusFile::load(dir.filePath(QStringLiteral("none.json")), &why));
        QVERIFY(why.startsWith(QStringLiteral("cannot open")));
    }

    // A bus file that is no regular file is refused at once: a FIFO used to block the open
    // (and the program's start) until a writer came.
    void notARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to a FIFO") << QStringLiteral("link");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void notARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        // The FIFO is made in every row, and the "link" row needs it as its target. Nothing ever
        // opens it for writing, so a load that opened it for reading in blocking mode would hang
        // here.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = fifo;
        if (kind == QLatin1String("link")) {
            path = dir.filePath(QStringLiteral("bus.json"));
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == QLatin1String("folder")) {
            path = dir.filePath(QStringLiteral("folder.json"));
            QVERIFY(QDir().mkdir(path));
        }
        QString why;
        QVERIFY(!BusFile::load(path, &why));
        QVERIFY2(why.endsWith(QStringLiteral("is not a regular file")), qPrintable(why));
        // The same refusal is checked through the port: opening a session fails and the reason
        // reaches the log behind the ONEWIRE_PORT prefix.
        installPortDescription(QStringLiteral("emulator:") + path);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^ONEWIRE_PORT: .* is not a regular file$")));
        QCOMPARE(openSession(), 0);
    }

    void chipStateLivesOnInTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        // The "profile" key means nothing to CountingChip, and the ROM is written with spaces and
        // without its CRC. Both must come back from the write-back exactly as they were typed.
        QVERIFY(writeFile(path, R"({"devices": [{"model": "COUNTER", "rom": "41 01 02 03 04 05 06", "profile": "warm"}]})"));
        installPortDescription(QStringLiteral("emulator:") + path);
        int32_t h = openSession();
        TMTouchReset(h);
        TMTouchReset(h);
        TMTouchReset(h);
        TMEndSession(h);

        QJsonObject saved;
        QVERIFY(BusFile::readJson(path, &saved, nullptr));
        const QJsonObject entry = saved.value(QStringLiteral("devices")).toArray().at(0).toObject();
        QCOMPARE(entry.value(QStringLiteral("resets")).toInt(), 3);
        QCOMPARE(entry.value(QStringLiteral("model")).toString(), QStringLiteral("COUNTER"));
        QCOMPARE(entry.value(QStringLiteral("rom")).toString(), QStringLiteral("41 01 02 03 04 05 06"));
        QCOMPARE(entry.value(QStringLiteral("profile")).toString(), QStringLiteral("warm"));

        // A later run (a fresh port) goes on from the saved state.
        resetPort();
        installPortDescription(QStringLiteral("emulator:") + path);
        h = openSession();
        TMTouchReset(h);
        resetPort(); // ends the session, which saves
        QVERIFY(BusFile::readJson(path, &saved, nullptr));
        QCOMPARE(saved.value(QStringLiteral("devices")).toArray().at(0).toObject().value(QStringLiteral("resets")).toInt(), 4);
    }

    // The write-back at the end of a session goes only over a regular file (a link to one
    // stays a link) or a missing name: whatever took the file's name since it was read is
    // left as it is, and the failure is logged.
    void writeBackOnlyOverARegularFile_data()
    {
        QTest::addColumn<QString>("kind"); // what takes the name after the file was read
        QTest::addColumn<bool>("written");
        QTest::newRow("regular file") << "regular file" << true;
        QTest::newRow("link to a regular file") << "link to a regular file" << true;
        QTest::newRow("absent") << "absent" << true;
        for (const QString &kind : nonregularnames::refusedKinds())
            QTest::newRow(qPrintable(kind)) << kind << false;
    }

    void writeBackOnlyOverARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeFile(path, R"({"devices": [{"model": "COUNTER", "rom": "41 01 02 03 04 05 06"}]})"));
        installPortDescription(QStringLiteral("emulator:") + path);
        const int32_t h = openSession();
        QVERIFY(h > 0);
        // Makes the chip's state differ from the file. A session that changes nothing writes
        // nothing, and then no row would reach the write-back under test.
        TMTouchReset(h);
        QVERIFY(QFile::remove(path));
        QString why;
        if (kind != QLatin1String("absent") && !nonregularnames::make(path, kind, &why))
            QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
        // Both snapshots are taken before the session ends: one of the thing that took the name,
        // the other of the folder's entries, so that a temporary file left behind by a refused
        // write shows up as well.
        const QString before = nonregularnames::describe(path);
        const QStringList entries = nonregularnames::entries(dir.path());
        if (!written) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^ONEWIRE_PORT: %1 is not a regular file$")
                                                        .arg(QRegularExpression::escape(path))));
        }
        TMEndSession(h); // saves
        if (!written) {
            QCOMPARE(nonregularnames::describe(path), before);
            QCOMPARE(nonregularnames::entries(dir.path()), entries);
            return;
        }
        QJsonObject saved;
        QVERIFY2(BusFile::readJson(path, &saved, &why), qPrintable(why));
        const QJsonObject entry = saved.value(QStringLiteral("devices")).toArray().at(0).toObject();
        // The description that was loaded is gone by now, so this count can only come from the
        // write-back.
        QCOMPARE(entry.value(QStringLiteral("resets")).toInt(), 1);
        QCOMPARE(QFileInfo(path).isSymLink(), kind.startsWith(QLatin1String("link")));
    }

    // BusFile::save itself refuses the same names, with the reason.
    void saveOnlyOverARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : nonregularnames::refusedKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }

    // An empty bus is enough here, because the refusal depends on what holds the name and not on
    // the content. The message is compared whole, unlike in the load tests, which look at its end.
    void saveOnlyOverARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        QString why;
        if (!nonregularnames::make(path, kind, &why))
            QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
        const QString before = nonregularnames::describe(path);
        const QStringList entries = nonregularnames::entries(dir.path());
        Bus bus;
        QVERIFY(!BusFile::save(bus, path, &why));
        QCOMPARE(why, path + QStringLiteral(" is not a regular file"));
        QCOMPARE(nonregularnames::describe(path), before);
        QCOMPARE(nonregularnames::entries(dir.path()), entries);
    }

    // A description the reader would refuse as too large is not written either; the file
    // written before stays.
    void writeAtTheSizeLimit_data()
    {
        QTest::addColumn<int>("past");
        QTest::addColumn<bool>("written");
        QTest::newRow("at the limit") << 0 << true;
        QTest::newRow("one byte past it") << 1 << false;
    }

    void writeAtTheSizeLimit()
    {
        QFETCH(int, past);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        QVERIFY(writeFile(path, kTwoDevices));
        QJsonObject description{{QStringLiteral("pad"), QString()}};
        // Measures the text around an empty "pad" and then fills up to the limit with ASCII
        // letters, which take one byte each and need no escaping. The indented form takes 18 bytes
        // with an empty pad, so the pad gets kMaxFileSize - 18 letters at the limit and one more
        // past it. This holds as long as writeJson() prints in the indented form too.
        const qint64 base = QJsonDocument(description).toJson(QJsonDocument::Indented).size();
        description.insert(QStringLiteral("pad"),
                           QString(int(BusFile::kMaxFileSize + past - base), QLatin1Char('p')));
        QString why;
        QCOMPARE(BusFile::writeJson(path, description, &why), written);
        if (written) {
            QCOMPARE(QFileInfo(path).size(), BusFile::kMaxFileSize);
            QJsonObject read;
            QVERIFY2(BusFile::readJson(path, &read, &why), qPrintable(why));
            QCOMPARE(read, description);
            return;
        }
        QCOMPARE(why, QStringLiteral("%1 would take %2 bytes, more than the %3 bytes it may hold")
                          .arg(path)
                          .arg(BusFile::kMaxFileSize + 1)
                          .arg(BusFile::kMaxFileSize));
        QCOMPARE(readFile(path), kTwoDevices);
        // No temporary file may stay beside the old one after the refusal.
        QCOMPARE(nonregularnames::entries(dir.path()), QStringList{"bus.json"});
    }

    // A write-back that the disk cuts short (here the file size limit) says so in the log,
    // and the file stays as it was read.
    void writeBackCutShortSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.json"));
        const QByteArray before(R"({"devices": [{"model": "COUNTER", "rom": "41 01 02 03 04 05 06"}]})");
        QVERIFY(writeFile(path, before));
        installPortDescription(QStringLiteral("emulator:") + path);
        const int32_t h = openSession();
        QVERIFY(h > 0);
        TMTouchReset(h);
        const QString reason =
            QStringLiteral("cannot write %1: the write was cut short by the file size limit").arg(path);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("ONEWIRE_PORT: ") + reason));
        {
            // The description is already 66 bytes long as it was read, and grows with "resets", so
            // 64 bytes cannot hold it. The block keeps the limit to the write itself; it must be
            // over before the checks that follow.
            FileSizeLimit full(64);
            QVERIFY(full.ok());
            TMEndSession(h); // saves
        }
        QCOMPARE(readFile(path), before);
        QCOMPARE(nonregularnames::entries(dir.path()), QStringList{"bus.json"});

        // BusFile::save gives the same reason.
        Bus bus;
        // A device makes the saved text long enough to run into the 64 bytes. The reason must be
        // the same as the one logged above, so the log line is that reason behind its prefix.
        bus.addRomDevice(Rom{0x01, 0x1C, 0xB8, 0x01, 0, 0, 0, 0x8F});
        QString why;
        {
            FileSizeLimit full(64);
            QVERIFY(full.ok());
            QVERIFY(!BusFile::save(bus, path, &why));
        }
        QCOMPARE(why, reason);
        QCOMPARE(readFile(path), before);
    }

    void roundTripOfAnInstalledBus()
    {
        // This bus is built in code and has no description behind it, so save() must produce the
        // whole file. The ROM is given with 7 bytes and gets its CRC from parseRom(); comparing
        // all 8 bytes after loading shows that it survived. The fault and the silent flag are set
        // away from an ordinary ready adapter, so a key left out of the file would be noticed.
        Bus bus;
        Rom rom{};
        QVERIFY(parseRom(QStringLiteral("01 1C B8 01 00 00 00"), &rom));
        bus.addRomDevice(rom);
        bus.setAdapterFault(Bus::AdapterFault::NotReady);
        bus.setSilent(true);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("saved.json"));
        QString why;
        QVERIFY2(BusFile::save(bus, path, &why), qPrintable(why));
        const auto loaded = BusFile::load(path, &why);
        QVERIFY2(loaded, qPrintable(why));
        QCOMPARE(loaded->devices().size(), size_t(1));
        QCOMPARE(loaded->devices()[0]->rom(), rom);
        QCOMPARE(loaded->adapterFault(), Bus::AdapterFault::NotReady);
        QVERIFY(loaded->isSilent());
        // A folder that does not exist cannot be written; the error says so.
        QVERIFY(!BusFile::save(bus, dir.filePath(QStringLiteral("no/such/dir/x.json")), &why));
        QVERIFY(why.startsWith(QStringLiteral("cannot write")));
    }
};

// The test needs an event loop at most and no display, hence the main without a GUI. The class
// with Q_OBJECT is declared in this source file, so moc's output is included below it; without
// that the build does not link.
QTEST_GUILESS_MAIN(TestBusFile)
#include "tst_busfile.moc"
