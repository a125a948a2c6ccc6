// The CSV export: every line worked out here from the export's line table for loggers of
// every family read on the emulated bus and for crafted snapshots, in every unit and number
// of decimals; the row times across daylight-saving changes; the encoding; disk faults.

#include "tests/support/alarmstartlogger.h"
#include "tests/support/diskfaults.h"
#include "tests/support/emulatedloggers.h"
#include "tests/support/folderbydescriptor.h"
#include "tests/support/scriptedlogger.h"
#include "tests/support/testzone.h"

#include "documents/tabletdevice_data.h"
#include "foundation/channelformat.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "foundation/datetimeformats.h"
#include "foundation/durationtext.h"
#include "foundation/humidityformat.h"
#include "foundation/temperatureformat.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The display format the export must follow, set for each case.
struct Format
{
    // 0 is °C, 1 is °F and 2 is K, as Expected::unit spells them.
    int unit = 0;
    int decimals = 2;
    int humidityDecimals = 2;
    // Writes to the process-wide format objects, so the setting lasts until the next apply(). It
    // has to come before the export and before qtRows, which format through them.
    void apply() const
    {
        TemperatureFormat::instance().unit = unit;
        TemperatureFormat::instance().decimals = decimals;
        HumidityFormat::instance().decimals = humidityDecimals;
    }
};

// Ends each section heading: a blank and two backslashes, written as four in the source.
const QString kSection = QStringLiteral(" \\\\");

// Pads to two digits and never cuts: 7 becomes 07, while 123 stays 123.
QString two(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// A text field as the file holds it: C0 and C1 controls and the two Unicode line separators
// made blanks, then quoted with its quotes doubled when it holds ';' or '"'.
QString field(QString text)
{
    // Characters are replaced one for one, so the length stays the same and a CR LF pair would
    // become two blanks.
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            text[i] = QLatin1Char(' ');
    }
    // Apostrophes and commas do not call for quotes. The text a"b becomes "a""b", with the inner
    // quote doubled and a pair put around the whole.
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// dd.MM.yyyy HH:mm:ss of the fields; empty for an invalid value.
QString dotted(const QDate &d, const QTime &t)
{
    if (!d.isValid() || !t.isValid())
        return QString();
    // All six parts go into one arg() call, which fills the places in a single pass. The year has
    // at least four digits: year 1 gives 0001, and year 10000 keeps its five.
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(two(d.day()), two(d.month()), QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')),
             two(t.hour()), two(t.minute()), two(t.second()));
}
// Takes the fields as the value itself shows them in its own time spec; nothing is converted to
// another zone.
QString dotted(const QDateTime &t) { return t.isValid() ? dotted(t.date(), t.time()) : QString(); }

// The fields of start plus seconds, counted on the calendar without any zone.
QString rowTime(const QDateTime &start, qint64 seconds)
{
    if (!start.isValid())
        return QString();
    // secsTo leaves the milliseconds out, so a start at 01:59:59.999 counts as 01:59:59. With a
    // start at 23:30 and 3600 seconds the total is 88200, which is one day and 1800 seconds: 00:30
    // of the next day.
    const qint64 total = QTime(0, 0).secsTo(start.time()) + seconds;
    qint64 days = total / 86400;
    qint64 rest = total % 86400;
    // C++ division rounds toward zero, so a negative total leaves a negative rest. For -86399 that
    // is 0 days and -86399, corrected to one day back and 00:00:01.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return dotted(start.date().addDays(days), QTime(0, 0).addSecs(int(rest)));
}

// Rebuilds the export's text on its own from the logger's answers and a Format, without the
// channel formatters. Durations do come from the shared durationText, so their form is pinned by
// the literal lines in knownLines, longInterval and other cases.
class Expected
{
public:
    explicit Expected(const Format &f) : m_f(f) {}

    // 25.5 °C is shown as 77.9 in °F and as 298.65 in K. An unknown unit falls back to Celsius.
    double shown(double celsius) const
    {
        return m_f.unit == 1 ? celsius * 9.0 / 5.0 + 32.0 : m_f.unit == 2 ? celsius + 273.15 : celsius;
    }
    // Kind 1 is temperature, converted to the chosen unit. Kind 2 is humidity with its own number
    // of decimals. Any other kind has two decimals whatever the format says.
    QString value(double v, int kind) const
    {
        if (kind == 1)
            return QString::number(shown(v), 'f', m_f.decimals);
        if (kind == 2)
            return QString::number(v, 'f', m_f.humidityDecimals);
        return QString::number(v, 'f', 2);
    }
    // A resolution is a difference between temperatures, so it takes the factor of the unit but
    // not its offset: 0.5 becomes 0.90 in °F and stays 0.50 in K.
    QString delta(double v, int kind) const
    {
        if (kind == 1)
            return QString::number(m_f.unit == 1 ? v * 9.0 / 5.0 : v, 'f', m_f.decimals);
        return value(v, kind);
    }
    // A kind that is neither temperature nor humidity has no unit text, which leaves the brackets
    // of its column header empty.
    QString unit(int kind) const
    {
        if (kind == 1)
            return m_f.unit == 1 ? QStringLiteral("°F") : m_f.unit == 2 ? QStringLiteral("K") : QStringLiteral("°C");
        return kind == 2 ? QStringLiteral("%") : QString();
    }
    static double threshold(const TabletDevice::Range &r, int raw)
    {
        // An alarm is stored in coarser steps than the range's raw codes, and the shift brings it
        // to them: -20 with a shift of 2 is code -80, which twoChannels' range converts to -40. It
        // is multiplied and not shifted because the alarm may be negative.
        double v = r.func_convert(raw * (1 << r.shift));
        // The limits apply to the converted value, and just for ranges that ask for it. Without
        // clamp a threshold outside the range is shown as it is.
        if (r.clamp)
            v = qBound(r.min, v, r.max);
        return v;
    }

    // The whole file, line by line, from the export's line table.
    QStringList lines(const TabletDevice &d, const QDateTime &savedAt) const
    {
        QStringList L;
        // After a rollover the log holds no more than its capacity, so 300 samples in a buffer of
        // 256 count as 256.
        const qint64 n = qMin(d.missionSampleCount(), d.capacity());
        // Samples enclose one interval fewer than their number: 256 samples at 600 s last 255 x
        // 600 = 153000 s, or 1 day 18:30. No samples give 0 and not a negative time. The product
        // is made in 64 bits because long logs exceed an int.
        const qint64 duration = n > 0 ? (n - 1) * qint64(d.interval()) : 0;
        const auto yes = [](bool b) { return b ? QStringLiteral("Да") : QStringLiteral("Нет"); };

        // The file opens with an empty line, and each section closes with one. savedRows relies on
        // those closing lines to find the end of the rows.
        L << QString() << QStringLiteral("// Информация о файле") + kSection
          << QStringLiteral("Создано программой;VL Station") << QStringLiteral("Версия программы;v1.17")
          << QStringLiteral("Дата сохранения;") + dotted(savedAt) << QString();
        L << QStringLiteral("// Регистратор") + kSection
          << QStringLiteral("Тип регистратора;") + field(d.modelName())
          << QStringLiteral("Серийный номер;'") + d.romString() + QStringLiteral("'")
          << QStringLiteral("Время регистратора;") + dotted(d.deviceTime());
        // The apostrophes are part of the text when it is quoted, so they end up inside the double
        // quotes: a;b gives "'a;b'". An empty comment still has its line, with two apostrophes.
        if (d.hasComment())
            L << QStringLiteral("Комментарий;") + field(QLatin1Char('\'') + d.comment() + QLatin1Char('\''));
        L << QString();
        // The mission section is there whatever the flags say. An invalid start or end leaves its
        // label with nothing after the semicolon.
        L << QStringLiteral("// Миссия") + kSection << QStringLiteral("Состояние миссии;") + d.missionStateText()
          << QStringLiteral("Начало миссии;") + dotted(d.missionStart())
          << QStringLiteral("Конец миссии;") + dotted(d.missionEnd()) << QString();
        // Without log information the whole section is left out, its closing empty line included.
        if (d.hasLogInfo()) {
            L << QStringLiteral("// Информация о журнале") + kSection
              << QStringLiteral("Задержка запуска;") + durationText(qint64(d.startDelay()))
              << QStringLiteral("Режим измерений;") + (d.isRollover() ? QStringLiteral("Циклический") : QStringLiteral("Однократный"))
              << QStringLiteral("Общее число замеров;%1").arg(d.totalSampleCount())
              << QStringLiteral("Ёмкость буфера измерений;%1").arg(d.capacity())
              << QStringLiteral("Количество замеров в миссии;%1").arg(d.missionSampleCount())
              << QStringLiteral("Интервал измерений;") + durationText(qint64(d.interval()))
              << QStringLiteral("Продолжительность измерений;") + durationText(duration)
              << QStringLiteral("Начало измерений;") + dotted(d.measurementStart())
              << QStringLiteral("Конец измерений;") + dotted(d.measurementEnd()) << QString();
        }
        // Appends the statistics of one chart to the channel section being built. It uses n and
        // the logger's interval from the enclosing function, so the chart's own interval plays no
        // part here.
        const auto stats = [&](const ChartData &c, int kind) {
            const QString average = kind == 1 ? QStringLiteral("Средняя температура;") : QStringLiteral("Средняя влажность;");
            // The two lines change places when there are no values: the extremes come first for a
            // filled chart, the average first for an empty one.
            if (!c.values.isEmpty()) {
                L << QStringLiteral("Предельные зафиксированные значения;") + value(c.min, kind) + " / " + value(c.max, kind) + " " + unit(kind)
                  << average + value(c.average, kind) + " " + unit(kind);
            } else {
                L << average << QStringLiteral("Предельные зафиксированные значения;");
            }
            // The runs and totals are counts of intervals, turned into time here: 4096 of them at
            // 982980 s are 46600 days 12:48.
            const qint64 step = d.interval();
            L << QStringLiteral("Нарушение порога;") + yes(c.lowEpisodes > 0) + " / " + yes(c.highEpisodes > 0)
              << QStringLiteral("Максимальное время нарушения;") + durationText(qint64(c.longestLowRun) * step) + " / "
                     + durationText(qint64(c.longestHighRun) * step);
            // The share is taken of the n - 1 intervals and not of the samples. With 0 or 1
            // samples there is no interval, and the guard gives 0.0 in place of a division by zero
            // or a negative share.
            const double pl = n > 1 ? double(c.totalLow) * 100.0 / double(n - 1) : 0.0;
            const double ph = n > 1 ? double(c.totalHigh) * 100.0 / double(n - 1) : 0.0;
            L << QStringLiteral("Общее время нарушений;") + durationText(qint64(c.totalLow) * step) + " ("
                     + QString::number(pl, 'f', 1) + " %)/ " + durationText(qint64(c.totalHigh) * step) + " ("
                     + QString::number(ph, 'f', 1) + " %)";
        };
        // Builds one channel's section. Resolution, range and thresholds are written from the
        // logger's answers, whether or not the channel has a chart.
        const auto channel = [&](int kind, const TabletDevice::Range &r, const Alarms &a, const QString &title,
                                 const QString &rangeLabel, const QString &thresholdLabel, int chartIndex) {
            L << title + kSection << QStringLiteral("Точность измерений;") + delta(r.resolution, kind) + " " + unit(kind)
              << rangeLabel + value(r.min, kind) + " / " + value(r.max, kind) + " " + unit(kind)
              << thresholdLabel + value(threshold(r, a.low), kind) + " / " + value(threshold(r, a.high), kind) + " " + unit(kind);
            // The chart counts as this channel's own when its kind agrees. Otherwise the section
            // ends after the thresholds, without statistics.
            const ChartData *c = d.hasCharts() ? d.chart(chartIndex) : nullptr;
            if (c && c->kind == kind)
                stats(*c, kind);
            L << QString();
        };
        if (d.hasTemperature())
            channel(1, d.temperatureRange(), d.temperatureAlarms(), QStringLiteral("// Результаты измерения температуры"),
                    QStringLiteral("Температурный диапазон;"), QStringLiteral("Температурные пороги;"), 0);
        // The humidity chart comes second after a temperature chart, and first when the logger has
        // no temperature.
        if (d.hasHumidity())
            channel(2, d.humidityRange(), d.humidityAlarms(), QStringLiteral("// Результаты измерения влажности"),
                    QStringLiteral("Диапазон влажности;"), QStringLiteral("Пороги влажности;"), d.hasTemperature() ? 1 : 0);
        // Each chart has a section here whatever its kind, even when no channel section took its
        // statistics.
        if (d.hasCharts()) {
            for (int i = 0; i < d.chartCount(); ++i) {
                const ChartData *c = d.chart(i);
                const QString type = c->kind == 1 ? QStringLiteral("Температура")
                                     : c->kind == 2 ? QStringLiteral("Влажность") : QStringLiteral("Единицы");
                L << QStringLiteral("// Графические данные") + kSection
                  << QStringLiteral("Имя графика;") + field(c->name) << QStringLiteral("Тип графика;") + type
                  << QStringLiteral("---Время---;---Значение[") + unit(c->kind) + QStringLiteral("]---");
                // Rows have a decimal comma, while the statistics above keep the point. The offset
                // is computed from the row's index in 64 bits, because index times interval can
                // exceed an int.
                for (int k = 0; k < c->values.size(); ++k)
                    L << rowTime(d.chartStart(), qint64(k) * d.chartInterval()) + ";"
                             + value(c->values.at(k), c->kind).replace('.', ',');
                L << QString();
            }
        }
        return L;
    }

private:
    Format m_f;
};

// Temperature and humidity, both charts, thresholds crossed, a comment with the characters
// a CSV reader would trip on.
void twoChannels(ScriptedLogger &s)
{
    ScriptedLogger::Answers &a = s.a;
    a.modelName = QStringLiteral("DS1923");
    a.deviceTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    a.missionStateText = QStringLiteral("Идёт выполнение миссии");
    a.missionStart = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    a.hasTemperature = true;
    // The shift of 2 and the clamping put both steps of Expected::threshold to use: 30 becomes
    // code 120, which is 60 °C.
    a.temperatureRange = TabletDevice::Range(-40, 85, 0.0625, -80, 170, 2, true, halfCode, halfInverse);
    a.temperatureAlarms = Alarms{-20, 30}; // -40 (clamped) and 60 °C
    a.hasHumidity = true;
    // No shift and no clamping here, so the alarms 40 and 150 read as 20 and 75 %.
    a.humidityRange = TabletDevice::Range(0, 100, 0.6, 0, 200, 0, false, halfCode, halfInverse);
    a.humidityAlarms = Alarms{40, 150};
    a.hasLogInfo = true;
    a.capacity = 4096;
    a.missionSampleCount = 12;
    // Differs from the mission's 12 samples, so that an export which mixed up the two counts would
    // be caught.
    a.totalSampleCount = 1234;
    a.interval = 300;
    a.startDelay = 61;
    a.rollover = true;
    a.measurementStart = a.missionStart;
    // Twelve samples span eleven intervals: 12:00 plus 3300 s is 12:55.
    a.measurementEnd = a.missionStart.addSecs(11 * 300);
    a.hasCharts = true;
    a.chartStart = a.measurementStart;
    a.chartInterval = 300;
    // Twelve values for each chart, as many as the mission has samples. In the first, -7.0 lies
    // below the low threshold and 25.5, 26.0 and 26.0 above the high one.
    a.charts = {chartOf(QStringLiteral("Температура"), 1, {-5.5, -7.0, 0.03125, 12.345678, 25.5, 26.0, 26.0, 19.9999, 3, 4, 5, 6}, -6.0, 25.0),
                chartOf(QStringLiteral("Влажность"), 2, {45.0, 10.05, 99.99, 100.0, 50, 51, 52, 53, 54, 55, 15, 14}, 20.0, 99.0)};
    a.hasComment = true;
    // Holds a separator, quotes, apostrophes and a line break. The %1 at the end would be filled
    // in if the text went through a later arg() call.
    a.comment = QStringLiteral("Склад; \"холод\" 'А'\nвторая строка %1");
}

// The series rows of every chart as the Qt formatters write them: the row time through
// QDateTime::toString of the start's fields plus the offset, the value through the channel's
// text with its point made a comma.
QStringList qtRows(const TabletDevice &d)
{
    QStringList rows;
    const QDateTime start = d.chartStart();
    // The start's own fields are put into UTC, where no hour is skipped or repeated. Adding the
    // offset to a local start would shift the rows after a clock change. An invalid start stays
    // invalid and gives an empty time, so its rows begin with the semicolon.
    const QDateTime base(start.date(), start.time(), Qt::UTC);
    for (int i = 0; i < d.chartCount(); ++i) {
        const ChartData *c = d.chart(i);
        for (int k = 0; k < c->values.size(); ++k)
            rows << base.addSecs(qint64(k) * d.chartInterval()).toString(dateTimeFormatDotted()) + QLatin1Char(';')
                        + channelValueText(c->values.at(k), c->kind).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return rows;
}

// The rows of the saved lines: those after each column header up to the section's end.
QStringList savedRows(const QStringList &lines)
{
    // The header line switches the rows on without being taken itself, and the next empty line
    // switches them off. A row without a time still begins with a semicolon and so is not mistaken
    // for the end. The rows of several charts follow one another in one list.
    QStringList rows;
    bool inRows = false;
    for (const QString &l : lines) {
        if (l.startsWith(QStringLiteral("---Время---;")))
            inRows = true;
        else if (l.isEmpty())
            inRows = false;
        else if (inRows)
            rows << l;
    }
    return rows;
}

// The saved lines hold `run` as one block, after the first line.
void compareRun(const QStringList &lines, const QStringList &run)
{
    // The first line equal to the start of the run is taken, so a run should begin with a line
    // that is not repeated earlier. indexOf gives -1 when there is none. If the file ends too
    // soon, mid() returns fewer lines and the comparison fails without reading past the end.
    const int at = lines.indexOf(run.first());
    QVERIFY2(at > 0, qPrintable(run.first()));
    QCOMPARE(lines.mid(at, run.size()), run);
}

// Values that try the rounding: halves at every number of decimals on both sides of their
// binary neighbours, negative values that round to zero, negative zero, the largest and
// smallest magnitudes, non-finite values, and random values of every magnitude.
QVector<double> hardValues()
{
    // Many decimal halves have no exact double: 2.675 is stored slightly below and rounds to 2.67
    // at two decimals, as 1.005 rounds to 1.00. A formatter that multiplies and rounds can get
    // these wrong.
    QVector<double> v{0.0,
                      -0.0,
                      0.5,
                      -0.5,
                      1.5,
                      2.5,
                      -2.5,
                      0.125,
                      -0.125,
                      0.375,
                      2.675,
                      1.005,
                      9.995,
                      99.995,
                      0.05,
                      0.15,
                      0.25,
                      0.35,
                      0.45,
                      -0.001,
                      -0.004,
                      -0.005,
                      -0.0051,
                      -0.00005,
                      0.00005,
                      0.000049999,
                      1e-300,
                      -1e-300,
                      4.9e-324,
                      -4.9e-324,
                      2.2250738585072014e-308,
                      123456.78905,
                      999999.99995,
                      1e11 + 0.5,
                      999999999999.9,
                      1e12,
                      -1e12,
                      1e15,
                      1e300,
                      -1e300,
                      std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
    // Each step makes a midpoint between two neighbouring decimals and the doubles right above and
    // below it. With scale 100 and n = 9 the midpoint is 0.095, halfway between 0.09 and 0.10.
    for (int scale = 10; scale <= 1000000; scale *= 10) {
        for (int n = -2000; n <= 2000; n += 7) {
            const double half = (double(n) + 0.5) / scale;
            v << half << std::nextafter(half, 1e300) << std::nextafter(half, -1e300);
        }
    }
    // The fixed seed gives the same values on each run, so a failing row can be found again.
    QRandomGenerator random(1925);
    for (int i = 0; i < 3000; ++i) {
        // The upper bound is exclusive, so the exponents run from -6 to 12. The factor below lies
        // from -1 up to 1 and gives both signs.
        const double magnitude = std::pow(10.0, random.bounded(-6, 13));
        v << (random.generateDouble() * 2 - 1) * magnitude;
    }
    return v;
}

} // namespace

// initTestCase reads the emulated loggers once, and init then sets a fixed clock and the default
// format before each test row. Most cases fill a ScriptedLogger, save a snapshot of it and compare
// the lines with Expected, with qtRows or with literal text. The literal lines matter because they
// do not depend on this file's own formulas.
class TestCsvExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void families_data();
    void families();
    void twoChannelFormats_data();
    void twoChannelFormats();
    void allFlagsFalse();
    void knownLines();
    void fewSamples_data();
    void fewSamples();
    void chartWithoutValues();
    void humidityOnly();
    void secondChartNotHumidity();
    void seriesValues();
    void daylightSaving_data();
    void daylightSaving();
    void rowsAsQtWritesThem_data();
    void rowsAsQtWritesThem();
    void rowValuesAsQtWritesThem_data();
    void rowValuesAsQtWritesThem();
    void rowTimesAsQtWritesThem_data();
    void rowTimesAsQtWritesThem();
    void longInterval();
    void missionStartedUponAlarm();
    void encoding();
    void textFields_data();
    void textFields();
    void textFieldsInLocaleEncoding();
    void localeEncodings_data();
    void localeEncodings();
    void missingFolder();
    void fullDisk();

private:
    QStringList save(const TabletDevice &source, QString *error = nullptr);
    void compareWithTable(const TabletDevice &source, const Format &format);

    // All cases write into this folder, and save() uses the same file name each time, so a case
    // must read its result before it saves again.
    QTemporaryDir m_dir;
    // Declared before the scope that points to it. Members are destroyed in reverse order, so the
    // scope goes first.
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_scope;
    // Filled once and then used as const by the cases that need a real log.
    QMap<QString, std::shared_ptr<TabletDevice_Data>> m_read; // a snapshot per model
};

void TestCsvExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const emulated::Model &m : emulated::models()) {
        // The emulated logger lives for one turn of the loop. The snapshot in m_read outlasts it,
        // so the snapshot must not depend on the device it was made from.
        emulated::Logger bus;
        // run() answers with an error text, empty when the logger was read.
        const QString error = bus.run(m);
        QVERIFY2(error.isEmpty(), qPrintable(m.name + ": " + error));
        m_read.insert(m.name, std::shared_ptr<TabletDevice_Data>(TabletDevice_Data::create(bus.device())));
        QVERIFY(m_read.value(m.name));
    }
}

void TestCsvExport::init()
{
    // The old scope must go before the next line replaces the clock it points to.
    m_scope.reset();
    // Fixes the current time at 10:11:12 UTC. The tests' local zone is two hours ahead in July, so
    // the save date in the files reads 12:11:12.
    m_clock = std::make_unique<vl::VirtualClock>(QDateTime(QDate(2024, 7, 1), QTime(10, 11, 12), Qt::UTC).toMSecsSinceEpoch());
    m_scope = std::make_unique<vl::ClockScope>(m_clock.get());
    // Undoes the format a previous case left behind.
    Format().apply();
}

void TestCsvExport::cleanupTestCase()
{
    // Same order as in init: the scope before its clock.
    m_scope.reset();
    m_clock.reset();
    Format().apply();
}

// The export of a snapshot of source, split into lines; every line ends with a line feed.
QStringList TestCsvExport::save(const TabletDevice &source, QString *error)
{
    // The source may be a snapshot itself, as in families(), which then exports a copy of a copy.
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    // Problems are returned as a single odd line, so that the caller's comparison fails and shows
    // the reason.
    if (!snap)
        return {QStringLiteral("no snapshot")};
    const QString file = m_dir.filePath(QStringLiteral("out.csv"));
    const QString result = snap->saveCsv(file);
    if (error)
        *error = result;
    const QByteArray bytes = fileBytes(file);
    // An empty file fails here too, since it does not end with a line feed. A carriage return
    // anywhere is refused, so the file must have plain line feeds.
    if (!bytes.endsWith('\n') || bytes.contains('\r'))
        return {QStringLiteral("not ended by a line feed, or a carriage return")};
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // split() gives one more empty piece after the last line feed. For "a\n\n" the pieces are a
    // and two empty ones, and what remains is a and the section's closing empty line.
    lines.removeLast();
    return lines;
}

void TestCsvExport::compareWithTable(const TabletDevice &source, const Format &format)
{
    // The format has to be set before save(), because the export takes it from the shared format
    // objects.
    format.apply();
    const QStringList got = save(source);
    // localNow() reads the same fixed clock as the export, so the save date agrees to the second.
    const QStringList want = Expected(format).lines(source, vl::localNow());
    // The common lines are compared before the sizes, so an extra or absent line is reported at
    // the place where the texts part.
    for (int i = 0; i < qMin(got.size(), want.size()); ++i) {
        // got and want are filled in by one arg() call. In two calls, a %1 inside the logger's
        // comment would be taken for a place to fill.
        if (got.at(i) != want.at(i))
            QFAIL(qPrintable(QStringLiteral("line %1:\n  got  %2\n  want %3").arg(i + 1).arg(got.at(i), want.at(i))));
    }
    QCOMPARE(got.size(), want.size());
}

void TestCsvExport::families_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("decimals");
    // Twelve rows for each model: three units by four numbers of decimals.
    for (const emulated::Model &m : emulated::models()) {
        for (int unit = 0; unit < 3; ++unit) {
            for (int decimals = 1; decimals <= 4; ++decimals)
                QTest::addRow("%s, unit %d, %d decimals", qPrintable(m.name), unit, decimals) << m.name << unit << decimals;
        }
    }
}

void TestCsvExport::families()
{
    QFETCH(QString, model);
    QFETCH(int, unit);
    QFETCH(int, decimals);
    // value() returns a temporary shared pointer, but the map holds its own, so the reference
    // stays valid.
    const TabletDevice_Data &snap = *m_read.value(model);
    // Makes sure that the optional sections are present. Without this a log read poorly could pass
    // with most of the table left out.
    QVERIFY(snap.hasLogInfo() && snap.hasTemperature() && snap.hasCharts() && snap.hasComment());
    compareWithTable(snap, Format{unit, decimals, decimals});
}

void TestCsvExport::twoChannelFormats_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("humidityDecimals");
    // 48 rows. The two numbers of decimals vary independently, so a channel formatted with the
    // other one's setting is caught.
    for (int unit = 0; unit < 3; ++unit)
        for (int t = 1; t <= 4; ++t)
            for (int h = 1; h <= 4; ++h)
                QTest::addRow("unit %d, %d/%d decimals", unit, t, h) << unit << t << h;
}

void TestCsvExport::twoChannelFormats()
{
    QFETCH(int, unit);
    QFETCH(int, decimals);
    QFETCH(int, humidityDecimals);
    ScriptedLogger source;
    twoChannels(source);
    compareWithTable(source, Format{unit, decimals, humidityDecimals});
}

void TestCsvExport::allFlagsFalse()
{
    // Apart from the ROM bytes and the three answers set below, the logger keeps its defaults,
    // with the optional groups switched off. Three sections remain: file, logger and mission.
    ScriptedLogger source(QVector<short>{0x21, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE});
    source.a.modelName = QStringLiteral("DS1921G");
    source.a.deviceTime = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);
    source.a.missionStateText = QStringLiteral("Миссия остановлена");
    const QStringList got = save(source);
    // Written out in full and not taken from Expected, to pin the headings, the order and the
    // empty lines. The mission's unset start and end leave bare labels.
    const QStringList want{QString(),
                           QStringLiteral("// Информация о файле \\\\"),
                           QStringLiteral("Создано программой;VL Station"),
                           QStringLiteral("Версия программы;v1.17"),
                           QStringLiteral("Дата сохранения;01.07.2024 12:11:12"),
                           QString(),
                           QStringLiteral("// Регистратор \\\\"),
                           QStringLiteral("Тип регистратора;DS1921G"),
                           QStringLiteral("Серийный номер;'") + source.romString() + QStringLiteral("'"),
                           QStringLiteral("Время регистратора;29.02.2024 23:59:58"),
                           QString(),
                           QStringLiteral("// Миссия \\\\"),
                           QStringLiteral("Состояние миссии;Миссия остановлена"),
                           QStringLiteral("Начало миссии;"),
                           QStringLiteral("Конец миссии;"),
                           QString()};
    QCOMPARE(got, want);
    QCOMPARE(got.size(), 16);
}

void TestCsvExport::knownLines()
{
    ScriptedLogger source;
    source.a.hasComment = true; // empty comment
    source.a.hasLogInfo = true;
    // More samples than the buffer holds: 256 remain and span 255 x 600 s, the 1 day 18:30 looked
    // for below.
    source.a.missionSampleCount = 300;
    source.a.capacity = 256;
    source.a.interval = 600;
    source.a.hasTemperature = true;
    source.a.temperatureRange = TabletDevice::Range(-40, 85, 0.5, -80, 170, 0, false, halfCode, halfInverse);
    source.a.hasCharts = true;
    source.a.chartInterval = 600;
    ChartData c = chartOf(QStringLiteral("T"), 1, {10.0, 30.0, 20.0}, 0, 100);
    source.a.charts = {c};
    // In °F the values 10, 30 and their average 20 read 50, 86 and 68. The resolution of 0.5
    // becomes 0.90, without the 32 a temperature would get.
    Format{1, 2, 2}.apply();
    const QStringList f = save(source);
    QVERIFY(f.contains(QStringLiteral("Комментарий;''")));
    QVERIFY(f.contains(QStringLiteral("Продолжительность измерений;1д 18ч 30м 00с")));
    QVERIFY(f.contains(QStringLiteral("Точность измерений;0.90 °F")));
    QVERIFY(f.contains(QStringLiteral("Предельные зафиксированные значения;50.00 / 86.00 °F")));
    QVERIFY(f.contains(QStringLiteral("Средняя температура;68.00 °F")));
    QVERIFY(f.contains(QStringLiteral("Температурный диапазон;-40.00 / 185.00 °F")));
    // The same source in kelvin: temperatures gain 273.15, while the resolution keeps its number.
    Format{2, 2, 2}.apply();
    const QStringList k = save(source);
    QVERIFY(k.contains(QStringLiteral("Точность измерений;0.50 K")));
    QVERIFY(k.contains(QStringLiteral("Предельные зафиксированные значения;283.15 / 303.15 K")));
    QVERIFY(k.contains(QStringLiteral("Средняя температура;293.15 K")));
    compareWithTable(source, Format{2, 3, 1});
}

void TestCsvExport::fewSamples_data()
{
    QTest::addColumn<int>("samples");
    // Neither 0 nor 1 sample encloses an interval, so both must give a duration of zero.
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
}

void TestCsvExport::fewSamples()
{
    QFETCH(int, samples);
    ScriptedLogger source;
    source.a.hasLogInfo = true;
    source.a.missionSampleCount = samples;
    source.a.capacity = 2048;
    source.a.interval = 60;
    source.a.hasTemperature = true;
    source.a.hasCharts = true;
    // The value 50 lies above the high threshold of 40. A single such sample still adds no time
    // beyond the threshold and 0.0 %. The round brackets make a vector of that many equal values;
    // braces would list the two numbers.
    ChartData c = chartOf(QStringLiteral("T"), 1, QVector<double>(samples, 50.0), 0, 40);
    source.a.charts = {c};
    const QStringList f = save(source);
    QVERIFY(f.contains(QStringLiteral("Продолжительность измерений;00с")));
    QVERIFY(f.contains(QStringLiteral("Общее время нарушений;00с (0.0 %)/ 00с (0.0 %)")));
    compareWithTable(source, Format{});
}

void TestCsvExport::chartWithoutValues()
{
    ScriptedLogger source;
    source.a.hasTemperature = true;
    source.a.hasCharts = true;
    // A chart with no samples still has its statistics, with average and extremes as bare labels
    // in swapped order.
    ChartData c;
    c.name = QStringLiteral("Пусто");
    c.kind = 1;
    source.a.charts = {c};
    const QStringList f = save(source);
    // The run fixes the order of the five lines, which contains() could not do.
    compareRun(f, {QStringLiteral("Средняя температура;"), QStringLiteral("Предельные зафиксированные значения;"),
                   QStringLiteral("Нарушение порога;Нет / Нет"),
                   QStringLiteral("Максимальное время нарушения;00с / 00с"),
                   QStringLiteral("Общее время нарушений;00с (0.0 %)/ 00с (0.0 %)")});
    compareWithTable(source, Format{});
}

void TestCsvExport::humidityOnly()
{
    ScriptedLogger source;
    twoChannels(source);
    source.a.hasTemperature = false;
    // With temperature gone the humidity chart moves to index 0, and the export has to look for it
    // there.
    source.a.charts = {source.a.charts.at(1)};
    const QStringList f = save(source);
    QVERIFY(!f.contains(QStringLiteral("// Результаты измерения температуры \\\\")));
    QVERIFY(f.contains(QStringLiteral("Средняя влажность;") + QString::number(source.a.charts.at(0).average, 'f', 2) + " %"));
    compareWithTable(source, Format{0, 2, 3});
}

void TestCsvExport::secondChartNotHumidity()
{
    ScriptedLogger source;
    twoChannels(source);
    // The chart at the humidity position is now of another kind. The thresholds stay, since they
    // come from the logger's alarms, but the chart's statistics must not be shown as humidity.
    source.a.charts[1].kind = 3;
    const QStringList f = save(source);
    QVERIFY(f.contains(QStringLiteral("Пороги влажности;20.00 / 75.00 %")));
    QVERIFY(!f.contains(QStringLiteral("Средняя влажность;") + QString::number(source.a.charts.at(1).average, 'f', 2) + " %"));
    // The one average left is the temperature's.
    QCOMPARE(f.filter(QStringLiteral("Средняя")).size(), 1);
    compareWithTable(source, Format{});
}

void TestCsvExport::seriesValues()
{
    ScriptedLogger source;
    source.a.hasCharts = true;
    source.a.chartStart = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    source.a.chartInterval = 60;
    // Three kinds without any channel flag set: the series must be written even though no channel
    // section is. Kind 7 stands for a chart that is neither temperature nor humidity.
    source.a.charts = {chartOf(QStringLiteral("T"), 1, {-5.5}, 0, 1), chartOf(QStringLiteral("H"), 2, {45.0}, 0, 1),
                       chartOf(QStringLiteral("G"), 7, {1.0 / 3}, 0, 1)};
    // Two decimals for temperature and one for humidity, so -5,50 and 45,0 show which setting was
    // used. The third chart has two decimals regardless: 0,33.
    Format{0, 2, 1}.apply();
    const QStringList f = save(source);
    QCOMPARE(f.filter(QStringLiteral("// Графические данные")).size(), 3);
    QVERIFY(f.contains(QStringLiteral("01.01.2024 00:00:00;-5,50")));
    QVERIFY(f.contains(QStringLiteral("01.01.2024 00:00:00;45,0")));
    QVERIFY(f.contains(QStringLiteral("Тип графика;Единицы")));
    QVERIFY(f.contains(QStringLiteral("---Время---;---Значение[]---")));
    QVERIFY(f.contains(QStringLiteral("---Время---;---Значение[°C]---")));
    QVERIFY(f.contains(QStringLiteral("---Время---;---Значение[%]---")));
    QVERIFY(f.contains(QStringLiteral("01.01.2024 00:00:00;0,33")));
    QCOMPARE(f.last(), QString()); // each section ends with an empty line
    compareWithTable(source, Format{0, 2, 1});
}

void TestCsvExport::daylightSaving_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QStringList>("rows");
    // The rows go on evenly in the logger's own fields. 02:00 and 02:30 appear although local
    // clocks skip that hour, and in autumn no hour appears twice.
    const QStringList spring{"31.03.2024 01:00:00", "31.03.2024 01:30:00", "31.03.2024 02:00:00",
                             "31.03.2024 02:30:00", "31.03.2024 03:00:00", "31.03.2024 03:30:00"};
    const QStringList autumn{"27.10.2024 01:30:00", "27.10.2024 02:00:00", "27.10.2024 02:30:00",
                             "27.10.2024 03:00:00", "27.10.2024 03:30:00", "27.10.2024 04:00:00"};
    const QDate s(2024, 3, 31), a(2024, 10, 27);
    // The same fields in three time specs must give the same rows; the spec of the start must not
    // matter.
    QTest::newRow("spring, logger fields") << QDateTime(s, QTime(1, 0), Qt::UTC) << spring;
    QTest::newRow("spring, local time") << QDateTime(s, QTime(1, 0), Qt::LocalTime) << spring;
    QTest::newRow("spring, offset") << QDateTime(s, QTime(1, 0), Qt::OffsetFromUTC, 3600) << spring;
    QTest::newRow("autumn, logger fields") << QDateTime(a, QTime(1, 30), Qt::UTC) << autumn;
    QTest::newRow("autumn, local time") << QDateTime(a, QTime(1, 30), Qt::LocalTime) << autumn;
    QTest::newRow("autumn, offset") << QDateTime(a, QTime(1, 30), Qt::OffsetFromUTC, 7200) << autumn;
}

void TestCsvExport::daylightSaving()
{
    QFETCH(QDateTime, start);
    QFETCH(QStringList, rows);
    ScriptedLogger source;
    source.a.hasCharts = true;
    source.a.chartStart = start;
    source.a.chartInterval = 1800;
    source.a.charts = {chartOf(QStringLiteral("T"), 1, {1, 2, 3, 4, 5, 6}, 0, 10)};
    const QStringList f = save(source);
    // The first row follows the column header directly, and six rows are taken for the six values.
    const int at = f.indexOf(QStringLiteral("---Время---;---Значение[°C]---"));
    QVERIFY(at > 0);
    QStringList times;
    // Just the part before the semicolon is compared; the values are not at issue here.
    for (const QString &row : f.mid(at + 1, 6))
        times << row.section(QLatin1Char(';'), 0, 0);
    QCOMPARE(times, rows);
}

// The rows of every family's log, in every unit and number of decimals, byte for byte what
// the Qt formatters write.
void TestCsvExport::rowsAsQtWritesThem_data()
{
    // Same rows as families(), so the two checks cover the same combinations.
    families_data();
}

void TestCsvExport::rowsAsQtWritesThem()
{
    QFETCH(QString, model);
    QFETCH(int, unit);
    QFETCH(int, decimals);
    const TabletDevice_Data &snap = *m_read.value(model);
    // 1 goes with 4 and 2 with 3, so the two numbers of decimals always differ and a mix-up
    // between the channels shows.
    Format{unit, decimals, 5 - decimals}.apply();
    const QStringList want = qtRows(snap);
    // Guards against passing on a log that is nearly empty.
    QVERIFY(want.size() > 100);
    const QStringList got = savedRows(save(snap));
    // The sizes must agree before the loop indexes both lists.
    QCOMPARE(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i), want.at(i));
}

void TestCsvExport::rowValuesAsQtWritesThem_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("decimals");
    // Goes from no decimals to six, beyond the one to four of the other cases, with 7 and 12 added
    // to reach still longer fractions.
    for (int unit = 0; unit < 3; ++unit)
        for (int decimals = 0; decimals <= 6; ++decimals)
            QTest::addRow("unit %d, %d decimals", unit, decimals) << unit << decimals;
    QTest::newRow("7 decimals") << 0 << 7;
    QTest::newRow("12 decimals") << 0 << 12;
}

void TestCsvExport::rowValuesAsQtWritesThem()
{
    QFETCH(int, unit);
    QFETCH(int, decimals);
    const QVector<double> values = hardValues();
    ScriptedLogger source;
    source.a.hasCharts = true;
    source.a.chartStart = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    source.a.chartInterval = 60;
    // The same values in all three kinds, so that each way of formatting meets each of them:
    // converted temperature, humidity and the fixed two decimals.
    source.a.charts = {chartOf(QStringLiteral("T"), 1, values, 0, 1),
                       chartOf(QStringLiteral("H"), 2, values, 0, 1),
                       chartOf(QStringLiteral("G"), 5, values, 0, 1)};
    Format{unit, decimals, decimals}.apply();
    const QStringList want = qtRows(source);
    const QStringList got = savedRows(save(source));
    QCOMPARE(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i) {
        // The charts' rows follow one another, so i modulo the number of values gives back the
        // source value. It is shown with 17 digits because the rounded text would not identify it.
        if (got.at(i) != want.at(i))
            QFAIL(qPrintable(QStringLiteral("row %1 (%2):\n  got  %3\n  want %4")
                                 .arg(i)
                                 .arg(values.at(i % values.size()), 0, 'g', 17)
                                 .arg(got.at(i), want.at(i))));
    }
}

// Row times from starts of every kind: both daylight-saving changes of 2024 in local time, in
// the fields and with an offset; milliseconds; before 1970; leap days and the turns of
// centuries; the last years the four-digit form covers and beyond.
void TestCsvExport::rowTimesAsQtWritesThem_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("rows");
    const QDate spring(2024, 3, 31), autumn(2024, 10, 27);
    for (const Qt::TimeSpec spec : {Qt::UTC, Qt::LocalTime}) {
        const char *name = spec == Qt::UTC ? "fields" : "local";
        // 300 rows a minute apart run from midnight to 04:59 and so cross the clock change.
        QTest::addRow("spring, %s", name) << QDateTime(spring, QTime(0, 0), spec) << 60 << 300;
        QTest::addRow("autumn, %s", name) << QDateTime(autumn, QTime(0, 0), spec) << 60 << 300;
        // Starts one second before 02:00 in steps of 7 seconds, so the rows do not fall on whole
        // minutes.
        QTest::addRow("autumn, %s, odd interval", name) << QDateTime(autumn, QTime(1, 59, 59), spec) << 7 << 2000;
    }
    QTest::newRow("spring, offset") << QDateTime(spring, QTime(1, 0), Qt::OffsetFromUTC, 3600) << 600 << 50;
    QTest::newRow("autumn, offset") << QDateTime(autumn, QTime(1, 0), Qt::OffsetFromUTC, 7200) << 600 << 50;
    // The milliseconds must be cut off and not rounded: the first row reads 01:59:59, the second
    // 02:00:00.
    QTest::newRow("milliseconds") << QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59, 999), Qt::UTC) << 1 << 100;
    // Starts half a second past 23:00 and runs over midnight into 1970, where the millisecond
    // count changes from negative to positive.
    QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 0, 0, 500), Qt::UTC) << 61 << 200;
    // Steps of 59 days reach about 80 years, from 1896 into 1976, past 1900, which has no leap
    // day.
    QTest::newRow("leap days") << QDateTime(QDate(1896, 1, 1), QTime(0, 0), Qt::UTC) << 86400 * 59 << 500;
    QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC) << 86400 * 30 << 100;
    // The 37th row is midnight of 1 January 10000, from where the year has five digits.
    QTest::newRow("year 9999 and on") << QDateTime(QDate(9999, 12, 30), QTime(12, 0), Qt::UTC) << 3600 << 100;
    // The offset passes 32 bits from the third row on, so it has to be counted in 64 bits.
    QTest::newRow("longest interval") << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                                      << std::numeric_limits<int>::max() << 200;
    // Each row goes one day back and one second forward: the second reads 31.12.1999 00:00:01.
    QTest::newRow("negative interval") << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC) << -86399 << 100;
    // An invalid start leaves the time empty, and each row is then a semicolon and its value.
    QTest::newRow("no start") << QDateTime() << 60 << 3;
}

void TestCsvExport::rowTimesAsQtWritesThem()
{
    QFETCH(QDateTime, start);
    QFETCH(int, interval);
    QFETCH(int, rows);
    ScriptedLogger source;
    source.a.hasCharts = true;
    source.a.chartStart = start;
    source.a.chartInterval = interval;
    // One constant value, so a difference between the rows comes from the time.
    source.a.charts = {chartOf(QStringLiteral("T"), 1, QVector<double>(rows, 21.5), 0, 40)};
    const QStringList want = qtRows(source);
    const QStringList got = savedRows(save(source));
    QCOMPARE(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i), want.at(i));
}

void TestCsvExport::longInterval()
{
    ScriptedLogger source;
    source.a.hasLogInfo = true;
    source.a.missionSampleCount = 8192;
    source.a.capacity = 8192;
    // 982980 s is 11 days 09:03. Multiplied by 8191 intervals it gives 8051589180 s, far beyond 32
    // bits.
    source.a.interval = 982980;
    source.a.hasTemperature = true;
    source.a.hasCharts = true;
    source.a.chartStart = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    source.a.chartInterval = 982980;
    QVector<double> values(8192);
    // The sides alternate, so no run is longer than one sample. Even indexes lie below the low
    // threshold, odd ones above the high one.
    for (int i = 0; i < values.size(); ++i)
        values[i] = i % 2 ? 50.0 : -50.0; // every sample beyond a threshold
    source.a.charts = {chartOf(QStringLiteral("T"), 1, values, -10, 10)};
    const QStringList f = save(source);
    QVERIFY(f.contains(QStringLiteral("Продолжительность измерений;93189д 16ч 33м 00с")));
    QVERIFY(f.contains(QStringLiteral("Интервал измерений;11д 09ч 03м 00с")));
    // 8191 x 982980 s after 2000-01-01: 93189 days and 16:33, that is 2255-02-22 16:33.
    QCOMPARE(f.at(f.size() - 2), QStringLiteral("22.02.2255 16:33:00;50,00"));
    // 4096 one-sample runs on each side: 4096 x 982980 s.
    QVERIFY(f.contains(QStringLiteral("Максимальное время нарушения;11д 09ч 03м 00с / 11д 09ч 03м 00с")));
    // 4096 of 8191 intervals is 50.006 %, so both sides show 50.0.
    QVERIFY(f.contains(QStringLiteral("Общее время нарушений;46600д 12ч 48м 00с (50.0 %)/ 46600д 12ч 48м 00с (50.0 %)")));
    compareWithTable(source, Format{});
}

// Counter 2, three entries below the low threshold at 10 minutes: the measurement and the
// time beyond the threshold span the three entries, 20 minutes, all of the log.
void TestCsvExport::missionStartedUponAlarm()
{
    // Literal lines are used and not Expected, whose duration follows the mission's sample count:
    // a count of 2 would give 10 minutes and not the 20 that three entries span.
    const std::unique_ptr<TabletDevice> logger = alarmstart::logger();
    QVERIFY(logger);
    Format{0, 2, 2}.apply();
    const QStringList f = save(*logger);
    compareRun(f, {QStringLiteral("Количество замеров в миссии;2"), QStringLiteral("Интервал измерений;10м 00с"),
                   QStringLiteral("Продолжительность измерений;20м 00с"),
                   QStringLiteral("Начало измерений;06.05.2024 08:00:10"),
                   QStringLiteral("Конец измерений;06.05.2024 08:20:10")});
    compareRun(f, {QStringLiteral("Нарушение порога;Да / Нет"),
                   QStringLiteral("Максимальное время нарушения;20м 00с / 00с"),
                   QStringLiteral("Общее время нарушений;20м 00с (100.0 %)/ 00с (0.0 %)")});
    // The last row falls on the end of measurements given above, two intervals after 08:00:10.
    QVERIFY(f.contains(QStringLiteral("06.05.2024 08:20:10;-20,00")));
}

void TestCsvExport::encoding()
{
    ScriptedLogger source;
    twoChannels(source);
    // Saves directly and not through save(), because the raw bytes are wanted before any decoding.
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    const QString file = m_dir.filePath(QStringLiteral("enc.csv"));
    QCOMPARE(snap->saveCsv(file), QString());
    const QByteArray bytes = fileBytes(file);
    // The file must begin with its text at once, without a byte order mark.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.startsWith("\n// \xD0\x98\xD0\xBD")); // "// Ин" in UTF-8
    // The line feeds at both ends show that the comment takes exactly one line. Its own line break
    // became a blank, and its %1 came through untouched.
    QVERIFY(bytes.contains(
        QStringLiteral("\nКомментарий;\"'Склад; \"\"холод\"\" 'А' вторая строка %1'\"\n").toUtf8()));
}

void TestCsvExport::textFields_data()
{
    QTest::addColumn<QString>("field"); // which text: comment, model or chart
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line"); // the field's line in the file, UTF-8

    // Left alone, the line breaks in this text would put a heading and a line beginning with =
    // into the file. As blanks they keep it on one line, and the semicolon causes the quoting.
    QTest::newRow("comment with a false header and a formula")
        << QStringLiteral("comment") << QStringLiteral("a\nb;c\n// График \\\n=1+1")
        << QByteArray("Комментарий;\"'a b;c // График \\ =1+1'\"");
    QTest::newRow("comment with quotes") << QStringLiteral("comment") << QStringLiteral("холод \"А\"")
                                         << QByteArray("Комментарий;\"'холод \"\"А\"\"'\"");
    // The literal is split after \x01 because the d that follows is a hexadecimal digit and would
    // become part of the escape. With no separator or quote left, the result needs no quoting.
    QTest::newRow("comment with controls only") << QStringLiteral("comment")
                                                << QStringLiteral("a\tb\rc\x01"
                                                                  "d\x7F\u0085"
                                                                  "e\u2028"
                                                                  "f\u2029")
                                                << QByteArray("Комментарий;'a b c d  e f '");
    QTest::newRow("comment that needs nothing")
        << QStringLiteral("comment") << QStringLiteral("Склад 'А' %1 (№5) — ок, 100%")
        << QByteArray("Комментарий;'Склад 'А' %1 (№5) — ок, 100%'");
    QTest::newRow("empty comment") << QStringLiteral("comment") << QString() << QByteArray("Комментарий;''");
    // The line break at the end becomes a blank that is kept and not trimmed.
    QTest::newRow("logger type with a separator")
        << QStringLiteral("model") << QStringLiteral("DS1923;x\n") << QByteArray("Тип регистратора;\"DS1923;x \"");
    QTest::newRow("chart name with a line break")
        << QStringLiteral("chart") << QStringLiteral("Т\n=1") << QByteArray("Имя графика;Т =1");
    QTest::newRow("chart name that needs nothing") << QStringLiteral("chart") << QStringLiteral("Температура 'A'")
                                                   << QByteArray("Имя графика;Температура 'A'");
}

// A text field never breaks its line nor adds a field: the file has the lines it has with a
// plain text, and the field's own line reads exactly so.
void TestCsvExport::textFields()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QByteArray, line);
    // Puts the text into the place the row names. Anything but comment or model means the first
    // chart's name.
    const auto put = [&](ScriptedLogger &s, const QString &value) {
        if (field == QLatin1String("comment"))
            s.a.comment = value;
        else if (field == QLatin1String("model"))
            s.a.modelName = value;
        else
            s.a.charts[0].name = value;
    };
    // The reference export has a harmless x in the same place and otherwise the same answers, so a
    // difference can come only from the text under test.
    ScriptedLogger plain;
    twoChannels(plain);
    put(plain, QStringLiteral("x"));
    ScriptedLogger source;
    twoChannels(source);
    put(source, text);

    const QStringList want = save(plain);
    const QStringList got = save(source);
    // Equal sizes mean that the text has not broken its line into several.
    QCOMPARE(got.size(), want.size());
    int differing = 0;
    for (int i = 0; i < got.size(); ++i) {
        if (got.at(i) != want.at(i)) {
            ++differing;
            QCOMPARE(got.at(i).toUtf8(), line);
        }
    }
    // Exactly one line may differ, so the text shows up nowhere else in the file.
    QCOMPARE(differing, 1);
    for (const QString &l : got)
        QVERIFY2(!l.startsWith(QLatin1Char('=')), qPrintable(l));
}

// The replacement and the quoting are made on the text, before the locale's encoding.
void TestCsvExport::textFieldsInLocaleEncoding()
{
    ScriptedLogger source;
    twoChannels(source);
    source.a.comment = QStringLiteral("Склад;\n\"Ё\"");
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    const QString file = m_dir.filePath(QStringLiteral("cp1251.csv"));
    // Opened while the usual codec is still set. Qt on Unix encodes file names with the locale's
    // codec too, so the path used during the switch comes from this object, and the file is read
    // back later by its ordinary path.
    const FolderByDescriptor folder(m_dir.path());
    QVERIFY(folder.ok());
    QTextCodec *const utf8 = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("Windows-1251"));
    const QString result = snap->saveCsv(folder.filePath(QStringLiteral("cp1251.csv")));
    // The codec is global. It is restored before the next check, because a failing QCOMPARE
    // returns at once and would leave it switched for later cases.
    QTextCodec::setCodecForLocale(utf8);
    QCOMPARE(result, QString());
    // "\nКомментарий;\"'Склад; \"\"Ё\"\"'\"\n" in Windows-1251.
    const QByteArray want(
        "\n\xCA\xEE\xEC\xEC\xE5\xED\xF2\xE0\xF0\xE8\xE9;\"'\xD1\xEA\xEB\xE0\xE4; \"\"\xA8\"\"'\"\n");
    // The pattern includes the line feeds on both sides, so it matches a whole line.
    QVERIFY(fileBytes(file).contains(want));
}

// The file is in the locale's encoding, the rows too, over a log long enough to be written in
// several pieces: an encoding that keeps ASCII as it is, a stateful one that must shift back
// to ASCII after the Cyrillic lines, and one that changes ASCII.
void TestCsvExport::localeEncodings_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::newRow("Windows-1251") << QByteArray("Windows-1251");
    QTest::newRow("ISO-2022-JP") << QByteArray("ISO-2022-JP");
    QTest::newRow("UTF-7") << QByteArray("UTF-7");
}

void TestCsvExport::localeEncodings()
{
    QFETCH(QByteArray, codec);
    const TabletDevice_Data &snap = *m_read.value(QStringLiteral("DS1923"));
    const QString file = m_dir.filePath(QStringLiteral("codec.csv"));
    // The first save, under the usual codec, supplies the text that is then encoded here for
    // comparison.
    QCOMPARE(snap.saveCsv(file), QString());
    const QString text = QString::fromUtf8(fileBytes(file));
    // Makes sure that the log is long enough for the case to mean something.
    QVERIFY(text.size() > 3 * 64 * 1024);
    const FolderByDescriptor folder(m_dir.path());
    QVERIFY(folder.ok());
    QTextCodec *const utf8 = QTextCodec::codecForLocale();
    QTextCodec *const other = QTextCodec::codecForName(codec);
    // codecForName gives null for a codec Qt does not have. This is checked before the switch, so
    // a return here leaves the locale's codec alone.
    QVERIFY(other);
    QTextCodec::setCodecForLocale(other);
    const QString result = snap.saveCsv(folder.filePath(QStringLiteral("codec.csv")));
    QTextCodec::setCodecForLocale(utf8);
    QCOMPARE(result, QString());
    // One encoder takes the whole text, so its shift state runs on from start to end. An export in
    // pieces gives the same bytes only if it carries the state from piece to piece. IgnoreHeader
    // keeps a byte order mark out.
    const std::unique_ptr<QTextEncoder> encoder(other->makeEncoder(QTextCodec::IgnoreHeader));
    const QByteArray want = encoder->fromUnicode(text);
    const QByteArray got = fileBytes(file);
    // The sizes are compared first because they give a readable message; the check of the contents
    // would report no more than false.
    QCOMPARE(got.size(), want.size());
    QVERIFY(got == want);
}

void TestCsvExport::missingFolder()
{
    ScriptedLogger source;
    std::unique_ptr<TabletDevice_Data> snap(TabletDevice_Data::create(&source));
    // The helper receives the save as a function from path to error text, so the same check does
    // not depend on the kind of export.
    checkMissingFolder([&](const QString &p) { return snap->saveCsv(p); }, QStringLiteral("a.csv"));
}

void TestCsvExport::fullDisk()
{
    // QMap keeps its keys sorted, so first() is the same model on each run.
    const TabletDevice_Data &snap = *m_read.first(); // some 80 KB of text
    checkFullDisk([&](const QString &p) { return snap.saveCsv(p); }, QStringLiteral("full.csv"), 16384);
}

// Runs without a display, on QCoreApplication. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
