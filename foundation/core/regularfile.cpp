#include "foundation/core/regularfile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {

namespace {

QString reason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool openRegularFile(QFile &file, const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot open %1: %2").arg(path, reason(errno)));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("%1 is not a regular file").arg(path));
    }
    // Reads of a regular file never wait, so the flag may stay.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    return true;
}

NameKind nameKind(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        // A folder on the way that is missing or is a file: the name is not there either.
        if (errno == ENOENT || errno == ENOTDIR)
            return NameKind::Absent;
        fail(error, QStringLiteral("cannot examine %1: %2").arg(path, reason(errno)));
        return NameKind::Other;
    }
    // A link is judged by what it leads to; one that leads nowhere is not a file either.
    if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0) {
        fail(error, QStringLiteral("%1 is not a regular file").arg(path));
        return NameKind::Other;
    }
    if (!S_ISREG(info.st_mode)) {
        fail(error, QStringLiteral("%1 is not a regular file").arg(path));
        return NameKind::Other;
    }
    return NameKind::RegularFile;
}

bool replaceRegularFile(const QString &path, const QByteArray &data, qint64 maxSize, QString *error)
{
    if (data.size() > maxSize) {
        return fail(error, QStringLiteral("%1 would take %2 bytes, more than the %3 bytes it may hold")
                               .arg(path)
                               .arg(data.size())
                               .arg(maxSize));
    }
    // QSaveFile follows a link and puts its new file in the place of the link's target,
    // whatever that is: a device, a FIFO or a socket would be replaced by a regular file.
    if (nameKind(path, error) == NameKind::Other)
        return false;
    QSaveFile file(path);
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s count:
    // a buffered QSaveFile lets commit() succeed after a short flush and replaces the old
    // file with a truncated one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(data) != data.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    // The name may have changed while the file was written.
    if (nameKind(path, error) == NameKind::Other) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

} // namespace vl
