#include "documents/newfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int systemRenameNoReplace(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int systemLink(const char *from, const char *to)
{
    return ::link(from, to);
}

NewFile::LinkCall renameCall = systemRenameNoReplace;
NewFile::LinkCall linkCall = systemLink;

bool entryExists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// The file system or the kernel lacks the call, as opposed to refusing this one file.
bool renameUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// EPERM: a file system without hard links (the scratch file is our own, so no protection
// against linking other users' files applies).
bool linkUnsupported(int error)
{
    return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool copyInto(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, buffer, n))
            return false;
    }
}

// Fills out, a file just made, with the bytes of the file at from and closes it: true when
// every byte reached the disk.
bool fillFrom(const QByteArray &from, int out)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && copyInto(in, out);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (in >= 0)
        ::close(in);
    return ok;
}

// The last resort: the target is created new (failing on any taken name) and filled.
NewFile::Result createAndCopy(const QByteArray &from, const QByteArray &to)
{
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return errno == EEXIST ? NewFile::Result::Taken : NewFile::Result::Failed;
    if (!fillFrom(from, out)) {
        // Made by this call, so no other file is lost with it.
        ::unlink(to.constData());
        return NewFile::Result::Failed;
    }
    ::unlink(from.constData());
    return NewFile::Result::Published;
}

QString scratchName()
{
    return QStringLiteral(".%1.new").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// A copy of the file at from under a new scratch name in folder; empty when it cannot be made.
QByteArray copyToFolder(const QByteArray &from, const QByteArray &folder)
{
    QByteArray path;
    int out;
    do {
        path = folder + '/' + QFile::encodeName(scratchName());
        out = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (out < 0 && errno == EEXIST);
    if (out < 0)
        return QByteArray();
    if (!fillFrom(from, out)) {
        ::unlink(path.constData());
        return QByteArray();
    }
    return path;
}

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

bool sameFolder(const QByteArray &a, const QByteArray &b)
{
    struct stat one;
    struct stat other;
    return ::stat(a.constData(), &one) == 0 && ::stat(b.constData(), &other) == 0 && one.st_dev == other.st_dev
           && one.st_ino == other.st_ino;
}

// A file the program may replace: one it may write, and not one that nobody may write (root
// may write anything, but such a file was made read-only on purpose).
bool mayReplace(const QByteArray &path, const struct stat &info)
{
    return (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

NewFile::NewFile(const QString &folder)
{
    const QDir dir(folder);
    do {
        m_scratch = dir.absoluteFilePath(scratchName());
    } while (entryExists(m_scratch));
}

NewFile::~NewFile()
{
    if (!m_published)
        QFile::remove(m_scratch);
}

NewFile::Result NewFile::publishAs(const QString &target)
{
    return publishAs(QFile::encodeName(target));
}

NewFile::Result NewFile::publishAs(const QByteArray &to)
{
    if (m_published)
        return Result::Failed;
    const QByteArray from = QFile::encodeName(m_scratch);
    Result result = Result::Failed;
    if (renameCall(from.constData(), to.constData()) == 0) {
        result = Result::Published;
    } else if (errno == EEXIST) {
        return Result::Taken;
    } else if (!renameUnsupported(errno)) {
        return Result::Failed;
    } else if (linkCall(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        result = Result::Published;
    } else if (errno == EEXIST) {
        return Result::Taken;
    } else if (!linkUnsupported(errno)) {
        return Result::Failed;
    } else {
        result = createAndCopy(from, to);
    }
    m_published = result == Result::Published;
    return result;
}

NewFile::Result NewFile::replace(const QByteArray &nativeTarget)
{
    if (m_published)
        return Result::Failed;
    struct stat info;
    if (::lstat(nativeTarget.constData(), &info) != 0)
        return errno == ENOENT ? publishAs(nativeTarget) : Result::Failed;
    // The file replaced: the target, or the one its links lead to, by a path without links.
    QByteArray file = nativeTarget;
    if (S_ISLNK(info.st_mode)) {
        char *resolved = ::realpath(nativeTarget.constData(), nullptr);
        if (!resolved)
            return Result::Failed;
        file = QByteArray(resolved);
        ::free(resolved);
        if (::lstat(file.constData(), &info) != 0)
            return Result::Failed;
    }
    if (!S_ISREG(info.st_mode) || !mayReplace(file, info))
        return Result::Failed;
    // A rename stays within one file system, so the new file is made beside the replaced one.
    const QByteArray scratch = QFile::encodeName(m_scratch);
    const QByteArray folder = folderOf(file);
    const QByteArray from = sameFolder(folder, folderOf(scratch)) ? scratch : copyToFolder(scratch, folder);
    if (from.isEmpty())
        return Result::Failed;
    bool ok = ::chmod(from.constData(), info.st_mode & 07777) == 0;
    // Still a regular file: the copy took a while.
    ok = ok && ::lstat(file.constData(), &info) == 0 && S_ISREG(info.st_mode);
    ok = ok && ::rename(from.constData(), file.constData()) == 0;
    if (from != scratch)
        ::unlink((ok ? scratch : from).constData());
    if (!ok)
        return Result::Failed;
    m_published = true;
    return Result::Published;
}

void NewFile::setCallsForTesting(LinkCall renameNoReplace, LinkCall link)
{
    renameCall = renameNoReplace ? renameNoReplace : systemRenameNoReplace;
    linkCall = link ? link : systemLink;
}
