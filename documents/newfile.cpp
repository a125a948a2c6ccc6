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

// The last resort: the target is created new (failing on any taken name) and filled.
NewFile::Result createAndCopy(const QByteArray &from, const QByteArray &to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return NewFile::Result::Failed;
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error == EEXIST ? NewFile::Result::Taken : NewFile::Result::Failed;
    }
    bool ok = copyInto(in, out);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        // Made by this call, so no other file is lost with it.
        ::unlink(to.constData());
        return NewFile::Result::Failed;
    }
    ::unlink(from.constData());
    return NewFile::Result::Published;
}

} // namespace

NewFile::NewFile(const QString &folder)
{
    const QDir dir(folder);
    do {
        const QString name = QStringLiteral(".%1.new").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                           QLatin1Char('0'));
        m_scratch = dir.absoluteFilePath(name);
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
    QByteArray target = nativeTarget;
    struct stat info;
    if (::lstat(target.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char *resolved = ::realpath(target.constData(), nullptr);
        if (!resolved)
            return Result::Failed;
        target = QByteArray(resolved);
        ::free(resolved);
    }
    if (::stat(target.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return Result::Failed;
        if (::chmod(QFile::encodeName(m_scratch).constData(), info.st_mode & 07777) != 0)
            return Result::Failed;
    } else if (errno != ENOENT) {
        return Result::Failed;
    }
    if (::rename(QFile::encodeName(m_scratch).constData(), target.constData()) != 0)
        return Result::Failed;
    m_published = true;
    return Result::Published;
}

void NewFile::setCallsForTesting(LinkCall renameNoReplace, LinkCall link)
{
    renameCall = renameNoReplace ? renameNoReplace : systemRenameNoReplace;
    linkCall = link ? link : systemLink;
}
