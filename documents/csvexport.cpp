#include "documents/csvexport.h"

#include "documents/checkedsavefile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/channelformat.h"
#include "foundation/core/wallclock.h"
#include "foundation/datetimeformats.h"
#include "foundation/durationtext.h"
#include "foundation/humidityformat.h"
#include "foundation/programinfo.h"
#include "foundation/temperatureformat.h"

#include <QTextCodec>
#include <QTextStream>

#include <cmath>
#include <cstring>
#include <memory>

QTextStream &writeCsvResolution(QTextStream &out, const TabletDevice::Range &range, int channel)
{
    return out << QStringLiteral("%1 %2").arg(channelDeltaText(range.resolution, channel), channelUnitText(channel));
}

QTextStream &writeCsvRange(QTextStream &out, const TabletDevice::Range &range, int channel)
{
    return out << QStringLiteral("%1 / %2 %3")
                      .arg(channelValueText(range.min, channel), channelValueText(range.max, channel),
                           channelUnitText(channel));
}

QTextStream &writeCsvThresholds(QTextStream &out, const Alarms &alarms, const TabletDevice::Range &range,
                                int channel)
{
    return out << QStringLiteral("%1 / %2 %3")
                      .arg(channelValueText(range.thresholdValue(alarms.low), channel),
                           channelValueText(range.thresholdValue(alarms.high), channel), channelUnitText(channel));
}

namespace {

// The lines go through a text stream into a string that is encoded in the locale's encoding
// and written out in pieces, every write checked, so that no copy of the file is built. The
// series rows, plain ASCII, skip the stream and the encoder when the encoding leaves ASCII as
// it is (UTF-8 and the 8-bit encodings do; a stateful one such as ISO-2022-JP too, as every
// piece ends with a line feed, after which it is back in ASCII).
class CsvSink
{
public:
    explicit CsvSink(CheckedSaveFile &file)
        : m_file(file)
        , m_encoder(QTextCodec::codecForLocale()->makeEncoder(QTextCodec::IgnoreHeader))
        , m_stream(&m_text)
    {
        QByteArray ascii;
        for (char c = ' '; c < 0x7F; ++c)
            ascii += c;
        ascii += '\n';
        const std::unique_ptr<QTextEncoder> probe(
            QTextCodec::codecForLocale()->makeEncoder(QTextCodec::IgnoreHeader));
        m_asciiAsIs = probe->fromUnicode(QString::fromLatin1(ascii)) == ascii;
    }

    QTextStream &stream() { return m_stream; }

    // Ends the current line; writes the text gathered so far when it has grown.
    void endLine()
    {
        m_stream << '\n';
        if (m_text.size() + 1024 > kPiece) // the stream's own buffer is at most a few KB
            flush();
    }

    bool flush()
    {
        m_stream.flush();
        if (!m_text.isEmpty()) {
            if (!m_file.write(m_encoder->fromUnicode(m_text)))
                m_ok = false;
            m_text.clear();
        }
        flushBytes();
        return m_ok;
    }

    bool ok() const { return m_ok; }

    // Lines of ASCII text, each with its line feed, between beginAscii and endAscii, with no
    // text line among them.
    void beginAscii()
    {
        if (m_asciiAsIs)
            flush();
    }
    void asciiLine(const char *text, int size)
    {
        if (!m_asciiAsIs) {
            m_stream << QLatin1String(text, size - 1);
            endLine();
            return;
        }
        m_bytes.append(text, size);
        if (m_bytes.size() >= kPiece)
            flushBytes();
    }
    void endAscii() { flushBytes(); }

private:
    static constexpr int kPiece = 64 * 1024;

    void flushBytes()
    {
        if (!m_bytes.isEmpty()) {
            if (!m_file.write(m_bytes))
                m_ok = false;
            m_bytes.resize(0); // keeps the capacity
        }
    }

    CheckedSaveFile &m_file;
    std::unique_ptr<QTextEncoder> m_encoder;
    QString m_text;
    QTextStream m_stream;
    QByteArray m_bytes;
    bool m_asciiAsIs = false;
    bool m_ok = true;
};

QString dateText(const QDateTime &t)
{
    return t.toString(dateTimeFormatDotted());
}

// A field of free text (a comment, a name): its line breaks and other control characters
// become blanks, so that it stays on its line, and a field that holds the separator or a
// double quote is put in double quotes with its own doubled (RFC 4180). Other text stays as
// it is. Done on the text: the locale's encoding comes after.
QString textField(const QString &text)
{
    QString field = text;
    for (QChar &c : field) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    if (!field.contains(QLatin1Char(';')) && !field.contains(QLatin1Char('"')))
        return field;
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

// A labelled line of a translated pattern whose value, after the label's separator, holds %1:
// the value with text in place of %1 is one text field.
QString labelledText(const QString &pattern, const QString &text)
{
    const int separator = pattern.indexOf(QLatin1Char(';'));
    return pattern.left(separator + 1) + textField(pattern.mid(separator + 1).arg(text));
}

// The series rows are formatted here rather than by QDateTime::toString and QString::number,
// which took most of the export's time; the text is the same to the byte. Cases
// outside the fast forms (years beyond 1..9999, huge or non-finite values) go the slow way.

char *twoDigits(char *p, unsigned v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

// "dd.MM.yyyy HH:mm:ss" of the calendar fields secs seconds after 1970-01-01 00:00:00
// (proleptic Gregorian, no zone); null for a year outside 1..9999.
char *dottedFields(char *p, qint64 secs)
{
    constexpr qint64 day = 86400;
    qint64 days = secs / day;
    qint64 rest = secs % day;
    if (rest < 0) {
        rest += day;
        --days;
    }
    if (days < -719162 || days > 2932896) // 0001-01-01 and 9999-12-31
        return nullptr;
    // Civil date of a day count, in eras of 400 years counted from 0000-03-01.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const unsigned y = unsigned(qint64(yoe) + era * 400 + (m <= 2 ? 1 : 0));
    const unsigned sod = unsigned(rest);
    p = twoDigits(p, d);
    *p++ = '.';
    p = twoDigits(p, m);
    *p++ = '.';
    p = twoDigits(p, y / 100);
    p = twoDigits(p, y % 100);
    *p++ = ' ';
    p = twoDigits(p, sod / 3600);
    *p++ = ':';
    p = twoDigits(p, sod / 60 % 60);
    *p++ = ':';
    return twoDigits(p, sod % 60);
}

// The value with the given decimals and a decimal comma, as QString::number(v, 'f', decimals)
// would write it with a point: the exact binary value rounded, a half away from zero, and a
// minus sign on every negative value, even one that rounds to zero (but not on -0.0). Null
// when the value is outside the fast form.
char *fixedDecimals(char *p, double v, int decimals)
{
    static constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals < 0 || decimals > 6 || !(std::fabs(v) < 1e12))
        return nullptr;
    __extension__ typedef unsigned __int128 Wide;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    int exponent = -1074; // |v| = mantissa * 2^exponent
    if (biased != 0) {
        mantissa |= uint64_t(1) << 52;
        exponent = biased - 1075;
    }
    const Wide scaled = Wide(mantissa) * kPow10[decimals];
    uint64_t q; // below 1e18
    if (exponent >= 0) {
        q = uint64_t(scaled << exponent);
    } else if (exponent <= -127) {
        q = 0; // scaled is below 2^73, far below half of 2^127
    } else {
        const int shift = -exponent;
        q = uint64_t(scaled >> shift);
        if ((scaled & ((Wide(1) << shift) - 1)) >= (Wide(1) << (shift - 1)))
            ++q;
    }
    if ((bits >> 63) && (mantissa != 0))
        *p++ = '-';
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + q % 10);
        q /= 10;
    } while (q > 0 || n <= decimals);
    while (n > decimals)
        *p++ = digits[--n];
    if (decimals > 0) {
        *p++ = ',';
        while (n > 0)
            *p++ = digits[--n];
    }
    return p;
}

// Copies an ASCII text of the slow way, a value's point made a comma.
char *copyAscii(char *p, const QString &text, bool comma)
{
    for (const QChar c : text)
        *p++ = comma && c == QLatin1Char('.') ? ',' : char(c.unicode());
    return p;
}

// The series rows of one chart: "dd.MM.yyyy HH:mm:ss;value", the value in the chart's
// display format with a decimal comma.
void writeRows(CsvSink &sink, const ChartData &c, const QDateTime &base, qint64 step)
{
    const TemperatureFormat &temperature = TemperatureFormat::instance();
    const int decimals = c.kind == ChannelTemperature ? temperature.decimals
                         : c.kind == ChannelHumidity  ? HumidityFormat::instance().decimals
                                                      : 2;
    const bool fastValues = decimals >= 0 && decimals <= 6;
    const bool fastTimes = base.isValid();
    qint64 baseSecs = 0;
    if (fastTimes) {
        const qint64 ms = base.toMSecsSinceEpoch();
        baseSecs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    }
    // Row texts of the slow way are short too: a date, a value of at most 1e308 with few decimals.
    char row[512];
    sink.beginAscii();
    for (int k = 0; k < c.values.size(); ++k) {
        const double v = c.values.at(k);
        char *p = nullptr;
        qint64 offset = 0, secs = 0;
        if (fastTimes && !__builtin_mul_overflow(qint64(k), step, &offset)
            && !__builtin_add_overflow(baseSecs, offset, &secs))
            p = dottedFields(row, secs);
        if (!p)
            p = copyAscii(row, dateText(base.addSecs(qint64(k) * step)), false);
        *p++ = ';';
        const double shown = c.kind == ChannelTemperature ? temperature.toDisplay(v) : v;
        char *end = fastValues ? fixedDecimals(p, shown, decimals) : nullptr;
        if (!end) {
            const QString text = channelValueText(v, c.kind);
            end = text.size() < 400 ? copyAscii(p, text, true) : nullptr;
            if (!end) {
                // A value too long for the row buffer, in the slow way entirely.
                sink.endAscii();
                sink.stream() << QLatin1String(row, int(p - row))
                              << QString(text).replace(QLatin1Char('.'), QLatin1Char(','));
                sink.endLine();
                sink.beginAscii();
                continue;
            }
        }
        *end++ = '\n';
        sink.asciiLine(row, int(end - row));
    }
    sink.endAscii();
}

// A line of text, ended.
void writeLine(CsvSink &sink, const QString &text)
{
    sink.stream() << text;
    sink.endLine();
}

QString yesNo(bool yes)
{
    return yes ? QObject::tr("Да") : QObject::tr("Нет");
}

QString quantityText(double v, bool humidity)
{
    return humidity ? HumidityFormat::instance().text(v) : TemperatureFormat::instance().text(v);
}

// Statistics of one chart of the logger, in the format of its quantity.
void writeStatistics(CsvSink &sink, const TabletDevice &device, const ChartData &c, bool humidity)
{
    const QString unit = humidity ? HumidityFormat::instance().unitText()
                                  : TemperatureFormat::instance().unitText();
    const QString averageLabel = humidity ? QObject::tr("Средняя влажность;")
                                          : QObject::tr("Средняя температура;");
    const QString extremes = QObject::tr("Предельные зафиксированные значения;");
    if (!c.values.isEmpty()) {
        writeLine(sink, extremes
                            + QStringLiteral("%1 / %2 %3")
                                  .arg(quantityText(c.min, humidity), quantityText(c.max, humidity), unit));
        writeLine(sink, averageLabel + QStringLiteral("%1 %2").arg(quantityText(c.average, humidity), unit));
    } else {
        writeLine(sink, averageLabel);
        writeLine(sink, extremes);
    }
    writeLine(sink, QObject::tr("Нарушение порога;")
                        + QStringLiteral("%1 / %2").arg(yesNo(c.lowEpisodes > 0), yesNo(c.highEpisodes > 0)));
    // Run lengths are sample counts; with a crafted interval their durations need 64 bits.
    const qint64 step = device.interval();
    writeLine(sink, QObject::tr("Максимальное время нарушения;")
                        + QStringLiteral("%1 / %2").arg(durationText(qint64(c.longestLowRun) * step),
                                                        durationText(qint64(c.longestHighRun) * step)));
    const qint64 n = device.logSampleCount();
    const double pLow = ChartData::sharePercent(c.totalLow, n);
    const double pHigh = ChartData::sharePercent(c.totalHigh, n);
    writeLine(sink,
              QObject::tr("Общее время нарушений;")
                  + QStringLiteral("%1 (%3 %)/ %2 (%4 %)")
                        .arg(durationText(qint64(c.totalLow) * step), durationText(qint64(c.totalHigh) * step),
                             QString::number(pLow, 'f', 1), QString::number(pHigh, 'f', 1)));
}

// The results of one channel of the logger: resolution, range, thresholds, then the
// statistics of its chart when the chart at the channel's index (humidity's follows
// temperature's) is of the channel's kind.
void writeChannelResults(CsvSink &sink, const TabletDevice &device, int channel)
{
    const bool humidity = channel == ChannelHumidity;
    const TabletDevice::Range &range = humidity ? device.humidityRange() : device.temperatureRange();
    QTextStream &out = sink.stream();
    writeLine(sink, humidity ? QObject::tr("// Результаты измерения влажности \\\\")
                             : QObject::tr("// Результаты измерения температуры \\\\"));
    out << QObject::tr("Точность измерений;");
    writeCsvResolution(out, range, channel);
    sink.endLine();
    out << (humidity ? QObject::tr("Диапазон влажности;") : QObject::tr("Температурный диапазон;"));
    writeCsvRange(out, range, channel);
    sink.endLine();
    out << (humidity ? QObject::tr("Пороги влажности;") : QObject::tr("Температурные пороги;"));
    writeCsvThresholds(out, humidity ? device.humidityAlarms() : device.temperatureAlarms(), range, channel);
    sink.endLine();
    const int chartIndex = humidity && device.hasTemperature() ? 1 : 0;
    const ChartData *c = device.hasCharts() ? device.chart(chartIndex) : nullptr;
    if (c && c->kind == channel)
        writeStatistics(sink, device, *c, humidity);
    writeLine(sink, QString());
}

} // namespace

QString TabletDevice_Data::saveCsv(const QString &path) const
{
    CheckedSaveFile file(path);
    if (!file.open())
        return tr("Ошибка при записи файла: не удаётся создать файл");
    CsvSink sink(file);

    const qint64 n = logSampleCount();
    const qint64 duration = n > 0 ? (n - 1) * qint64(interval()) : 0;

    writeLine(sink, QString());
    writeLine(sink, tr("// Информация о файле \\\\"));
    writeLine(sink, tr("Создано программой;") + QString::fromLatin1(programinfo::name));
    writeLine(sink, tr("Версия программы;v%1").arg(QString::fromLatin1(programinfo::version)));
    writeLine(sink, tr("Дата сохранения;") + dateText(vl::localNow()));
    writeLine(sink, QString());

    writeLine(sink, tr("// Регистратор \\\\"));
    writeLine(sink, tr("Тип регистратора;") + textField(modelName()));
    writeLine(sink, tr("Серийный номер;'%1'").arg(romString()));
    writeLine(sink, tr("Время регистратора;") + dateText(deviceTime()));
    if (hasComment())
        writeLine(sink, labelledText(tr("Комментарий;'%1'"), comment()));
    writeLine(sink, QString());

    writeLine(sink, tr("// Миссия \\\\"));
    writeLine(sink, tr("Состояние миссии;") + missionStateText());
    writeLine(sink, tr("Начало миссии;") + dateText(missionStart()));
    writeLine(sink, tr("Конец миссии;") + dateText(missionEnd()));
    writeLine(sink, QString());

    if (hasLogInfo()) {
        writeLine(sink, tr("// Информация о журнале \\\\"));
        writeLine(sink, tr("Задержка запуска;") + durationText(startDelay()));
        writeLine(sink, tr("Режим измерений;") + (isRollover() ? tr("Циклический") : tr("Однократный")));
        writeLine(sink, tr("Общее число замеров;") + QString::number(totalSampleCount()));
        writeLine(sink, tr("Ёмкость буфера измерений;") + QString::number(capacity()));
        writeLine(sink, tr("Количество замеров в миссии;") + QString::number(missionSampleCount()));
        writeLine(sink, tr("Интервал измерений;") + durationText(interval()));
        writeLine(sink, tr("Продолжительность измерений;") + durationText(duration));
        writeLine(sink, tr("Начало измерений;") + dateText(measurementStart()));
        writeLine(sink, tr("Конец измерений;") + dateText(measurementEnd()));
        writeLine(sink, QString());
    }

    if (hasTemperature())
        writeChannelResults(sink, *this, ChannelTemperature);
    if (hasHumidity())
        writeChannelResults(sink, *this, ChannelHumidity);

    if (hasCharts()) {
        // Row times count from the fields of the chart start, without a time zone, so that
        // they neither jump nor repeat at a daylight-saving change.
        const QDateTime start = chartStart();
        const QDateTime base(start.date(), start.time(), Qt::UTC);
        const qint64 step = chartInterval();
        for (int i = 0; i < chartCount(); ++i) {
            const ChartData *c = chart(i);
            if (!c)
                continue;
            writeLine(sink, tr("// Графические данные \\\\"));
            writeLine(sink, tr("Имя графика;") + textField(c->name));
            writeLine(sink, tr("Тип графика;") + channelName(c->kind));
            writeLine(sink, tr("---Время---;---Значение[%1]---").arg(channelUnitText(c->kind)));
            writeRows(sink, *c, base, step);
            writeLine(sink, QString());
        }
    }

    sink.flush();
    if (!sink.ok() || !file.commit())
        return tr("Ошибка при записи файла: не удаётся произвести запись в файл");
    return QString();
}
