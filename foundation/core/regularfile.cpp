#include "foundation/core/regularfile.h"

#include "foundation/core/linklook.h"
#include "foundation/core/newfile.h"

#include <QFile>
#include <QFileInfo>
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

bool refuse(QString *error, const QString &why, OpenFailure *failure, OpenFailure kind)
{
    if (failure)
        *failure = kind;
    return fail(error, why);
}

bool openNamed(QFile &file, const QByteArray &name, const QString &shown, QString *error, OpenFailure *failure)
{
    const auto notRegular = [&] {
        return refuse(error, QStringLiteral("%1 is not a regular file").arg(shown), failure,
                      OpenFailure::NotRegularFile);
    };
    const auto cannotOpen = [&](int code) {
        const OpenFailure kind = code == EACCES || code == EPERM ? OpenFailure::Denied : OpenFailure::Other;
        return refuse(error, QStringLiteral("cannot open %1: %2").arg(shown, reason(code)), failure, kind);
    };
    // What is plainly no regular file is not opened at all: opening a device may act on it.
    struct stat info;
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return notRegular();
    // The name may have changed since: what is opened is checked again, and O_NONBLOCK keeps
    // the open of a FIFO from waiting for a writer.
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        // A socket, a device without its driver, a link that leads back to itself.
        if (code == ENXIO || code == ENODEV || code == ELOOP)
            return notRegular();
        return cannotOpen(code);
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular();
    }
    // Reads of a regular file never wait, so the flag may stay.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(error, QStringLiteral("cannot open %1: %2").arg(shown, file.errorString()), failure,
                      OpenFailure::Other);
    }
    if (failure)
        *failure = OpenFailure::None;
    return true;
}

BeforeFollowCall beforeFollowCall = nullptr;

// How often a link that changed under the program's hands is examined again.
constexpr int kLooks = 4;

NameKind kindOf(const QByteArray &name, const QString &shown, QString *error)
{
    for (int look = 0; look < kLooks; ++look) {
        struct stat info;
        if (::lstat(name.constData(), &info) != 0) {
            // A folder on the way that is missing or is a file: the name is not there either.
            const int code = errno;
            if (code == ENOENT || code == ENOTDIR)
                return NameKind::Absent;
            fail(error, QStringLiteral("cannot examine %1: %2").arg(shown, reason(code)));
            return code == ENAMETOOLONG ? NameKind::TooLong : NameKind::Other;
        }
        // A link is judged by what it leads to; one that leads nowhere is not a file either,
        // unless it was removed or changed since it was looked at: then it is looked at again.
        if (S_ISLNK(info.st_mode)) {
            if (beforeFollowCall)
                beforeFollowCall(name.constData());
            struct stat led;
            if (::stat(name.constData(), &led) != 0) {
                if (!stillLeadsNowhere(name, info))
                    continue;
                fail(error, QStringLiteral("%1 is not a regular file").arg(shown));
                return NameKind::Other;
            }
            info = led;
        }
        if (!S_ISREG(info.st_mode)) {
            fail(error, QStringLiteral("%1 is not a regular file").arg(shown));
            return NameKind::Other;
        }
        return NameKind::RegularFile;
    }
    fail(error, QStringLiteral("cannot examine %1: the name kept changing").arg(shown));
    return NameKind::Other;
}

// Writes all of data to fd; else false with the system's error, or 0 when the system took
// only part of the bytes without saying why.
bool writeAll(int fd, const QByteArray &data, int *code)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *code = n < 0 ? errno : 0;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool openRegularFile(QFile &file, const QString &path, QString *error, OpenFailure *failure)
{
    return openNamed(file, QFile::encodeName(path), path, error, failure);
}

bool openRegularFile(QFile &file, const QByteArray &nativePath, QString *error, OpenFailure *failure)
{
    return openNamed(file, nativePath, QFile::decodeName(nativePath), error, failure);
}

NameKind nameKind(const QString &path, QString *error)
{
    return kindOf(QFile::encodeName(path), path, error);
}

NameKind nameKind(const QByteArray &nativePath, QString *error)
{
    return kindOf(nativePath, QFile::decodeName(nativePath), error);
}

void setNameKindCallForTesting(BeforeFollowCall beforeFollow)
{
    beforeFollowCall = beforeFollow;
}

QString writeFailureReason(int code)
{
    switch (saveFailure(NewFile::Refusal::Other, code)) {
    case SaveFailure::CutShort:
        return QStringLiteral("the write was cut short");
    case SaveFailure::DiskFull:
        return QStringLiteral("the disk is full");
    case SaveFailure::QuotaUsedUp:
        return QStringLiteral("the disk quota is used up");
    case SaveFailure::FileSizeLimit:
        return QStringLiteral("the write was cut short by the file size limit");
    case SaveFailure::FileInUse:
        return QStringLiteral("the file is in use by another program");
    default:
        return reason(code);
    }
}

SaveFailure saveFailure(NewFile::Refusal refusal, int code)
{
    switch (refusal) {
    case NewFile::Refusal::NotRegularFile:
        return SaveFailure::NotRegularFile;
    case NewFile::Refusal::Denied:
        return SaveFailure::NoWritePermission;
    case NewFile::Refusal::NotSynced:
        return SaveFailure::NotSynced;
    case NewFile::Refusal::None:
    case NewFile::Refusal::Other:
        break;
    }
    switch (code) {
    case 0:
        return SaveFailure::CutShort;
    case EACCES:
    case EPERM:
        return SaveFailure::FolderDenied;
    case ENAMETOOLONG:
        return SaveFailure::FolderPathTooLong;
    case ENOENT:
    case ENOTDIR:
        return SaveFailure::FolderMissing;
    case ENOSPC:
        return SaveFailure::DiskFull;
    case EDQUOT:
        return SaveFailure::QuotaUsedUp;
    case EFBIG:
        return SaveFailure::FileSizeLimit;
    case EROFS:
        return SaveFailure::ReadOnlyDisk;
    case EAGAIN:
        return SaveFailure::FileInUse;
    default:
        return SaveFailure::Other;
    }
}

bool replaceInTurn(NewFile &file, const QByteArray &target, SaveFailure *failure, int *code)
{
    NewFile::Refusal why = NewFile::Refusal::None;
    NewFile::Result result = file.replace(target, &why);
    // Gone while the file was written, and taken again before it was named: examined anew.
    if (result == NewFile::Result::Taken)
        result = file.replace(target, &why);
    if (result == NewFile::Result::Published)
        return true;
    // Free at each look and taken again at each naming: a name that will not hold still.
    const bool taken = result == NewFile::Result::Taken;
    *code = taken ? EAGAIN : file.systemError();
    *failure = taken || file.nameKeptChanging() ? SaveFailure::NameKeptChanging : saveFailure(why, *code);
    return false;
}

bool replaceRegularFile(const QString &path, const QByteArray &data, qint64 maxSize, QString *error,
                        bool *notSynced)
{
    if (notSynced)
        *notSynced = false;
    if (data.size() > maxSize) {
        return fail(error, QStringLiteral("%1 would take %2 bytes, more than the %3 bytes it may hold")
                               .arg(path)
                               .arg(data.size())
                               .arg(maxSize));
    }
    const NameKind kind = nameKind(path, error);
    if (kind == NameKind::Other || kind == NameKind::TooLong)
        return false;
    NewFile file(QFileInfo(path).absolutePath());
    const auto cannotWrite = [&](int code) {
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, writeFailureReason(code)));
    };
    // The scratch file could not be made or named: why, where the folder says, else Qt's text.
    const auto scratchFailed = [&](const QSaveFile &scratch) {
        const int code = file.creationError();
        return code != 0 ? cannotWrite(code)
                         : fail(error, QStringLiteral("cannot write %1: %2").arg(path, scratch.errorString()));
    };
    // QSaveFile writes into an unnamed file where the system offers one, named only at its
    // commit; its own following of links is not used, the scratch name is no link.
    QSaveFile scratch(file.scratchPath());
    // Unbuffered: nothing of QSaveFile's own stands between the writes below and the file.
    if (!scratch.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return scratchFailed(scratch);
    // Written past QSaveFile to its descriptor: its write() reports a write that took only
    // part of the bytes with no reason at all ("Unknown error").
    int code = 0;
    if (!writeAll(scratch.handle(), data, &code)) {
        scratch.cancelWriting();
        return cannotWrite(code);
    }
    // QSaveFile's commit syncs the file but does not look at the answer.
    code = NewFile::syncFileData(scratch.handle());
    if (code != 0) {
        scratch.cancelWriting();
        return cannotWrite(code);
    }
    if (!scratch.commit())
        return scratchFailed(scratch);
    SaveFailure failure = SaveFailure::Other;
    int failed = 0;
    if (replaceInTurn(file, QFile::encodeName(path), &failure, &failed))
        return true;
    switch (failure) {
    case SaveFailure::NotRegularFile:
        return fail(error, QStringLiteral("%1 is not a regular file").arg(path));
    case SaveFailure::NoWritePermission:
        return fail(error, QStringLiteral("cannot write %1: no write permission").arg(path));
    case SaveFailure::NameKeptChanging:
        return fail(error, QStringLiteral("cannot write %1: the name kept changing").arg(path));
    case SaveFailure::NotSynced:
        if (notSynced)
            *notSynced = true;
        return fail(error, QStringLiteral("%1 was written, but its folder could not be synced to the disk: %2")
                               .arg(path, writeFailureReason(failed)));
    default:
        break;
    }
    cannotWrite(failed);
    if (error && file.mayBeIncomplete())
        *error += QStringLiteral("; it may be incomplete");
    return false;
}

} // namespace vl
