#include "foundation/core/newfile.h"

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

// Only an entry that is there takes a name: in a folder that is missing, is a file or may not
// be searched, every name fails alike, and the writer then says so.
bool entryExists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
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

// Creates `to` new (failing with EEXIST on any taken name) and fills it with the bytes of
// the file at from. *made tells whether it was made: a file made and not filled whole is
// removed again (made by this call, so no other file is lost with it), errno kept.
bool createFilled(const QByteArray &from, const QByteArray &to, mode_t mode, bool *made)
{
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    *made = out >= 0;
    if (out < 0)
        return false;
    if (!fillFrom(from, out)) {
        const int code = errno;
        ::unlink(to.constData());
        errno = code;
        return false;
    }
    return true;
}

// The last resort: the target is created new (failing on any taken name) and filled.
NewFile::Result createAndCopy(const QByteArray &from, const QByteArray &to)
{
    bool made = false;
    if (!createFilled(from, to, 0666, &made))
        return !made && errno == EEXIST ? NewFile::Result::Taken : NewFile::Result::Failed;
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
    for (;;) {
        const QByteArray path = folder + '/' + QFile::encodeName(scratchName());
        bool made = false;
        if (createFilled(from, path, 0600, &made))
            return path;
        if (made || errno != EEXIST)
            return QByteArray();
    }
}

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Gives the file at from mode and the name of file, still a regular file (the writing or a
// copy took a while): None, or why not, with the system's error in *code.
NewFile::Refusal putInPlace(const QByteArray &from, const QByteArray &file, mode_t mode, int *code)
{
    struct stat info;
    if (::chmod(from.constData(), mode) != 0) {
        *code = errno;
        return NewFile::Refusal::Other;
    }
    if (::lstat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return NewFile::Refusal::NotRegularFile;
    if (::rename(from.constData(), file.constData()) != 0) {
        *code = errno;
        return NewFile::Refusal::Other;
    }
    return NewFile::Refusal::None;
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
    m_error = EEXIST;
    if (m_published)
        return Result::Failed;
    const QByteArray from = QFile::encodeName(m_scratch);
    Result result = Result::Failed;
    if (renameCall(from.constData(), to.constData()) == 0) {
        result = Result::Published;
    } else if (errno == EEXIST) {
        return Result::Taken;
    } else if (!renameUnsupported(errno)) {
        m_error = errno;
        return Result::Failed;
    } else if (linkCall(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        result = Result::Published;
    } else if (errno == EEXIST) {
        return Result::Taken;
    } else if (!linkUnsupported(errno)) {
        m_error = errno;
        return Result::Failed;
    } else {
        result = createAndCopy(from, to);
    }
    m_error = result == Result::Failed ? errno : 0;
    m_published = result == Result::Published;
    return result;
}

NewFile::Result NewFile::replace(const QByteArray &nativeTarget, Refusal *refusal)
{
    const auto refuse = [&](Refusal why, int code) {
        if (refusal)
            *refusal = why;
        m_error = code;
        return Result::Failed;
    };
    if (refusal)
        *refusal = Refusal::None;
    m_error = 0;
    if (m_published)
        return refuse(Refusal::Other, EEXIST);
    struct stat info;
    if (::lstat(nativeTarget.constData(), &info) != 0) {
        if (errno != ENOENT)
            return refuse(Refusal::Other, errno);
        const Result result = publishAs(nativeTarget);
        return result == Result::Failed ? refuse(Refusal::Other, m_error) : result;
    }
    // The file replaced: the target, or the one its links lead to, by a path without links.
    QByteArray file = nativeTarget;
    if (S_ISLNK(info.st_mode)) {
        char *resolved = ::realpath(nativeTarget.constData(), nullptr);
        if (!resolved) {
            // A link that leads nowhere, back to itself, or through a file.
            const int code = errno;
            return code == ENOENT || code == ELOOP || code == ENOTDIR ? refuse(Refusal::NotRegularFile, code)
                                                                      : refuse(Refusal::Other, code);
        }
        file = QByteArray(resolved);
        ::free(resolved);
        if (::lstat(file.constData(), &info) != 0)
            return refuse(Refusal::Other, errno);
    }
    if (!S_ISREG(info.st_mode))
        return refuse(Refusal::NotRegularFile, 0);
    if (!mayReplace(file, info))
        return refuse(Refusal::Denied, EACCES);
    // Set-user-ID and set-group-ID bits are not taken over: the new file is no program others
    // run as its owner.
    const mode_t mode = info.st_mode & 0777;
    const QByteArray scratch = QFile::encodeName(m_scratch);
    int code = 0;
    Refusal why = putInPlace(scratch, file, mode, &code);
    // A rename crosses neither file systems nor mounts (the same folder seen through a bind
    // mount is another mount): the new file is then copied beside the replaced one.
    if (why == Refusal::Other && code == EXDEV) {
        // The scratch file took the target's mode, which need not let it be read.
        ::chmod(scratch.constData(), 0600);
        const QByteArray copy = copyToFolder(scratch, folderOf(file));
        if (copy.isEmpty()) {
            code = errno;
        } else {
            why = putInPlace(copy, file, mode, &code);
            ::unlink((why == Refusal::None ? scratch : copy).constData());
        }
    }
    if (why != Refusal::None)
        return refuse(why, code);
    m_published = true;
    return Result::Published;
}

void NewFile::setCallsForTesting(LinkCall renameNoReplace, LinkCall link)
{
    renameCall = renameNoReplace ? renameNoReplace : systemRenameNoReplace;
    linkCall = link ? link : systemLink;
}
