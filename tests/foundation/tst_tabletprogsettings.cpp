// The programming settings record's offset from UTC: by default the computer's at the
// moment the record is used, minutes and summer time included, in every zone from UTC-12
// to UTC+14; else a fixed offset. Kept in the record's one integer so that a stored whole
// hour reads as before.

#include "foundation/tabletprogsettings.h"

#include "foundation/core/clock.h"
#include "tests/support/testtime.h"
#include "tests/support/timezonescope.h"
#include "tests/support/zoneinstants.h"

#include <QBuffer>
#include <QtTest>

#include <climits>

class TestTabletProgSettings : public QObject
{
    Q_OBJECT

private slots:
    void offsetKept_data();
    void offsetKept();
    void storedZoneRead_data();
    void storedZoneRead();
    void defaultIsTheComputersOffset_data();
    void defaultIsTheComputersOffset();
    void defaultFollowsTheComputer_data();
    void defaultFollowsTheComputer();
    void computerZoneInTheStream();
};

void TestTabletProgSettings::offsetKept_data()
{
    QTest::addColumn<int>("offset"); // seconds east of UTC
    QTest::addColumn<int>("stored"); // timeZone
    QTest::addColumn<int>("kept");   // utcOffsetSeconds() afterwards
    QTest::newRow("UTC") << 0 << 0 << 0;
    QTest::newRow("Europe/Berlin summer") << 7200 << 2 << 7200;
    QTest::newRow("UTC-12") << -43200 << -12 << -43200;
    // Whole hours are stored as hours, as the record always kept them; other offsets in seconds.
    for (const ZoneInstant &z : zoneInstants())
        QTest::newRow(z.row) << z.offset << (z.offset % 3600 == 0 ? z.hours : z.offset) << z.offset;
    QTest::newRow("Asia/Kathmandu") << 20700 << 20700 << 20700;
    QTest::newRow("Pacific/Chatham summer") << 49500 << 49500 << 49500;
    QTest::newRow("beyond UTC+14") << 54000 << 14 << 50400;
    QTest::newRow("beyond UTC-12") << -46800 << -12 << -43200;
}

void TestTabletProgSettings::offsetKept()
{
    QFETCH(int, offset);
    QFETCH(int, stored);
    QFETCH(int, kept);
    TabletProgSettings s;
    s.setUtcOffsetSeconds(offset);
    QCOMPARE(s.timeZone, stored);
    QCOMPARE(s.utcOffsetSeconds(), kept);

    // Through the record's stream form, as the settings file keeps it.
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_5_6);
    out << s;
    buffer.seek(0);
    QDataStream in(&buffer);
    in.setVersion(QDataStream::Qt_5_6);
    TabletProgSettings back;
    in >> back;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(back.timeZone, stored);
    QCOMPARE(back.utcOffsetSeconds(), kept);
}

void TestTabletProgSettings::storedZoneRead_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("offset");
    QTest::newRow("+5 h") << 5 << 18000;
    QTest::newRow("-7 h") << -7 << -25200;
    QTest::newRow("+12 h") << 12 << 43200;
    QTest::newRow("+14 h") << 14 << 50400;
    QTest::newRow("+15 h, held") << 15 << 50400;
    QTest::newRow("-13 h, held") << -13 << -43200;
    QTest::newRow("+24 h, held") << 24 << 50400;
    QTest::newRow("+5:30 in seconds") << 19800 << 19800;
    QTest::newRow("seconds beyond every zone") << 100000 << 50400;
    QTest::newRow("largest int") << INT_MAX << 50400;
    QTest::newRow("one above the smallest int") << INT_MIN + 1 << -43200;
}

void TestTabletProgSettings::storedZoneRead()
{
    QFETCH(int, stored);
    QFETCH(int, offset);
    TabletProgSettings s;
    s.timeZone = stored;
    QCOMPARE(s.utcOffsetSeconds(), offset);
}

void TestTabletProgSettings::defaultIsTheComputersOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<int>("offset");
    QTest::newRow("Europe/Berlin winter") << QByteArray("Europe/Berlin") << utcMs(2026, 1, 10, 11, 0) << 3600;
    QTest::newRow("Europe/Berlin summer") << QByteArray("Europe/Berlin") << utcMs(2026, 6, 10, 10, 0) << 7200;
    for (const ZoneInstant &z : zoneInstants())
        QTest::newRow(z.row) << z.zone << z.instantMs() << z.offset;
}

void TestTabletProgSettings::defaultIsTheComputersOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, nowMs);
    QFETCH(int, offset);
    TimeZoneScope tz(zone.constData());
    vl::VirtualClock clock(nowMs);
    vl::ClockScope scope(&clock);
    QCOMPARE(TabletProgSettings().utcOffsetSeconds(), offset);
}

void TestTabletProgSettings::defaultFollowsTheComputer_data()
{
    QTest::addColumn<QByteArray>("storedIn");
    QTest::addColumn<qint64>("storedAt");
    QTest::addColumn<QByteArray>("usedIn");
    QTest::addColumn<qint64>("usedAt");
    QTest::addColumn<int>("offset"); // at use
    QTest::newRow("Berlin, winter to summer") << QByteArray("Europe/Berlin") << utcMs(2026, 1, 10, 11, 0)
                                              << QByteArray("Europe/Berlin") << utcMs(2026, 6, 10, 10, 0) << 7200;
    QTest::newRow("Berlin, summer to winter") << QByteArray("Europe/Berlin") << utcMs(2026, 6, 10, 10, 0)
                                              << QByteArray("Europe/Berlin") << utcMs(2026, 11, 10, 11, 0) << 3600;
    QTest::newRow("Berlin to Kolkata") << QByteArray("Europe/Berlin") << utcMs(2026, 1, 10, 11, 0)
                                       << QByteArray("Asia/Kolkata") << utcMs(2026, 1, 10, 11, 0) << 19800;
    QTest::newRow("Kolkata to St_Johns summer")
        << QByteArray("Asia/Kolkata") << utcMs(2026, 1, 10, 11, 0) << QByteArray("America/St_Johns")
        << utcMs(2026, 6, 10, 14, 30) << -9000;
}

// A new record holds no offset of its own: it takes the computer's where and when it is
// used, also after the settings file kept it.
void TestTabletProgSettings::defaultFollowsTheComputer()
{
    QFETCH(QByteArray, storedIn);
    QFETCH(qint64, storedAt);
    QFETCH(QByteArray, usedIn);
    QFETCH(qint64, usedAt);
    QFETCH(int, offset);
    QByteArray bytes;
    {
        TimeZoneScope tz(storedIn.constData());
        vl::VirtualClock clock(storedAt);
        vl::ClockScope scope(&clock);
        const TabletProgSettings s;
        QVERIFY(s.followsComputer());
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_6);
        out << s;
    }
    TimeZoneScope tz(usedIn.constData());
    vl::VirtualClock clock(usedAt);
    vl::ClockScope scope(&clock);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_6);
    TabletProgSettings back;
    back.setUtcOffsetSeconds(0);
    in >> back;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(back.followsComputer());
    QCOMPARE(back.utcOffsetSeconds(), offset);
    QCOMPARE(back.utcOffsetSeconds(usedAt), offset);
    // A fixed offset stays what it is wherever it is used.
    back.setUtcOffsetSeconds(3600);
    QVERIFY(!back.followsComputer());
    QCOMPARE(back.utcOffsetSeconds(), 3600);
}

// The computer's zone has a value of its own in the record's one integer, which no offset
// written before ever took: whole hours and seconds read as they always did.
void TestTabletProgSettings::computerZoneInTheStream()
{
    TabletProgSettings s;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_6);
    out.setByteOrder(QDataStream::LittleEndian);
    out << s;
    // progMode, tMode, two doubles, hMode, two doubles, interval, then the zone.
    QCOMPARE(bytes.mid(48, 4).toHex(), QByteArray("00000080"));
    QCOMPARE(TabletProgSettings::computerZone, INT_MIN);
    for (const int offset : {-43200, -12600, 0, 3600, 19800, 50400}) {
        s.setUtcOffsetSeconds(offset);
        QVERIFY(!s.followsComputer());
    }
}

QTEST_APPLESS_MAIN(TestTabletProgSettings)
#include "tst_tabletprogsettings.moc"
