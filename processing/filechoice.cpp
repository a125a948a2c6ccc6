#include "processing/filechoice.h"

#include "documents/datafile.h"
#include "foundation/core/regularfile.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

QString dataFileFilter()
{
    return QObject::tr("Бинарный") + QStringLiteral(" (*.vld);;") + QObject::tr("Все файлы")
           + QStringLiteral(" (*.*)");
}

bool isRegularFile(const QString &path)
{
    return vl::nameKind(path) == vl::NameKind::RegularFile;
}

bool isRegularFile(const QByteArray &nativePath)
{
    return vl::nameKind(nativePath) == vl::NameKind::RegularFile;
}

bool nameTaken(const QString &path)
{
    return vl::nameKind(path) != vl::NameKind::Absent;
}

bool nameTaken(const QByteArray &nativePath)
{
    return vl::nameKind(nativePath) != vl::NameKind::Absent;
}

QList<QByteArray> regularFilesIn(const QString &folder)
{
    QByteArray prefix = QFile::encodeName(QDir(folder).absolutePath());
    if (!prefix.endsWith('/'))
        prefix += '/';
    DIR *dir = ::opendir(prefix.constData());
    if (!dir)
        return {};
    struct Entry
    {
        QString key;
        QByteArray path;
    };
    std::vector<Entry> entries;
    while (const dirent *e = ::readdir(dir)) {
        // A leading dot: ".", "..", and the hidden files, which are not listed.
        if (e->d_name[0] == '.')
            continue;
        // Followed through links: a link is listed when it names a regular file.
        struct stat info;
        if (::fstatat(::dirfd(dir), e->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        const QByteArray name(e->d_name);
        entries.push_back({QFile::decodeName(name).toLower(), prefix + name});
    }
    ::closedir(dir);
    // The order QDir gives by name with case ignored; names equal as text go by their bytes.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int r = a.key.compare(b.key);
        return r != 0 ? r < 0 : a.path < b.path;
    });
    QList<QByteArray> paths;
    paths.reserve(int(entries.size()));
    for (const Entry &e : entries)
        paths.append(e.path);
    return paths;
}

bool isDataFile(const QString &path)
{
    return readDataFile(path, nullptr, nullptr) == 1;
}

bool isDataFile(const QByteArray &nativePath)
{
    return readDataFile(nativePath, nullptr, nullptr) == 1;
}

bool namedByText(const QByteArray &nativePath)
{
    return QFile::encodeName(QFile::decodeName(nativePath)) == nativePath;
}
