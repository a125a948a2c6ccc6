#pragma once

// Names that are not regular files, made in a test's own folder, for the files the program
// reads and rewrites whole: a write that followed them would replace something that is not
// its file. Every target lies in the test folder, so a faulty write can only damage what
// the test looks at afterwards; the device is a node of the null device made there, never
// one of /dev.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace nonregularnames {

// The kinds make() knows that are not a regular file nor a link to one.
inline QStringList refusedKinds()
{
    return {QStringLiteral("FIFO"),
            QStringLiteral("socket"),
            QStringLiteral("device"),
            QStringLiteral("folder"),
            QStringLiteral("link to a FIFO"),
            QStringLiteral("link to a socket"),
            QStringLiteral("link to a device"),
            QStringLiteral("link to a folder"),
            QStringLiteral("dangling link"),
            QStringLiteral("link to itself")};
}

namespace detail {

inline bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

inline bool makeSocket(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return fail(why, QStringLiteral("socket ") + path);
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return fail(why, QStringLiteral("socket"));
    // The socket's name stays in the folder after its descriptor is closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return bound || fail(why, QStringLiteral("bind ") + path);
}

inline bool makePlain(const QString &path, const QString &kind, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(name.constData(), 0600) == 0 || fail(why, QStringLiteral("mkfifo"));
    if (kind == QLatin1String("socket"))
        return makeSocket(path, why);
    if (kind == QLatin1String("device")) {
        // Needs the right to make device nodes (root in most places); the caller skips
        // without it.
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0 || fail(why, QStringLiteral("mknod"));
    }
    if (kind == QLatin1String("folder"))
        return ::mkdir(name.constData(), 0700) == 0 || fail(why, QStringLiteral("mkdir"));
    if (kind == QLatin1String("regular file")) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("target's own bytes") != 18)
            return fail(why, QStringLiteral("write ") + path);
        return true;
    }
    errno = EINVAL;
    return fail(why, QStringLiteral("unknown kind ") + kind);
}

} // namespace detail

// Makes `path` (in a test folder) of `kind`: one of refusedKinds(), "regular file" or "link
// to a regular file". A link's target is made beside it, named as the link with
// ".target" added. False (with *why) when it cannot be made here: a device node needs the
// right to make one.
inline bool make(const QString &path, const QString &kind, QString *why = nullptr)
{
    const QString target = path + QStringLiteral(".target");
    const QLatin1String linkTo("link to a ");
    if (kind == QLatin1String("dangling link"))
        return QFile::link(target, path) || detail::fail(why, QStringLiteral("link"));
    if (kind == QLatin1String("link to itself"))
        return QFile::link(path, path) || detail::fail(why, QStringLiteral("link"));
    if (kind.startsWith(linkTo)) {
        return detail::makePlain(target, kind.mid(linkTo.size()), why)
               && (QFile::link(target, path) || detail::fail(why, QStringLiteral("link")));
    }
    return detail::makePlain(path, kind, why);
}

// What `path` is, for comparing before and after: the kind and, for a link, its target and
// what that is; a regular file's bytes are included.
inline QString describe(const QString &path, int linksToFollow = 1)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return QStringLiteral("absent");
    switch (info.st_mode & S_IFMT) {
    case S_IFLNK: {
        char target[4096];
        const ssize_t size = ::readlink(name.constData(), target, sizeof target);
        const QString text = QFile::decodeName(QByteArray(target, size > 0 ? int(size) : 0));
        const QString absolute = QFileInfo(QDir(QFileInfo(path).absolutePath()), text).absoluteFilePath();
        return QStringLiteral("link to %1 (%2)")
            .arg(text, linksToFollow > 0 ? describe(absolute, linksToFollow - 1) : QStringLiteral("a link"));
    }
    case S_IFREG: {
        QFile file(path);
        return QStringLiteral("regular file: ")
               + QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : QByteArray("?"));
    }
    case S_IFIFO:
        return QStringLiteral("FIFO");
    case S_IFSOCK:
        return QStringLiteral("socket");
    case S_IFCHR:
        return QStringLiteral("character device %1,%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
    case S_IFDIR:
        return QStringLiteral("folder: ")
               + QDir(path)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)
                     .join(QLatin1Char(','));
    default:
        return QStringLiteral("other");
    }
}

// The names in `folder`, hidden and special ones included: a failed write leaves none of
// its own behind.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                  QDir::Name);
}

} // namespace nonregularnames
