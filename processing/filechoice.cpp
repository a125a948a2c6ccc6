#include "processing/filechoice.h"

#include "documents/datafile.h"
#include "foundation/core/regularfile.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QString dataFileFilter()
{
    return QObject::tr("Бинарный") + QStringLiteral(" (*.vld);;") + QObject::tr("Все файлы")
           + QStringLiteral(" (*.*)");
}

namespace {

bool taken(vl::NameKind kind)
{
    return kind != vl::NameKind::Absent && kind != vl::NameKind::TooLong;
}

} // namespace

bool nameTaken(const QString &path)
{
    return taken(vl::nameKind(path));
}

bool nameTaken(const QByteArray &nativePath)
{
    return taken(vl::nameKind(nativePath));
}

QList<QByteArray> regularFilesIn(const QString &folder, bool *listed)
{
    if (listed)
        *listed = false;
    QByteArray prefix = QFile::encodeName(QDir(folder).absolutePath());
    if (!prefix.endsWith('/'))
        prefix += '/';
    // A folder that may be read but not searched lists names whose kind cannot be known.
    if (folderReadRefused(prefix))
        return {};
    DIR *dir = ::opendir(prefix.constData());
    if (!dir)
        return {};
    if (listed)
        *listed = true;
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

bool folderReadRefused(const QByteArray &nativePath)
{
    // O_DIRECTORY: should the name have changed kind, nothing else is opened.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM;
    // A folder is also searched: looking up "." in it needs that right.
    const int self = ::openat(fd, ".", O_PATH | O_CLOEXEC);
    const int error = self < 0 ? errno : 0;
    if (self >= 0)
        ::close(self);
    ::close(fd);
    return error == EACCES || error == EPERM;
}

QString fileReadRefusedText()
{
    return QObject::tr("Нет прав на чтение файла.");
}

QString folderUnlistedText(const QString &folder)
{
    if (folderReadRefused(QFile::encodeName(folder)))
        return QObject::tr("Ошибка: Нет прав на чтение папки `%1`.").arg(folder);
    return QObject::tr("Ошибка: Не удалось прочитать папку `%1`.").arg(folder);
}

QString shownFileName(const QByteArray &nativeName)
{
    if (!nativeName.contains('\\') && namedByText(nativeName))
        return QFile::decodeName(nativeName);
    QTextCodec *codec = QTextCodec::codecForLocale();
    QString shown;
    for (int at = 0; at < nativeName.size();) {
        // The shortest run of bytes from here that decodes and turns back into the same bytes
        // (a character of UTF-8 takes at most four).
        QString text;
        int length = 0;
        for (int n = 1; n <= 4 && at + n <= nativeName.size() && length == 0; ++n) {
            const QByteArray run = nativeName.mid(at, n);
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            text = codec->toUnicode(run.constData(), n, &state);
            if (state.invalidChars == 0 && state.remainingChars == 0 && !text.isEmpty()
                && codec->fromUnicode(text) == run)
                length = n;
        }
        if (length == 0) {
            shown += QStringLiteral("\\x")
                     + QString::number(uchar(nativeName.at(at)), 16).rightJustified(2, QLatin1Char('0')).toUpper();
            ++at;
        } else {
            shown += text == QLatin1String("\\") ? QStringLiteral("\\\\") : text;
            at += length;
        }
    }
    return shown;
}

bool isDataFile(const QString &path, vl::OpenFailure *failure)
{
    return readDataFile(path, nullptr, nullptr, failure) == 1;
}

bool isDataFile(const QByteArray &nativePath, vl::OpenFailure *failure)
{
    return readDataFile(nativePath, nullptr, nullptr, failure) == 1;
}

bool namedByText(const QByteArray &nativePath)
{
    return QFile::encodeName(QFile::decodeName(nativePath)) == nativePath;
}
