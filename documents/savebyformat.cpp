#include "documents/savebyformat.h"

#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/newfile.h"

#include <QFileInfo>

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
