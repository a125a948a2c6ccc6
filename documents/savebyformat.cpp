/*
 * Picks a save format from a file name and writes the device data in that format. The suffix or
 * the selected filter decides the format, the matching TabletDevice_Data writer fills a scratch
 * file, and vl::replaceInTurn then puts it under the chosen name, so a writer's failure returns
 * before the target is replaced. Results travel as text: empty for success, otherwise a translated
 * message with the reason on a further line when one is known. writeCheckedScratch stops at the
 * scratch file and reports a plain yes or no.
 */
#include "documents/savebyformat.h"

#include "documents/checkedsavefile.h"
#include "documents/datafile.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/newfile.h"
#include "foundation/core/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstring>

namespace {

// Why a save failed, in the user's words; chosen by vl::saveFailure.
QString reasonText(vl::SaveFailure failure, int code)
{
    switch (failure) {
    case vl::SaveFailure::NotRegularFile:
        return QObject::tr("Это не обычный файл: он оставлен как есть.");
    case vl::SaveFailure::NoWritePermission:
        return QObject::tr("Нет прав на запись файла.");
    case vl::SaveFailure::NameTooLong:
        return QObject::tr("Слишком длинное имя файла.");
    case vl::SaveFailure::FolderDenied:
        return QObject::tr("Нет прав на запись в папку.");
    case vl::SaveFailure::FolderPathTooLong:
        return QObject::tr("Слишком длинный путь к папке.");
    case vl::SaveFailure::FolderMissing:
        return QObject::tr("Папка не найдена.");
    case vl::SaveFailure::DiskFull:
        return QObject::tr("Диск заполнен.");
    case vl::SaveFailure::QuotaUsedUp:
        return QObject::tr("Дисковая квота исчерпана.");
    case vl::SaveFailure::FileSizeLimit:
        return QObject::tr("Превышено ограничение размера файла.");
    case vl::SaveFailure::CutShort:
        return QObject::tr("Запись прервана.");
    case vl::SaveFailure::ReadOnlyDisk:
        return QObject::tr("Диск доступен только для чтения.");
    case vl::SaveFailure::FileInUse:
        return QObject::tr("Файл занят другой программой.");
    case vl::SaveFailure::NameKeptChanging:
        return QObject::tr("Имя файла всё время менялось.");
    // These two have no wording of their own and fall through to the system's text for the code,
    // the one place where code is used.
    case vl::SaveFailure::NotSynced:
    case vl::SaveFailure::Other:
        break;
    }
    return QObject::tr("Ошибка системы: %1").arg(QString::fromLocal8Bit(std::strerror(code)));
}

// An empty line adds no line break either, so a message without a reason doesn't end in a blank
// row.
QString withLine(const QString &text, const QString &line)
{
    return line.isEmpty() ? text : text + QLatin1Char('\n') + line;
}

// The writer's own text for a file it cannot create, with why it was not.
QString refusedText(SaveFormat format, const QString &reason)
{
    const QString failure = format == SaveFormat::Pdf
                                ? QObject::tr("Ошибка при записи файла")
                                : QObject::tr("Ошибка при записи файла: не удаётся создать файл");
    return withLine(failure, reason);
}

} // namespace

// The suffix comes without its dot, as QFileInfo::suffix() gives it; callers put "." or "*." in
// front.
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

// The name changes only when its suffix matches no offered format; suffixAdded then tells the
// caller that it is no longer the name passed in.
SaveFormat chooseSaveFormat(QString &name, const QString &selectedFilter, const QVector<SaveFormat> &offered,
                            bool &suffixAdded)
{
    suffixAdded = false;
    // Only the part after the last dot counts: "log.2024.PDF" matches pdf, while "log.2024" yields
    // "2024", matches nothing and becomes "log.2024.pdf" if pdf is chosen.
    const QString suffix = QFileInfo(name).suffix();
    for (SaveFormat format : offered) {
        if (suffix.compare(saveFormatSuffix(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    SaveFormat chosen = offered.isEmpty() ? SaveFormat::DataFile : offered.first();
    // There is no break, so if the filter text lists several offered patterns, the last one in
    // offered wins.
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

// A non-empty result doesn't always mean that nothing was saved: the NotSynced branch returns text
// although the file is in place.
QString saveUnderChosenName(TabletDevice_Data &data, SaveFormat format, const QString &path)
{
    const QByteArray target = QFile::encodeName(path);
    // Tested before the scratch file exists, so an overlong name fails without writing anything.
    if (vl::nameKind(target) == vl::NameKind::TooLong)
        return refusedText(format, reasonText(vl::SaveFailure::NameTooLong, ENAMETOOLONG));
    NewFile file(QFileInfo(path).absolutePath());
    const QString error = writeSaveFormat(data, format, file.scratchPath());
    if (!error.isEmpty()) {
        // The writer's text says what failed; why: a scratch file that cannot be made here,
        // else what the system said when the write stopped.
        int code = file.creationError();
        // The creation error comes first because it explains the writer's failure; if both codes
        // are 0, the writer's text goes out alone.
        if (code == 0)
            code = CheckedSaveFile::lastSystemError();
        return code == 0 ? error
                         : withLine(error, reasonText(vl::saveFailure(NewFile::Refusal::Other, code), code));
    }
    vl::SaveFailure failure = vl::SaveFailure::Other;
    int code = 0;
    if (vl::replaceInTurn(file, target, &failure, &code))
        return QString();
    // The file is in place: the box says that the save may not outlast a crash, and why. A
    // folder refused there is one the program wrote the file into but may not read.
    if (failure == vl::SaveFailure::NotSynced) {
        // NotSynced says only which step failed, so the code is classified again to find the
        // cause.
        const vl::SaveFailure reason = vl::saveFailure(NewFile::Refusal::Other, code);
        return withLine(QObject::tr("Файл сохранён, но его папку не удалось записать на диск: сбой питания может "
                                    "отменить сохранение."),
                        reason == vl::SaveFailure::FolderDenied ? QObject::tr("Нет прав на чтение папки.")
                                                                : reasonText(reason, code));
    }
    const QString text = refusedText(format, reasonText(failure, code));
    return file.mayBeIncomplete() ? withLine(text, QObject::tr("Файл мог остаться неполным.")) : text;
}

// The writer's error text is dropped here, and no target name is involved.
bool writeCheckedScratch(TabletDevice_Data &data, SaveFormat format, NewFile &file)
{
    const QString scratch = file.scratchPath();
    if (!writeSaveFormat(data, format, scratch).isEmpty())
        return false;
    // A data file is read back and must equal both the rom and the raw image in memory; the other
    // formats only have to be non-empty.
    if (format == SaveFormat::DataFile) {
        QVector<short> rom;
        QVector<uchar> image;
        return readDataFile(scratch, &rom, &image) == 1 && rom == data.rom && image == data.rawData();
    }
    return QFileInfo(scratch).size() > 0;
}
