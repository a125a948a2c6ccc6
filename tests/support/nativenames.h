#pragma once

// Files under names given as the system's bytes, which need not be text in the locale's
// encoding: Qt's own file calls, QDir listings and QTemporaryDir's removal cannot reach those.

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nativenames {

inline bool writeNative(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

inline QByteArray nativeBytes(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(n));
    ::close(fd);
    return bytes;
}

// Every name in the folder as the system holds it, hidden ones included, in byte order.
inline QByteArrayList nativeEntries(const QString &folder)
{
    QByteArrayList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// File names turned into text and back through UTF-8, as under LANG=C.UTF-8, whatever the
// locale the test runs in; the locale's codec comes back at the end.
class Utf8Names
{
public:
    Utf8Names()
        : m_saved(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }
    ~Utf8Names() { QTextCodec::setCodecForLocale(m_saved); }
    Utf8Names(const Utf8Names &) = delete;
    Utf8Names &operator=(const Utf8Names &) = delete;

private:
    QTextCodec *m_saved;
};

// Removes folder and everything in it, whatever the names; links are removed, not followed.
inline bool removeTree(const QString &folder)
{
    const auto remove = [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); };
    return ::nftw(QFile::encodeName(folder).constData(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

} // namespace nativenames
