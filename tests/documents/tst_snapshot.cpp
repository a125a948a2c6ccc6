// The logger snapshot: what it copies, what it asks, and what it answers on its own.

#include "loggeranswers.h"
#include "tests/support/alarmstartlogger.h"
#include "tests/support/scriptedlogger.h"

#include "documents/tabletdevice_data.h"
#include "foundation/pdf/font.h"
#include "foundation/pdf/font/vlsansfont.h"

#include <QtTest>

#include <memory>

namespace {

// Every answer set, each to a value no initial value has.
void fillEverything(ScriptedLogger &s)
{
    // An alias, not a copy: the assignments below land in the logger itself.
    ScriptedLogger::Answers &a = s.a;
    // 100 bytes is not a multiple of 16, so a snapshot of this source also has to pad the image,
    // here to 112 bytes.
    a.raw = QVector<uchar>(100, 0xA5);
    a.familyName = QStringLiteral("Семейство");
    a.modelName = QStringLiteral("DS1923");
    a.deviceTime = QDateTime(QDate(2024, 3, 31), QTime(2, 30, 7), Qt::UTC);
    a.missionStateText = QStringLiteral("Идёт выполнение миссии");
    a.missionRunning = true;
    a.missionStart = QDateTime(QDate(2024, 3, 30), QTime(23, 0), Qt::UTC);
    a.missionEnd = QDateTime(QDate(2024, 4, 2), QTime(1, 2, 3), Qt::UTC);
    a.hasTemperature = true;
    a.temperatureRange = TabletDevice::Range(-40, 85, 0.0625, 0, 2000, 3, true, halfCode, halfInverse);
    a.temperatureAlarms = Alarms{-7, 201};
    a.temperatureHighAlarm = true;
    a.temperatureLowAlarm = true;
    a.hasHumidity = true;
    a.humidityRange = TabletDevice::Range(0, 100, 0.5, 1, 200, 1, false, halfCode, halfInverse);
    a.humidityAlarms = Alarms{11, 90};
    a.humidityHighAlarm = true;
    a.humidityLowAlarm = true;
    a.hasLogInfo = true;
    a.overflow = true;
    a.capacity = 4096;
    // More samples than the capacity of 4096, in keeping with the overflow and rollover flags set
    // here.
    a.missionSampleCount = 5000;
    a.totalSampleCount = 70000;
    a.interval = 600;
    a.startDelay = 3600;
    a.rollover = true;
    a.measurementStart = QDateTime(QDate(2024, 3, 31), QTime(0, 10), Qt::UTC);
    a.measurementEnd = QDateTime(QDate(2024, 4, 1), QTime(0, 10), Qt::UTC);
    a.hasCharts = true;
    // Reads measurementStart back, so it has to come after that assignment.
    a.chartStart = a.measurementStart;
    a.chartInterval = 600;
    // The two charts differ in name, number and length (four values against two), so swapped or
    // merged charts would show up in a comparison.
    a.charts = {chartOf(QStringLiteral("Температура"), 1, {1.0, -2.5, 4.0, 4.0}, -1.5, 3.25),
                chartOf(QStringLiteral("Влажность"), 2, {50.0, 51.5}, -1.5, 3.25)};
    a.hasHistogram = true;
    a.histogramName = QStringLiteral("Гистограмма");
    a.histogramKind = 1;
    a.histogramBins = {1, 2, 3};
    // One range for each of the three bins above.
    a.histogramRanges = {{-40, -38}, {-38, -36}, {-36, -34}};
    a.hasAlarmLog = true;
    a.alarmLog = {{"Выход за порог", "Начало", "Конец"}, {"Верхний", "a", "b"}};
    a.hasComment = true;
    a.comment = QStringLiteral("Склад №3; 'холод'\nстрока");
}

} // namespace

// Each slot builds its own scripted source, takes a snapshot with create() and compares the two,
// mostly through answers::compareAll. A slot whose name ends in _data supplies the rows for the
// slot of the same name, which then runs once per row.
class TestSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void noSourceOrNoModelGivesNull();
    void nullSourceConstruction();
    void copiesEveryAnswer();
    void sourceMayGoAway();
    void imagePadding_data();
    void imagePadding();
    void groupsWithFalseFlagAreNotAsked();
    void charts_data();
    void charts();
    void histogramOrAlarmLogWithoutData_data();
    void histogramOrAlarmLogWithoutData();
    void snapshotOfSnapshot();
    void embeddedFont();
    void missionStartedUponAlarm();
};

// create() reports a source it cannot use by returning null: either there is no source, or its
// model name is empty. Otherwise the caller owns the result, which is why the tests put it in a
// unique_ptr.
void TestSnapshot::noSourceOrNoModelGivesNull()
{
    QVERIFY(!TabletDevice_Data::create(nullptr));
    ScriptedLogger unidentified;
    unidentified.a.modelName.clear();
    QVERIFY(!TabletDevice_Data::create(&unidentified));
    ScriptedLogger identified;
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&identified));
    QVERIFY(snap);
}

// The constructor, unlike create(), accepts a null source. The snapshot must then answer like a
// logger whose answers are all initial and whose names are empty.
void TestSnapshot::nullSourceConstruction()
{
    TabletDevice_Data snap(nullptr);
    QCOMPARE(snap.rom, QVector<short>(8, 0));
    ScriptedLogger blank;
    // The reference logger is reset by hand, ROM and names included, so that it matches a snapshot
    // that had nothing to copy.
    blank.rom = QVector<short>(8, 0);
    blank.a = ScriptedLogger::Answers();
    blank.a.familyName.clear();
    blank.a.modelName.clear();
    answers::compareAll(snap, blank);
    // Null and empty strings compare equal in Qt, so these two checks are needed to tell them
    // apart.
    QVERIFY(snap.familyName().isNull());
    QVERIFY(snap.modelName().isNull());
}

// Since no answer in the source equals an initial value, a field that the snapshot forgot to copy
// differs from the source and fails here.
void TestSnapshot::copiesEveryAnswer()
{
    ScriptedLogger source;
    fillEverything(source);
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    QVERIFY(snap);
    answers::compareAll(*snap, source);
}

void TestSnapshot::sourceMayGoAway()
{
    auto source = std::make_unique<ScriptedLogger>();
    fillEverything(*source);
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(source.get()));
    // Taken while the source is alive, to be compared with the pointer returned after the source
    // is destroyed.
    const ChartData *first = snap->chart(0);
    source.reset();
    // A second logger with the same answers stands in as the reference, because the first can no
    // longer be asked.
    ScriptedLogger same;
    fillEverything(same);
    answers::compareAll(*snap, same);
    QCOMPARE(snap->chart(0), first); // the pointer stays valid while the snapshot lives
}

// The image length is rounded up to the next multiple of 16: 17 becomes 32 and 129535 becomes
// 129536 (8096 blocks). A length that already fits, such as 128, gains no extra block, and an
// empty image stays empty.
void TestSnapshot::imagePadding_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("padded");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("1") << 1 << 16;
    QTest::newRow("15") << 15 << 16;
    QTest::newRow("16") << 16 << 16;
    QTest::newRow("17") << 17 << 32;
    QTest::newRow("100") << 100 << 112;
    QTest::newRow("128") << 128 << 128;
    QTest::newRow("8192") << 8192 << 8192;
    QTest::newRow("129535") << 129535 << 129536;
}

void TestSnapshot::imagePadding()
{
    QFETCH(int, length);
    QFETCH(int, padded);
    ScriptedLogger source;
    for (int i = 0; i < length; ++i)
        source.a.raw.append(uchar(i * 7 + 1) | 1); // never 0, so padding is visible
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    const QVector<uchar> &image = snap->rawData();
    QCOMPARE(image.size(), padded);
    QCOMPARE(image.mid(0, length), source.a.raw);
    // For the row of 17 bytes this covers indices 17 to 31.
    for (int i = length; i < padded; ++i)
        QCOMPARE(int(image.at(i)), 0);
}

// The answers behind the flags stay filled in and only the flags are cleared. A snapshot that
// ignored a flag would therefore pick up values that differ from the initial ones checked below.
void TestSnapshot::groupsWithFalseFlagAreNotAsked()
{
    ScriptedLogger source;
    fillEverything(source);
    ScriptedLogger::Answers &a = source.a;
    a.hasTemperature = a.hasHumidity = a.hasLogInfo = a.hasCharts = false;
    a.hasHistogram = a.hasAlarmLog = a.hasComment = false;
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    // The set is compared exactly: an extra question fails the test, and so does one of these that
    // was never asked.
    const QSet<QString> expected{"rawData", "familyName", "modelName", "deviceTime",
                                 "missionStateText", "isMissionRunning", "missionStart",
                                 "missionEnd", "hasTemperature", "hasHumidity", "hasLogInfo",
                                 "hasCharts", "hasHistogram", "hasAlarmLog", "hasComment"};
    // Compared before compareAll, which is handed the source too and may ask it more questions.
    QCOMPARE(source.asked, expected);
    answers::compareAll(*snap, source);

    // The initial values, spelled out.
    answers::compareRange(snap->temperatureRange(), TabletDevice::defaultRange);
    answers::compareRange(snap->humidityRange(), TabletDevice::defaultRange);
    // The extra parentheses keep the preprocessor from splitting the braces at the comma into two
    // macro arguments.
    QCOMPARE(snap->temperatureAlarms(), (Alarms{0, 100}));
    QCOMPARE(snap->humidityAlarms(), (Alarms{0, 100}));
    QVERIFY(!snap->temperatureHighAlarmOccurred() && !snap->temperatureLowAlarmOccurred());
    QVERIFY(!snap->humidityHighAlarmOccurred() && !snap->humidityLowAlarmOccurred());
    QCOMPARE(snap->capacity(), 0);
    QCOMPARE(snap->chartCount(), 0);
    // The pointer is dereferenced, so even without a histogram the snapshot has to return an empty
    // container and not null.
    QVERIFY(snap->histogramBins()->isEmpty());
    QVERIFY(snap->alarmLog()->isEmpty());
    QVERIFY(snap->comment().isNull());
}

// The list of nulls may be shorter than the count: in the last row it is empty and all three
// charts exist.
void TestSnapshot::charts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<bool>>("nulls");
    QTest::addColumn<QVector<int>>("copied"); // source indices of the snapshot's charts
    QTest::newRow("flag but no chart") << 0 << QVector<bool>{} << QVector<int>{};
    QTest::newRow("all null") << 2 << QVector<bool>{true, true} << QVector<int>{};
    QTest::newRow("middle null") << 3 << QVector<bool>{false, true, false} << QVector<int>{0, 2};
    QTest::newRow("first null") << 2 << QVector<bool>{true, false} << QVector<int>{1};
    QTest::newRow("three") << 3 << QVector<bool>{} << QVector<int>{0, 1, 2};
}

// Null charts are left out and the rest move up. With the middle one of three null, chart(0) is c0
// and chart(1) is c2.
void TestSnapshot::charts()
{
    QFETCH(int, count);
    QFETCH(QVector<bool>, nulls);
    QFETCH(QVector<int>, copied);
    ScriptedLogger source;
    source.a.hasCharts = true;
    source.a.chartStart = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    source.a.chartInterval = 60;
    // The name carries the source index, which lets the loop below tell which chart ended up
    // where.
    for (int i = 0; i < count; ++i)
        source.a.charts.append(chartOf(QStringLiteral("c%1").arg(i), i + 1, {double(i), double(i) + 0.5}, -1.5, 3.25));
    source.a.nullCharts = nulls;
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    // The answer follows the charts actually copied, not the source's flag: with two null charts
    // the source says true and the snapshot false.
    QCOMPARE(snap->hasCharts(), !copied.isEmpty());
    QCOMPARE(snap->chartCount(), copied.size());
    for (int i = 0; i < copied.size(); ++i)
        QCOMPARE(snap->chart(i)->name, QStringLiteral("c%1").arg(copied.at(i)));
    // An index just outside either end yields null.
    QVERIFY(!snap->chart(-1));
    QVERIFY(!snap->chart(copied.size()));
    answers::compareAll(*snap, source);
}

void TestSnapshot::histogramOrAlarmLogWithoutData_data()
{
    QTest::addColumn<bool>("bins");
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<bool>("table");
    QTest::newRow("no bins") << false << true << true;
    QTest::newRow("no ranges") << true << false << true;
    QTest::newRow("no table") << true << true << false;
    QTest::newRow("all there") << true << true << true;
}

// A histogram counts only if both its bins and its ranges are there, while the alarm log depends
// on its table alone. The source's own flags stay true in every row.
void TestSnapshot::histogramOrAlarmLogWithoutData()
{
    QFETCH(bool, bins);
    QFETCH(bool, ranges);
    QFETCH(bool, table);
    ScriptedLogger source;
    fillEverything(source);
    source.a.hasBinsPointer = bins;
    source.a.hasRangesPointer = ranges;
    source.a.hasAlarmLogPointer = table;
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    QCOMPARE(snap->hasHistogram(), bins && ranges);
    QCOMPARE(snap->hasAlarmLog(), table);
    // Whatever the source withheld, the snapshot's own pointers are never null, so callers can
    // dereference them without asking the flag first.
    QVERIFY(snap->histogramBins() && snap->histogramRanges() && snap->alarmLog());
    answers::compareAll(*snap, source);
}

// A snapshot can serve as a source itself. The first copy drops the null chart and pads 100 bytes
// to 112; the second finds nothing left to drop or pad, so both must agree.
void TestSnapshot::snapshotOfSnapshot()
{
    ScriptedLogger source;
    fillEverything(source);
    source.a.nullCharts = {true, false};
    std::unique_ptr<TabletDevice_Data> first(TabletDevice_Data::create(&source));
    std::unique_ptr<TabletDevice_Data> second(TabletDevice_Data::create(first.get()));
    QVERIFY(second);
    answers::compareAll(*second, *first);
    QCOMPARE(second->rawData(), first->rawData());
}

void TestSnapshot::embeddedFont()
{
    ScriptedLogger source;
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    QCOMPARE(snap->fontCount(), 1);
    QVERIFY(snap->font);
    // The public member and the list entry have to be one and the same object, not equal copies.
    QCOMPARE(snap->font, snap->fontAt(0));
    QCOMPARE(QString::fromStdString(snap->font->baseFont), QStringLiteral("BAAAAA+VLSansMT"));
    QCOMPARE(snap->font->count, 256);
    // Stops the test before the next line dereferences a null pointer.
    QVERIFY(snap->font->fontFile);
    QCOMPARE(snap->font->fontFile->rawLength, DynamicPdf::VLSans::programRawLength);
}

// The logger stores the alarm sample without counting it: the snapshot carries the entries
// the driver decoded next to the counter.
void TestSnapshot::missionStartedUponAlarm()
{
    const std::unique_ptr<TabletDevice> logger = alarmstart::logger();
    QVERIFY(logger);
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(logger.get()));
    QVERIFY(snap);
    // The counter says 2 while three entries were decoded; the snapshot has to keep both numbers
    // as they are.
    QCOMPARE(snap->missionSampleCount(), 2);
    QCOMPARE(snap->logSampleCount(), 3);
    QCOMPARE(snap->fields().logSampleCount, 3);
    QCOMPARE(snap->chart(0)->values, (QVector<double>{-21.0, -20.5, -20.0}));
    QCOMPARE(snap->chart(0)->totalLow, 2u); // intervals: three samples span two
    // Two intervals in 1200 seconds, that is 600 seconds each. Using the counter of 2 instead
    // would give only one interval.
    QCOMPARE(snap->measurementEnd(), snap->measurementStart().addSecs(1200));
    answers::compareAll(*snap, *logger);
}

// No window is opened, so the test runs on a core application and needs no display.
QTEST_GUILESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
