#pragma once

// Names that are not regular files, made in a test's own folder, for the files the program
// reads and rewrites whole: a write that followed them would replace something that is not
// its file. Every target lies in the test folder, so a faulty write can only damage what
// the test looks at afterwards; the device is a node of the null device made there, never
// one of /dev.

#include "tests/support/folderbydescriptor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

// Every kind make() knows, with whether a file that replaces whatever stands at a name may
// take the place of that kind: only a regular file it may write, or a link to one.
struct TargetKind
{
    QString kind;
    bool replaceable;
};

inline QVector<TargetKind> targetKinds()
{
    QVector<TargetKind> kinds{{QStringLiteral("regular file"), true},
                              {QStringLiteral("link to a regular file"), true},
                              {QStringLiteral("link to a regular file in another folder"), true},
                              {QStringLiteral("read-only file"), false},
                              {QStringLiteral("link to a read-only file"), false},
                              {QStringLiteral("link to a FIFO in another folder"), false}};
    for (const QString &kind : refusedKinds())
        kinds.append({kind, false});
    return kinds;
}

namespace detail {

inline bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// The folder part of a path, "." for none.
inline QByteArray folderOf(const QByteArray &name)
{
    const int slash = name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

inline bool bindSocket(const QByteArray &address, const QByteArray &name, QString *why)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, address.constData(), size_t(address.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(why, QStringLiteral("socket"));
    // The socket's name stays in the folder after its descriptor is closed.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return bound || fail(why, QStringLiteral("bind ") + QFile::decodeName(name));
}

// A socket's address holds a path of fewer than 108 bytes, which a test folder's path need not
// fit in (a long temporary folder): the socket is then bound through its folder's descriptor
// (FolderByDescriptor). Where even that does not fit or /proc is missing, *notHere says the socket
// cannot be made here.
inline bool makeSocket(const QByteArray &name, QString *why, bool *notHere)
{
    if (size_t(name.size()) < sizeof(sockaddr_un::sun_path))
        return bindSocket(name, name, why);
    const QString shown = QFile::decodeName(name);
    const FolderByDescriptor folder(folderOf(name));
    if (!folder.ok())
        return fail(why, QStringLiteral("open the folder of ") + shown);
    const QByteArray shortPath = folder.nativeFilePath(name.mid(name.lastIndexOf('/') + 1));
    if (size_t(shortPath.size()) >= sizeof(sockaddr_un::sun_path)) {
        errno = ENAMETOOLONG;
        *notHere = true;
        return fail(why, QStringLiteral("socket %1: its name does not fit in a socket's address of %2 bytes, not "
                                        "even through its folder's descriptor")
                             .arg(shown, QString::number(sizeof(sockaddr_un::sun_path))));
    }
    if (::access("/proc/self/fd", X_OK) != 0) {
        *notHere = true;
        return fail(why, QStringLiteral("socket %1: its path does not fit in a socket's address of %2 bytes, and "
                                        "there is no /proc/self/fd to reach its folder by a shorter one")
                             .arg(shown, QString::number(sizeof(sockaddr_un::sun_path))));
    }
    return bindSocket(shortPath, name, why);
}

inline bool makeFile(const QByteArray &name, mode_t mode, QString *why)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(why, QStringLiteral("create ") + QFile::decodeName(name));
    const bool written = ::write(fd, "target's own bytes", 18) == 18;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::fchmodat(AT_FDCWD, name.constData(), mode, 0) != 0)
        return fail(why, QStringLiteral("write ") + QFile::decodeName(name));
    return true;
}

inline bool makePlain(const QByteArray &name, const QString &kind, QString *why, bool *notHere)
{
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(name.constData(), 0600) == 0 || fail(why, QStringLiteral("mkfifo"));
    if (kind == QLatin1String("socket"))
        return makeSocket(name, why, notHere);
    if (kind == QLatin1String("device")) {
        // Needs the right to make device nodes (root in most places); the caller skips
        // without it.
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            return true;
        *notHere = true;
        return fail(why, QStringLiteral("mknod"));
    }
    if (kind == QLatin1String("folder"))
        return ::mkdir(name.constData(), 0700) == 0 || fail(why, QStringLiteral("mkdir"));
    if (kind == QLatin1String("regular file"))
        return makeFile(name, 0644, why);
    if (kind == QLatin1String("read-only file"))
        return makeFile(name, 0444, why);
    errno = EINVAL;
    return fail(why, QStringLiteral("unknown kind ") + kind);
}

inline bool link(const QByteArray &target, const QByteArray &name, QString *why)
{
    return ::symlink(target.constData(), name.constData()) == 0 || fail(why, QStringLiteral("link"));
}

} // namespace detail

// Makes the entry at the system's bytes nativePath (in a test folder) of `kind`: one of
// targetKinds(). A link's target is made beside it, named as the link with ".target"
// added; "link to a KIND in another folder" puts it under that name into the folder
// "elsewhere" beside the link. False (with *why) when it cannot be made; *notHere (when
// given) then tells whether that is a limit of this system rather than a fault: a device node
// needs the right to make one, and a socket a name that fits in a socket's address (see
// detail::makeSocket).
inline bool make(const QByteArray &nativePath, const QString &kind, QString *why = nullptr,
                 bool *notHere = nullptr)
{
    bool limit = false;
    if (!notHere)
        notHere = &limit;
    *notHere = false;
    const QByteArray target = nativePath + ".target";
    const QLatin1String linkTo("link to a ");
    if (kind == QLatin1String("dangling link"))
        return detail::link(target, nativePath, why);
    if (kind == QLatin1String("link to itself"))
        return detail::link(nativePath, nativePath, why);
    const QLatin1String elsewhere(" in another folder");
    if (kind.startsWith(linkTo) && kind.endsWith(elsewhere)) {
        const QByteArray folder = detail::folderOf(nativePath) + "/elsewhere";
        const QByteArray far = folder + '/' + target.mid(target.lastIndexOf('/') + 1);
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return detail::fail(why, QStringLiteral("mkdir"));
        const QString farKind = kind.mid(linkTo.size(), kind.size() - linkTo.size() - elsewhere.size());
        return detail::makePlain(far, farKind, why, notHere) && detail::link(far, nativePath, why);
    }
    if (kind.startsWith(linkTo))
        return detail::makePlain(target, kind.mid(linkTo.size()), why, notHere)
               && detail::link(target, nativePath, why);
    return detail::makePlain(nativePath, kind, why, notHere);
}

inline bool make(const QString &path, const QString &kind, QString *why = nullptr, bool *notHere = nullptr)
{
    return make(QFile::encodeName(path), kind, why, notHere);
}

// What another program does to a name: removes the entry there and, when kind is not empty,
// makes one of that kind (as make() does) in its place. False with *why when it cannot.
inline bool removeAndMake(const QByteArray &nativePath, const QString &kind, QString *why)
{
    if (::unlink(nativePath.constData()) != 0)
        return detail::fail(why, QStringLiteral("unlink"));
    return kind.isEmpty() || make(nativePath, kind, why);
}

// Puts a new link to target in the place of the entry at the system's bytes nativePath in one
// rename, the link made beside it first: always another entry than the one it replaces.
inline bool replaceByNewLink(const QByteArray &nativePath, const QByteArray &target, QString *why)
{
    const QByteArray made = nativePath + ".made";
    return (::symlink(target.constData(), made.constData()) == 0 || detail::fail(why, QStringLiteral("link")))
           && (::rename(made.constData(), nativePath.constData()) == 0
               || detail::fail(why, QStringLiteral("rename")));
}

// What the entry at the system's bytes nativePath is, for comparing before and after: the
// kind and, for a link, its target and what that is; a regular file's bytes and permissions
// are included.
inline QString describe(const QByteArray &nativePath, int linksToFollow = 1)
{
    struct stat info;
    if (::lstat(nativePath.constData(), &info) != 0)
        return QStringLiteral("absent");
    switch (info.st_mode & S_IFMT) {
    case S_IFLNK: {
        char target[4096];
        const ssize_t size = ::readlink(nativePath.constData(), target, sizeof target);
        const QByteArray text(target, size > 0 ? int(size) : 0);
        const QByteArray absolute = text.startsWith('/') ? text : detail::folderOf(nativePath) + '/' + text;
        return QStringLiteral("link to %1 (%2)")
            .arg(QFile::decodeName(text),
                 linksToFollow > 0 ? describe(absolute, linksToFollow - 1) : QStringLiteral("a link"));
    }
    case S_IFREG: {
        QByteArray bytes("?");
        const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            QFile file;
            if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                bytes = file.readAll().toHex();
            else
                ::close(fd);
        }
        return QStringLiteral("regular file %1: ").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
               + QString::fromLatin1(bytes);
    }
    case S_IFIFO:
        return QStringLiteral("FIFO");
    case S_IFSOCK:
        return QStringLiteral("socket");
    case S_IFCHR:
        return QStringLiteral("character device %1,%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
    case S_IFDIR: {
        QStringList names;
        if (DIR *dir = ::opendir(nativePath.constData())) {
            while (const dirent *e = ::readdir(dir)) {
                const QByteArray name(e->d_name);
                if (name != "." && name != "..")
                    names << QString::fromLatin1(name.toHex());
            }
            ::closedir(dir);
        }
        names.sort();
        return QStringLiteral("folder: ") + names.join(QLatin1Char(','));
    }
    default:
        return QStringLiteral("other");
    }
}

inline QString describe(const QString &path, int linksToFollow = 1)
{
    return describe(QFile::encodeName(path), linksToFollow);
}

// The names in `folder`, hidden and special ones included: a failed write leaves none of
// its own behind.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                  QDir::Name);
}

} // namespace nonregularnames

// In a test function: makes `kind` at target (make() above), skipping the row where it cannot
// be made here (a device node without the right, a socket whose name no socket address holds)
// and failing it on any other trouble.
#define NONREGULAR_MAKE_OR_SKIP(target, kind)                                                                     \
    do {                                                                                                          \
        QString whyNot;                                                                                           \
        bool notHere = false;                                                                                     \
        if (!nonregularnames::make(target, kind, &whyNot, &notHere)) {                                            \
            if (notHere)                                                                                          \
                QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + whyNot));                              \
            QFAIL(qPrintable(whyNot));                                                                            \
        }                                                                                                         \
    } while (false)
