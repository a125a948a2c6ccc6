#include "foundation/core/newfile.h"

#include "foundation/core/linklook.h"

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

int systemExchange(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}

int systemOpen(const char *path, int flags)
{
    return ::open(path, flags);
}

NewFile::LinkCall renameCall = systemRenameNoReplace;
NewFile::LinkCall linkCall = systemLink;
NewFile::LinkCall exchangeCall = systemExchange;
NewFile::BeforeReplaceCall beforeReplaceCall = nullptr;
NewFile::BeforeReplaceCall beforeWriteLookCall = nullptr;
NewFile::BeforeReplaceCall beforeFollowCall = nullptr;
NewFile::BeforeReplaceCall beforeResolvedLookCall = nullptr;
NewFile::SyncCall syncCall = ::fsync;
NewFile::SyncCall fileSyncCall = ::fsync;
NewFile::OpenCall syncOpenCall = systemOpen;
NewFile::SyncCall fileSystemSyncCall = ::syncfs;

// How often a name that changed under the program's hands is examined again.
constexpr int kRounds = 4;

void atStep(NewFile::BeforeReplaceCall call, const QByteArray &file)
{
    if (call)
        call(file.constData());
}

// Only an entry that is there takes a name: in a folder that is missing, is a file or may not
// be searched, every name fails alike, and the writer then says so.
bool entryExists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The file system or the kernel lacks the call, as opposed to refusing this one file.
bool callUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// EPERM: a file system without hard links (the scratch file is our own, so no protection
// against linking other users' files applies).
bool linkUnsupported(int error)
{
    return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

bool accessDenied(int error)
{
    return error == EACCES || error == EPERM;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of data; false with errno set, 0 when the system took only part of the bytes
// without saying why. *wrote tells whether any byte was taken.
bool writeAll(int fd, const char *data, ssize_t size, bool *wrote)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = 0;
        if (n <= 0)
            return false;
        *wrote = true;
        data += n;
        size -= n;
    }
    return true;
}

bool copyInto(int from, int to, bool *wrote)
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
        if (!writeAll(to, buffer, n, wrote))
            return false;
    }
}

// The data of the file open at fd brought to the disk: true, else false with errno set.
bool syncedData(int fd)
{
    errno = NewFile::syncFileData(fd);
    return errno == 0;
}

// Fills out, a file just made, with the bytes of the file at from and closes it: true when
// every byte reached the disk; else false with errno of the step that failed.
bool fillFrom(const QByteArray &from, int out)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    bool wrote = false;
    bool ok = in >= 0 && copyInto(in, out, &wrote) && syncedData(out);
    int code = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (in >= 0)
        ::close(in);
    errno = code;
    return ok;
}

QString scratchName()
{
    return QStringLiteral(".%1.new").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// A new file for the user alone under a scratch name in folder that nothing had: its
// descriptor, open to write, with its name in *path; -1 with errno set (*path the name tried)
// when none can be made.
int createScratch(const QByteArray &folder, QByteArray *path)
{
    for (;;) {
        *path = folder + '/' + QFile::encodeName(scratchName());
        const int fd = ::open(path->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

// A copy of the file at from under a new scratch name in folder; empty, errno set, when it
// cannot be made (a copy made and not filled whole is removed again).
QByteArray copyToFolder(const QByteArray &from, const QByteArray &folder)
{
    QByteArray path;
    const int out = createScratch(folder, &path);
    if (out < 0)
        return QByteArray();
    if (!fillFrom(from, out)) {
        const int code = errno;
        ::unlink(path.constData());
        errno = code;
        return QByteArray();
    }
    return path;
}

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Syncs the file system of the regular file that was just given the name path (named: what
// took the name, as it was examined before) through a descriptor of that file, the folder's
// new entry with it: 0, else the system's error; folderError, the folder's own refusal, when
// the entry is no regular file, or cannot be opened, or what opens is not that file any more
// (only that file is sure to lie on the folder's file system).
int syncFileSystemOf(const QByteArray &path, const struct stat *named, int folderError)
{
    if (!named || !S_ISREG(named->st_mode))
        return folderError;
    // Through no link and without waiting on a FIFO put there meanwhile; the new file's mode
    // need not let it be read (a replaced file's may let it be written only).
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = syncOpenCall(path.constData(), O_RDONLY | flags);
    if (fd < 0 && accessDenied(errno))
        fd = syncOpenCall(path.constData(), O_WRONLY | flags);
    if (fd < 0)
        return folderError;
    int code = folderError;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && sameFile(opened, *named)) {
        errno = 0;
        code = fileSystemSyncCall(fd) == 0 ? 0 : errno != 0 ? errno : EIO;
    }
    ::close(fd);
    return code;
}

// Brings the folder of path, where a new name was just made for the entry named (as it was
// examined before it took the name; null when not known), to the disk: 0, else the system's
// error. A file system that cannot sync a folder at all keeps its own order. A folder the
// program may write and search but not read (a drop box, mode 0733 or 1733 of another
// owner) cannot be opened to be synced: the new file's file system is synced instead.
int syncFolderOf(const QByteArray &path, const struct stat *named)
{
    const int fd = syncOpenCall(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return accessDenied(code) ? syncFileSystemOf(path, named, code) : code;
    }
    errno = 0;
    const int code = syncCall(fd) == 0 ? 0 : errno;
    ::close(fd);
    return callUnsupported(code) ? 0 : code;
}

enum class Permission { Granted, Denied, Gone };

// Whether the program may replace the examined file: one it may write, and not one that
// nobody may write (root may write anything, but such a file was made read-only on purpose).
// Gone when the file was removed since it was examined.
Permission mayReplace(const QByteArray &path, const struct stat &info)
{
    if ((info.st_mode & 0222) == 0)
        return Permission::Denied;
    atStep(beforeWriteLookCall, path);
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0)
        return Permission::Granted;
    return errno == ENOENT ? Permission::Gone : Permission::Denied;
}

// Gives the entry at from the free name to: a no-replace rename, else a hard link and the
// removal of from, else (a file system with neither) a look that the name is free and a
// plain rename; a name made by another process between that look and the rename is
// replaced, the one window of such file systems. Failed with errno set.
NewFile::Result nameFree(const QByteArray &from, const QByteArray &to)
{
    if (renameCall(from.constData(), to.constData()) == 0)
        return NewFile::Result::Published;
    if (errno == EEXIST)
        return NewFile::Result::Taken;
    if (!callUnsupported(errno))
        return NewFile::Result::Failed;
    if (linkCall(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return NewFile::Result::Published;
    }
    if (errno == EEXIST)
        return NewFile::Result::Taken;
    if (!linkUnsupported(errno))
        return NewFile::Result::Failed;
    struct stat info;
    if (::lstat(to.constData(), &info) == 0)
        return NewFile::Result::Taken;
    if (errno != ENOENT)
        return NewFile::Result::Failed;
    return ::rename(from.constData(), to.constData()) == 0 ? NewFile::Result::Published : NewFile::Result::Failed;
}

enum class Exchange { Done, Changed, KeptChanging, Refused };

// Puts the entry at from under the name file in place of the regular file examined there,
// destroying nothing else: the two names are exchanged, and what came out is removed only
// when it is the examined file. Anything else is given back to the name, untouched, until
// the entry of from is back under from (Changed); another process that keeps exchanging the
// name may hand back something else each time. A name removed since it was examined is
// Changed too, for it to be examined again. A file system without the exchange gets one
// more look at the name and a plain rename: what is put under the name between that look
// and the rename is replaced. Refused with errno set when the system refuses a step;
// *stranded then tells that what another process put under the name is left under the name
// from, where nothing may remove it. Where the entry of from is removed from under the name
// before what came out could be given back, that is given back to the free name, and so
// where the name is exchanged away at every try: KeptChanging, with errno EAGAIN, and no step
// of the system's was refused.
Exchange exchangeIn(const QByteArray &from, const QByteArray &file, const struct stat &examined, bool *stranded)
{
    *stranded = false;
    struct stat mine;
    if (::lstat(from.constData(), &mine) != 0)
        return Exchange::Refused;
    atStep(beforeReplaceCall, file);
    if (exchangeCall(from.constData(), file.constData()) != 0) {
        // The name was removed meanwhile (the entry to put there is still here): examined
        // again.
        const int code = errno;
        struct stat still;
        if (code == ENOENT && ::lstat(from.constData(), &still) == 0 && sameFile(still, mine))
            return Exchange::Changed;
        errno = code;
        if (!callUnsupported(errno))
            return Exchange::Refused;
        struct stat now;
        if (::lstat(file.constData(), &now) != 0 || !S_ISREG(now.st_mode) || !sameFile(now, examined))
            return Exchange::Changed;
        return ::rename(from.constData(), file.constData()) == 0 ? Exchange::Done : Exchange::Refused;
    }
    struct stat out;
    if (::lstat(from.constData(), &out) == 0 && S_ISREG(out.st_mode) && sameFile(out, examined)) {
        ::unlink(from.constData());
        return Exchange::Done;
    }
    for (int tries = 0; tries < 64; ++tries) {
        if (exchangeCall(from.constData(), file.constData()) != 0) {
            const int code = errno;
            if (code == ENOENT) {
                // What was put under the name is gone from it: what came out is given back
                // to the name, if it is still free. No step was refused; the name kept
                // changing.
                *stranded = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, file.constData(), RENAME_NOREPLACE)
                            != 0;
                errno = EAGAIN;
                return Exchange::KeptChanging;
            }
            *stranded = true;
            errno = code;
            return Exchange::Refused;
        }
        struct stat back;
        if (::lstat(from.constData(), &back) == 0 && sameFile(back, mine))
            return Exchange::Changed;
    }
    *stranded = true;
    errno = EAGAIN;
    return Exchange::KeptChanging;
}

} // namespace

NewFile::NewFile(const QString &folder)
{
    QDir dir(folder);
    // A folder the program may not make a file in: the scratch file is made in the temporary
    // folder, and replace() writes it into the target in place.
    if (::faccessat(AT_FDCWD, QFile::encodeName(dir.absolutePath()).constData(), W_OK | X_OK, AT_EACCESS) != 0
        && accessDenied(errno)) {
        m_aside = true;
        m_asideError = errno;
        dir = QDir(QDir::tempPath());
    }
    if (!m_aside) {
        do {
            m_scratch = dir.absoluteFilePath(scratchName());
        } while (entryExists(m_scratch));
        return;
    }
    // Every user may look into the temporary folder: the scratch file is made there at once,
    // for the user alone, and the writers keep the permissions of the file they write over.
    // A file its user keeps private is thus never there for others to read.
    // Any refusal is the writer's to meet, and creationError() says why.
    QByteArray path;
    const int fd = createScratch(QFile::encodeName(dir.absolutePath()), &path);
    m_scratch = QFile::decodeName(path);
    if (fd >= 0) {
        ::close(fd);
        m_asideMade = true;
    }
}

NewFile::~NewFile()
{
    if (!m_published)
        QFile::remove(m_scratch);
}

int NewFile::creationError() const
{
    if (m_asideMade)
        return 0;
    const QByteArray path = QFile::encodeName(m_scratch);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(path.constData());
    return 0;
}

NewFile::Result NewFile::publishAs(const QString &target)
{
    return publishAs(QFile::encodeName(target));
}

NewFile::Result NewFile::publishAs(const QByteArray &to)
{
    // What an earlier call found says nothing of this one.
    m_error = EEXIST;
    m_incomplete = false;
    m_notSynced = false;
    m_nameKeptChanging = false;
    if (m_published)
        return Result::Failed;
    // A new file cannot be made in a folder the program may not write.
    if (m_aside) {
        m_error = m_asideError;
        return Result::Failed;
    }
    const QByteArray scratch = QFile::encodeName(m_scratch);
    struct stat mine;
    const bool examined = ::lstat(scratch.constData(), &mine) == 0;
    const Result result = nameFree(scratch, to);
    m_error = result == Result::Failed ? errno : 0;
    m_published = result == Result::Published;
    if (m_published && (m_error = syncFolderOf(to, examined ? &mine : nullptr)) != 0) {
        m_notSynced = true;
        return Result::Failed;
    }
    return result;
}

NewFile::Step NewFile::swapIn(const QByteArray &from, const QByteArray &file, const struct stat &examined,
                              Refusal *why)
{
    *why = Refusal::Other;
    struct stat own;
    if (::lstat(from.constData(), &own) != 0) {
        m_error = errno;
        return Step::Failed;
    }
    // The replaced file's owner and group: given where the program may (root may give a file
    // to anyone, a user only to a group of its own), else the file is written in place.
    if ((own.st_uid != examined.st_uid || own.st_gid != examined.st_gid)
        && ::lchown(from.constData(), examined.st_uid, examined.st_gid) != 0) {
        if (errno == EPERM)
            return Step::InPlace;
        m_error = errno;
        return Step::Failed;
    }
    // Set-user-ID and set-group-ID bits are not taken over: the new file is no program others
    // run as its owner.
    if (::chmod(from.constData(), examined.st_mode & 0777) != 0) {
        m_error = errno;
        return Step::Failed;
    }
    bool stranded = false;
    const Exchange exchanged = exchangeIn(from, file, examined, &stranded);
    switch (exchanged) {
    case Exchange::Done:
        m_error = syncFolderOf(file, &own);
        return m_error == 0 ? Step::Done : Step::NotSynced;
    case Exchange::Changed:
        return Step::Changed;
    case Exchange::KeptChanging:
    case Exchange::Refused:
        break;
    }
    const int code = errno;
    m_nameKeptChanging = exchanged == Exchange::KeptChanging;
    if (stranded) {
        // What another process put under the name is now under the scratch name: it stays.
        m_published = true;
        m_error = code;
        return Step::Failed;
    }
    // A rename crosses neither file systems nor mounts (the same folder seen through a bind
    // mount is another mount).
    if (code == EXDEV)
        return Step::CrossDevice;
    // The file's folder may not be written, or its sticky bit keeps another user's file.
    if (accessDenied(code))
        return Step::InPlace;
    m_error = code;
    return Step::Failed;
}

NewFile::Step NewFile::writeInPlace(const QByteArray &file, const struct stat &examined, Refusal *why)
{
    *why = Refusal::Other;
    const QByteArray scratch = QFile::encodeName(m_scratch);
    // The scratch file may have taken the target's mode, which need not let it be read.
    ::chmod(scratch.constData(), 0600);
    const int in = ::open(scratch.constData(), O_RDONLY | O_CLOEXEC);
    struct stat size;
    if (in < 0 || ::fstat(in, &size) != 0) {
        m_error = errno;
        if (in >= 0)
            ::close(in);
        return Step::Failed;
    }
    atStep(beforeReplaceCall, file);
    // Without O_TRUNC: nothing of the file is lost before the new bytes are written. What is
    // opened is checked to be the file examined.
    const int out = ::open(file.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        if (accessDenied(code)) {
            *why = Refusal::Denied;
            m_error = code;
            return Step::Failed;
        }
        if (code == ENOENT || code == ELOOP || code == ENXIO || code == ENODEV || code == EISDIR)
            return Step::Changed;
        m_error = code;
        return Step::Failed;
    }
    struct stat now;
    if (::fstat(out, &now) != 0 || !S_ISREG(now.st_mode) || !sameFile(now, examined)) {
        ::close(out);
        ::close(in);
        return Step::Changed;
    }
    bool wrote = false;
    bool ok = copyInto(in, out, &wrote);
    if (ok) {
        wrote = true;
        ok = ::ftruncate(out, size.st_size) == 0 && syncedData(out);
    }
    int code = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        code = errno;
    }
    ::close(in);
    if (!ok) {
        m_incomplete = wrote;
        m_error = code;
        return Step::Failed;
    }
    ::unlink(scratch.constData());
    return Step::Done;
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
    m_incomplete = false;
    m_notSynced = false;
    m_nameKeptChanging = false;
    if (m_published)
        return refuse(Refusal::Other, EEXIST);
    const QByteArray scratch = QFile::encodeName(m_scratch);
    for (int round = 0; round < kRounds; ++round) {
        struct stat info;
        if (::lstat(nativeTarget.constData(), &info) != 0) {
            if (errno != ENOENT)
                return refuse(Refusal::Other, errno);
            const Result result = publishAs(nativeTarget);
            if (result != Result::Failed)
                return result;
            return refuse(m_notSynced ? Refusal::NotSynced : Refusal::Other, m_error);
        }
        // The file replaced: the target, or the one its links lead to, by a path without links.
        QByteArray file = nativeTarget;
        if (S_ISLNK(info.st_mode)) {
            atStep(beforeFollowCall, nativeTarget);
            char *resolved = ::realpath(nativeTarget.constData(), nullptr);
            if (!resolved) {
                const int code = errno;
                if (code != ENOENT && code != ELOOP && code != ENOTDIR)
                    return refuse(Refusal::Other, code);
                // A link that leads nowhere, back to itself, or through a file; unless it was
                // removed or changed meanwhile: then the name is examined again.
                if (!vl::stillLeadsNowhere(nativeTarget, info))
                    continue;
                return refuse(Refusal::NotRegularFile, code);
            }
            file = QByteArray(resolved);
            ::free(resolved);
            atStep(beforeResolvedLookCall, file);
            if (::lstat(file.constData(), &info) != 0) {
                // Removed since the link was followed (or a folder on its way): the name is
                // examined again.
                if (errno == ENOENT || errno == ENOTDIR)
                    continue;
                return refuse(Refusal::Other, errno);
            }
            // Made a link since the link was followed: examined again, through it.
            if (S_ISLNK(info.st_mode))
                continue;
        }
        if (!S_ISREG(info.st_mode))
            return refuse(Refusal::NotRegularFile, 0);
        switch (mayReplace(file, info)) {
        case Permission::Granted:
            break;
        case Permission::Denied:
            return refuse(Refusal::Denied, EACCES);
        case Permission::Gone:
            continue; // removed since it was examined: examined again
        }
        Refusal why = Refusal::Other;
        Step step = m_aside ? Step::InPlace : swapIn(scratch, file, info, &why);
        if (step == Step::CrossDevice) {
            // The new file is copied beside the replaced one, and that copy takes its place.
            ::chmod(scratch.constData(), 0600);
            const QByteArray copy = copyToFolder(scratch, folderOf(file));
            if (copy.isEmpty()) {
                m_error = errno;
                step = accessDenied(m_error) ? Step::InPlace : Step::Failed;
            } else {
                step = swapIn(copy, file, info, &why);
                // The copy took the name: the scratch file is not needed any more.
                if (step == Step::Done || step == Step::NotSynced)
                    ::unlink(scratch.constData());
                else if (!m_published)
                    ::unlink(copy.constData());
            }
        }
        if (step == Step::InPlace)
            step = writeInPlace(file, info, &why);
        switch (step) {
        case Step::Done:
            m_published = true;
            m_error = 0;
            return Result::Published;
        case Step::NotSynced:
            m_published = true;
            m_notSynced = true;
            return refuse(Refusal::NotSynced, m_error);
        case Step::Changed:
            continue; // something else was put under the name: examined again
        case Step::InPlace:
        case Step::CrossDevice:
        case Step::Failed:
            break;
        }
        return refuse(why, m_error);
    }
    // The name kept changing while the program looked at it.
    m_nameKeptChanging = true;
    return refuse(Refusal::Other, EAGAIN);
}

NewFile::Result NewFile::moveTo(const QByteArray &from, const QByteArray &to, Refusal *refusal, int *error)
{
    const auto fail = [&](Refusal why, int code) {
        if (refusal)
            *refusal = why;
        if (error)
            *error = code;
        return Result::Failed;
    };
    // The entry moved, as it is before it takes the name (a link is no file to sync through).
    struct stat moved;
    const bool examined = ::lstat(from.constData(), &moved) == 0;
    // The entry took the name to: its folder is brought to the disk.
    const auto synced = [&](const QByteArray &name) {
        const int code = syncFolderOf(name, examined ? &moved : nullptr);
        return code == 0 ? Result::Published : fail(Refusal::NotSynced, code);
    };
    if (refusal)
        *refusal = Refusal::None;
    if (error)
        *error = 0;
    for (int round = 0; round < kRounds; ++round) {
        struct stat info;
        if (::lstat(to.constData(), &info) != 0) {
            if (errno != ENOENT)
                return fail(Refusal::Other, errno);
            const Result result = nameFree(from, to);
            if (result == Result::Failed)
                return fail(Refusal::Other, errno);
            if (result == Result::Published)
                return synced(to);
            continue; // taken meanwhile: looked at again
        }
        if (!S_ISREG(info.st_mode))
            return fail(Refusal::NotRegularFile, 0);
        switch (mayReplace(to, info)) {
        case Permission::Granted:
            break;
        case Permission::Denied:
            return fail(Refusal::Denied, EACCES);
        case Permission::Gone:
            continue;
        }
        bool stranded = false;
        switch (exchangeIn(from, to, info, &stranded)) {
        case Exchange::Done:
            return synced(to);
        case Exchange::Changed:
            continue;
        case Exchange::KeptChanging:
        case Exchange::Refused:
            break;
        }
        return fail(Refusal::Other, errno);
    }
    return fail(Refusal::Other, EAGAIN);
}

void NewFile::setCallsForTesting(LinkCall renameNoReplace, LinkCall link)
{
    renameCall = renameNoReplace ? renameNoReplace : systemRenameNoReplace;
    linkCall = link ? link : systemLink;
}

void NewFile::setReplaceCallsForTesting(LinkCall exchange, BeforeReplaceCall beforeReplace,
                                        BeforeReplaceCall beforeWriteLook, BeforeReplaceCall beforeFollow,
                                        BeforeReplaceCall beforeResolvedLook)
{
    exchangeCall = exchange ? exchange : systemExchange;
    beforeReplaceCall = beforeReplace;
    beforeWriteLookCall = beforeWriteLook;
    beforeFollowCall = beforeFollow;
    beforeResolvedLookCall = beforeResolvedLook;
}

void NewFile::setFolderSyncCallForTesting(SyncCall sync)
{
    syncCall = sync ? sync : ::fsync;
}

int NewFile::syncFileData(int fd)
{
    errno = 0;
    if (fileSyncCall(fd) == 0)
        return 0;
    return errno != 0 ? errno : EIO;
}

void NewFile::setFileSyncCallForTesting(SyncCall sync)
{
    fileSyncCall = sync ? sync : ::fsync;
}

void NewFile::setFolderSyncStepsForTesting(OpenCall open, SyncCall fileSystemSync)
{
    syncOpenCall = open ? open : systemOpen;
    fileSystemSyncCall = fileSystemSync ? fileSystemSync : ::syncfs;
}
