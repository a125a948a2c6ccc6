// The programming settings record's offset from UTC: the computer's exact offset by
// default, minutes included, in every zone from UTC-12 to UTC+14, kept in the record's
// one integer so that a stored whole hour reads as before.

#include "foundation/tabletprogsettings.h"

#include "foundation/core/clock.h"
#include "tests/support/testtime.h"
#include "tests/support/timezonescope.h"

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
};

void TestTabletProgSettings::offsetKept_data()
{
    QTest::addColumn<int>("offset"); // seconds east of UTC
    QTest::addColumn<int>("stored"); // timeZone
    QTest::addColumn<int>("kept");   // utcOffsetSeconds() afterwards
    QTest::newRow("UTC") << 0 << 0 << 0;
    QTest::newRow("Europe/Berlin summer") << 7200 << 2 << 7200;
    QTest::newRow("UTC-12") << -43200 << -12 << -43200;
    QTest::newRow("Pacific/Kiritimati") << 50400 << 14 << 50400;
    QTest::newRow("Asia/Kolkata") << 19800 << 19800 << 19800;
    QTest::newRow("Asia/Kathmandu") << 20700 << 20700 << 20700;
    QTest::newRow("America/St_Johns winter") << -12600 << -12600 << -12600;
    QTest::newRow("America/St_Johns summer") << -9000 << -9000 << -9000;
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
    QTest::newRow("smallest int") << INT_MIN << -43200;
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
    QTest::newRow("Asia/Kolkata") << QByteArray("Asia/Kolkata") << utcMs(2026, 6, 10, 6, 30) << 19800;
    QTest::newRow("America/St_Johns winter")
        << QByteArray("America/St_Johns") << utcMs(2026, 1, 10, 15, 30) << -12600;
    QTest::newRow("America/St_Johns summer")
        << QByteArray("America/St_Johns") << utcMs(2026, 6, 10, 14, 30) << -9000;
    QTest::newRow("Pacific/Kiritimati") << QByteArray("Pacific/Kiritimati") << utcMs(2026, 6, 9, 22, 0) << 50400;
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

QTEST_APPLESS_MAIN(TestTabletProgSettings)
#include "tst_tabletprogsettings.moc"
