#include "documents/savebyformat.h"

#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/newfile.h"
#include "foundation/core/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace {

// The writer's own text for a file it cannot create, with why it was not.
QString refusedText(SaveFormat format, const QString &reason)
{
    const QString failure = format == SaveFormat::Pdf
                                ? QObject::tr("Ошибка при записи файла")
                                : QObject::tr("Ошибка при записи файла: не удаётся создать файл");
    return reason.isEmpty() ? failure : failure + QLatin1Char('\n') + reason;
}

} // namespace

QString saveFormatSuffix(SaveFormat format)
{
    switch (format) {
    case SaveFormat::Pdf:
        return QStringLiteral("pdf");
    case SaveFormat::Csv:
        return QStringLiteral("csv");
    case SaveFormat::DataFile:
        break;
    }
    return QStringLiteral("vld");
}

SaveFormat chooseSaveFormat(QString &name, const QString &selectedFilter, const QVector<SaveFormat> &offered,
                            bool &suffixAdded)
{
    suffixAdded = false;
    const QString suffix = QFileInfo(name).suffix();
    for (SaveFormat format : offered) {
        if (suffix.compare(saveFormatSuffix(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    SaveFormat chosen = offered.isEmpty() ? SaveFormat::DataFile : offered.first();
    for (SaveFormat format : offered) {
        if (selectedFilter.contains(QStringLiteral("*.") + saveFormatSuffix(format), Qt::CaseInsensitive))
            chosen = format;
    }
    suffixAdded = true;
    name += QLatin1Char('.') + saveFormatSuffix(chosen);
    return chosen;
}

QString writeSaveFormat(TabletDevice_Data &data, SaveFormat format, const QString &path)
{
    switch (format) {
    case SaveFormat::Pdf:
        return data.savePdf(path);
    case SaveFormat::Csv:
        return data.saveCsv(path);
    case SaveFormat::DataFile:
        break;
    }
    return data.writeDataFile(path);
}

QString saveUnderChosenName(TabletDevice_Data &data, SaveFormat format, const QString &path)
{
    const QByteArray target = QFile::encodeName(path);
    if (vl::nameKind(target) == vl::NameKind::TooLong)
        return refusedText(format, QObject::tr("Слишком длинное имя файла."));
    NewFile file(QFileInfo(path).absolutePath());
    const QString error = writeSaveFormat(data, format, file.scratchPath());
    if (!error.isEmpty())
        return error;
    NewFile::Refusal why = NewFile::Refusal::None;
    NewFile::Result result = file.replace(target, &why);
    // Gone while the file was written, and taken again before it was named: examined anew.
    if (result == NewFile::Result::Taken)
        result = file.replace(target, &why);
    if (result == NewFile::Result::Published)
        return QString();
    switch (why) {
    case NewFile::Refusal::NotRegularFile:
        return refusedText(format, QObject::tr("Это не обычный файл: он оставлен как есть."));
    case NewFile::Refusal::Denied:
        return refusedText(format, QObject::tr("Нет прав на запись файла."));
    case NewFile::Refusal::None:
    case NewFile::Refusal::Other:
        break;
    }
    return refusedText(format, QString());
}

bool writeCheckedScratch(TabletDevice_Data &data, SaveFormat format, NewFile &file)
{
    const QString scratch = file.scratchPath();
    if (!writeSaveFormat(data, format, scratch).isEmpty())
        return false;
    if (format == SaveFormat::DataFile) {
        QVector<short> rom;
        QVector<uchar> image;
        return readDataFile(scratch, &rom, &image) == 1 && rom == data.rom && image == data.rawData();
    }
    return QFileInfo(scratch).size() > 0;
}
