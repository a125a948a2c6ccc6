#include "processing/filechoice.h"

#include "documents/datafile.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

QString dataFileFilter()
{
    return QObject::tr("Бинарный") + QStringLiteral(" (*.vld);;") + QObject::tr("Все файлы")
           + QStringLiteral(" (*.*)");
}

bool isRegularFile(const QString &path)
{
    // QFileInfo counts only regular files (through links) as files; special entries are not.
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QStringList regularFilesIn(const QString &folder)
{
    const QDir dir(folder, QString(), QDir::Name | QDir::IgnoreCase,
                   QDir::Files | QDir::NoDotAndDotDot);
    QStringList paths;
    for (const QString &name : dir.entryList()) {
        const QString path = dir.absoluteFilePath(name);
        // A link listed as a file may still point at a special entry.
        if (isRegularFile(path))
            paths.append(path);
    }
    return paths;
}

bool isDataFile(const QString &path)
{
    return isRegularFile(path) && readDataFile(path, nullptr, nullptr) == 1;
}
