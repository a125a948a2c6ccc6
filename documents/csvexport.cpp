#include "documents/csvexport.h"

#include "documents/checkedsavefile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/channelformat.h"
#include "foundation/core/clock.h"
#include "foundation/datetimeformats.h"
#include "foundation/durationtext.h"
#include "foundation/humidityformat.h"
#include "foundation/programinfo.h"
#include "foundation/temperatureformat.h"

#include <QTextCodec>
#include <QTextStream>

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
// and written out in pieces, every write checked, so that no copy of the file is built.
class CsvSink
{
public:
    explicit CsvSink(CheckedSaveFile &file)
        : m_file(file)
        , m_encoder(QTextCodec::codecForLocale()->makeEncoder(QTextCodec::IgnoreHeader))
        , m_stream(&m_text)
    {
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
        return m_ok;
    }

    bool ok() const { return m_ok; }

private:
    static constexpr int kPiece = 64 * 1024;

    CheckedSaveFile &m_file;
    std::unique_ptr<QTextEncoder> m_encoder;
    QString m_text;
    QTextStream m_stream;
    bool m_ok = true;
};

QString dateText(const QDateTime &t)
{
    return t.toString(dateTimeFormatDotted());
}

} // namespace

QString TabletDevice_Data::saveCsv(const QString &path) const
{
    CheckedSaveFile file(path);
    if (!file.open())
        return tr("Ошибка при записи файла: не удаётся создать файл");
    CsvSink sink(file);
    QTextStream &out = sink.stream();
    const auto line = [&](const QString &text) {
        out << text;
        sink.endLine();
    };
    const auto yesNo = [](bool yes) { return yes ? tr("Да") : tr("Нет"); };

    const qint64 n = logSampleCount();
    const qint64 duration = n > 0 ? (n - 1) * qint64(interval()) : 0;

    line(QString());
    line(tr("// Информация о файле \\\\"));
    line(tr("Создано программой;") + QString::fromLatin1(programinfo::name));
    line(tr("Версия программы;v%1").arg(QString::fromLatin1(programinfo::version)));
    line(tr("Дата сохранения;") + dateText(vl::Clock::instance().localNow()));
    line(QString());

    line(tr("// Регистратор \\\\"));
    line(tr("Тип регистратора;") + modelName());
    line(tr("Серийный номер;'%1'").arg(romString()));
    line(tr("Время регистратора;") + dateText(deviceTime()));
    if (hasComment())
        line(tr("Комментарий;'%1'").arg(comment()));
    line(QString());

    line(tr("// Миссия \\\\"));
    line(tr("Состояние миссии;") + missionStateText());
    line(tr("Начало миссии;") + dateText(missionStart()));
    line(tr("Конец миссии;") + dateText(missionEnd()));
    line(QString());

    if (hasLogInfo()) {
        line(tr("// Информация о журнале \\\\"));
        line(tr("Задержка запуска;") + durationText(startDelay()));
        line(tr("Режим измерений;") + (isRollover() ? tr("Циклический") : tr("Однократный")));
        line(tr("Общее число замеров;") + QString::number(totalSampleCount()));
        line(tr("Ёмкость буфера измерений;") + QString::number(capacity()));
        line(tr("Количество замеров в миссии;") + QString::number(missionSampleCount()));
        line(tr("Интервал измерений;") + durationText(interval()));
        line(tr("Продолжительность измерений;") + durationText(duration));
        line(tr("Начало измерений;") + dateText(measurementStart()));
        line(tr("Конец измерений;") + dateText(measurementEnd()));
        line(QString());
    }

    // Statistics of one chart, in the format of its quantity.
    const auto statistics = [&](const ChartData &c, bool humidity) {
        const auto text = [humidity](double v) {
            return humidity ? HumidityFormat::instance().text(v) : TemperatureFormat::instance().text(v);
        };
        const QString unit = humidity ? HumidityFormat::instance().unitText() : TemperatureFormat::instance().unitText();
        const QString averageLabel = humidity ? tr("Средняя влажность;") : tr("Средняя температура;");
        const QString extremes = tr("Предельные зафиксированные значения;");
        if (!c.values.isEmpty()) {
            line(extremes + QStringLiteral("%1 / %2 %3").arg(text(c.min), text(c.max), unit));
            line(averageLabel + QStringLiteral("%1 %2").arg(text(c.average), unit));
        } else {
            line(averageLabel);
            line(extremes);
        }
        line(tr("Нарушение порога;") + QStringLiteral("%1 / %2").arg(yesNo(c.lowEpisodes > 0), yesNo(c.highEpisodes > 0)));
        // Run lengths are sample counts; with a crafted interval their durations need 64 bits.
        const qint64 step = interval();
        line(tr("Максимальное время нарушения;")
             + QStringLiteral("%1 / %2").arg(durationText(qint64(c.longestLowRun) * step),
                                            durationText(qint64(c.longestHighRun) * step)));
        const double pLow = ChartData::sharePercent(c.totalLow, n);
        const double pHigh = ChartData::sharePercent(c.totalHigh, n);
        line(tr("Общее время нарушений;")
             + QStringLiteral("%1 (%3 %)/ %2 (%4 %)")
                   .arg(durationText(qint64(c.totalLow) * step), durationText(qint64(c.totalHigh) * step),
                        QString::number(pLow, 'f', 1), QString::number(pHigh, 'f', 1)));
    };

    // The results of one channel: resolution, range, thresholds, then the statistics of its
    // chart when the chart at that index is of the channel's kind.
    const auto results = [&](int channel, const Range &range, const Alarms &alarms, const QString &title,
                             const QString &rangeLabel, const QString &thresholdLabel, int chartIndex) {
        line(title);
        out << tr("Точность измерений;");
        writeCsvResolution(out, range, channel);
        sink.endLine();
        out << rangeLabel;
        writeCsvRange(out, range, channel);
        sink.endLine();
        out << thresholdLabel;
        writeCsvThresholds(out, alarms, range, channel);
        sink.endLine();
        const ChartData *c = hasCharts() ? chart(chartIndex) : nullptr;
        if (c && c->kind == channel)
            statistics(*c, channel == 2);
        line(QString());
    };
    if (hasTemperature())
        results(1, temperatureRange(), temperatureAlarms(), tr("// Результаты измерения температуры \\\\"),
                tr("Температурный диапазон;"), tr("Температурные пороги;"), 0);
    if (hasHumidity())
        results(2, humidityRange(), humidityAlarms(), tr("// Результаты измерения влажности \\\\"),
                tr("Диапазон влажности;"), tr("Пороги влажности;"), hasTemperature() ? 1 : 0);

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
            line(tr("// Графические данные \\\\"));
            line(tr("Имя графика;") + c->name);
            line(tr("Тип графика;") + channelName(c->kind));
            line(tr("---Время---;---Значение[%1]---").arg(channelUnitText(c->kind)));
            for (int k = 0; k < c->values.size(); ++k) {
                out << dateText(base.addSecs(qint64(k) * step)) << ';'
                    << channelValueText(c->values.at(k), c->kind).replace(QLatin1Char('.'), QLatin1Char(','));
                sink.endLine();
            }
            line(QString());
        }
    }

    sink.flush();
    if (!sink.ok() || !file.commit())
        return tr("Ошибка при записи файла: не удаётся произвести запись в файл");
    return QString();
}
