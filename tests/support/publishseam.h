#pragma once

#include "foundation/core/newfile.h"
#include "tests/support/diskfaults.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/readchecks.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// A file system without a no-replace rename or without hard links, for NewFile: while the
// object lives, the calls it refuses fail with the errno given (0: the system's own call).
class RefusedLinks
{
public:
    RefusedLinks(int renameErrno, int linkErrno)
    {
        renameError() = renameErrno;
        linkError() = linkErrno;
        NewFile::setCallsForTesting(renameErrno ? &refuseRename : nullptr, linkErrno ? &refuseLink : nullptr);
    }
    ~RefusedLinks() { NewFile::setCallsForTesting(nullptr, nullptr); }
    RefusedLinks(const RefusedLinks &) = delete;
    RefusedLinks &operator=(const RefusedLinks &) = delete;

    static int &renameCalls()
    {
        static int n = 0;
        return n;
    }
    static int &linkCalls()
    {
        static int n = 0;
        return n;
    }

private:
    static int &renameError()
    {
        static int e = 0;
        return e;
    }
    static int &linkError()
    {
        static int e = 0;
        return e;
    }
    static int refuseRename(const char *, const char *)
    {
        ++renameCalls();
        errno = renameError();
        return -1;
    }
    static int refuseLink(const char *, const char *)
    {
        ++linkCalls();
        errno = linkError();
        return -1;
    }
};

// The syncs of a folder NewFile makes once a new name was made in it: while the object lives,
// each is recorded (which folder the descriptor names, and what the watched name held at that
// moment), and that of the folder holding the file at the watched name (through its links)
// is made to fail with the errno given (0: the system's own sync); other folders (the
// settings' own) are synced by the system.
class FolderSyncs
{
public:
    struct Sync
    {
        QString folder;  // "device:inode" of the folder synced, as folderIdentity() gives it
        QByteArray held; // the bytes at the watched name then, "absent" when there was none
    };

    FolderSyncs(const QByteArray &watched, int failErrno)
    {
        watchedName() = watched;
        failure() = failErrno;
        syncs().clear();
        NewFile::setFolderSyncCallForTesting(&sync);
    }
    ~FolderSyncs() { NewFile::setFolderSyncCallForTesting(nullptr); }
    FolderSyncs(const FolderSyncs &) = delete;
    FolderSyncs &operator=(const FolderSyncs &) = delete;

    static QVector<Sync> &syncs()
    {
        static QVector<Sync> s;
        return s;
    }
    // The folders synced, in order.
    static QStringList folders()
    {
        QStringList names;
        for (const Sync &s : syncs())
            names.append(s.folder);
        return names;
    }
    // "device:inode" of the folder at path, "not a folder" when it is none.
    static QString folderIdentity(const QByteArray &path)
    {
        struct stat info;
        return ::stat(path.constData(), &info) == 0 ? identity(info) : QStringLiteral("not a folder");
    }

private:
    static QByteArray &watchedName()
    {
        static QByteArray n;
        return n;
    }
    static int &failure()
    {
        static int e = 0;
        return e;
    }
    static QString identity(const struct stat &info)
    {
        if (!S_ISDIR(info.st_mode))
            return QStringLiteral("not a folder");
        return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
    }
    static int sync(int fd)
    {
        struct stat info;
        Sync done{::fstat(fd, &info) == 0 ? identity(info) : QStringLiteral("not a folder"), "absent"};
        const int in = ::open(watchedName().constData(), O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            QFile file;
            if (file.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                done.held = file.readAll();
            else
                ::close(in);
        }
        syncs().append(done);
        bool failing = false;
        if (char *resolved = ::realpath(watchedName().constData(), nullptr)) {
            QByteArray folder(resolved);
            ::free(resolved);
            folder.truncate(qMax(1, folder.lastIndexOf('/')));
            failing = failure() != 0 && folderIdentity(folder) == done.folder;
        }
        if (!failing)
            return ::fsync(fd);
        errno = failure();
        return -1;
    }
};

// The syncs of a written file's data that the writers make before the file takes its name
// (and the write in place and the copy beside a linked file make of theirs): while the object
// lives, each is counted, and those numbered first to last (from 1) fail with the errno
// given, as on a disk that loses writes; the others are the system's own.
class FileSyncs
{
public:
    explicit FileSyncs(int failErrno, int first = 1, int last = INT_MAX)
    {
        failure() = failErrno;
        range()[0] = first;
        range()[1] = last;
        calls() = 0;
        NewFile::setFileSyncCallForTesting(&sync);
    }
    ~FileSyncs() { NewFile::setFileSyncCallForTesting(nullptr); }
    FileSyncs(const FileSyncs &) = delete;
    FileSyncs &operator=(const FileSyncs &) = delete;

    // The syncs made so far.
    static int &calls()
    {
        static int n = 0;
        return n;
    }

private:
    static int &failure()
    {
        static int e = 0;
        return e;
    }
    static int *range()
    {
        static int r[2] = {1, INT_MAX};
        return r;
    }
    static int sync(int fd)
    {
        const int number = ++calls();
        if (number < range()[0] || number > range()[1])
            return ::fsync(fd);
        errno = failure();
        return -1;
    }
};

// A folder the program may write and search but not read (a drop box), for the sync of a
// folder once a new name was made in it: while the object lives, opening the watched folder
// to read fails with EACCES, as it does for a user who may not read it; opening a file in it
// (the new file, to sync its file system) is the system's own, or refused too, or opens
// another file than the one asked for. The syncs of a file system are recorded (the device
// and inode of the file synced through) and fail with the errno given (0: the system's own).
class UnreadableFolder
{
public:
    enum class FileOpen { Opens, Refused, OpensAnother };

    UnreadableFolder(const QByteArray &folder, int syncErrno = 0, FileOpen fileOpen = FileOpen::Opens,
                     const QByteArray &another = QByteArray())
    {
        struct stat info;
        state().folder = ::stat(folder.constData(), &info) == 0 ? identity(info) : QString();
        state().syncError = syncErrno;
        state().fileOpen = fileOpen;
        state().another = another;
        state().folderRefusals = 0;
        state().fileOpens.clear();
        state().synced.clear();
        NewFile::setFolderSyncStepsForTesting(&open, &syncFileSystem);
    }
    ~UnreadableFolder() { NewFile::setFolderSyncStepsForTesting(nullptr, nullptr); }
    UnreadableFolder(const UnreadableFolder &) = delete;
    UnreadableFolder &operator=(const UnreadableFolder &) = delete;

    // How often the watched folder was refused.
    static int folderRefusals() { return state().folderRefusals; }
    // The access modes of the opens of files in the watched folder, in order: "read", "write".
    static QStringList fileOpens() { return state().fileOpens; }
    // "device:inode" of each file a file system was synced through, in order.
    static QStringList synced() { return state().synced; }
    // "device:inode" of the entry at path, empty when there is none.
    static QString identityOf(const QByteArray &path)
    {
        struct stat info;
        return ::lstat(path.constData(), &info) == 0 ? identity(info) : QString();
    }

private:
    struct State
    {
        QString folder;
        int syncError = 0;
        FileOpen fileOpen = FileOpen::Opens;
        QByteArray another;
        int folderRefusals = 0;
        QStringList fileOpens;
        QStringList synced;
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static QString identity(const struct stat &info)
    {
        return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
    }
    static bool inWatched(const char *path, bool itself)
    {
        QByteArray folder(path);
        if (!itself)
            folder.truncate(qMax(1, folder.lastIndexOf('/')));
        struct stat info;
        return ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && identity(info) == state().folder;
    }
    static int open(const char *path, int flags)
    {
        if ((flags & O_DIRECTORY) != 0) {
            if (inWatched(path, true)) {
                ++state().folderRefusals;
                errno = EACCES;
                return -1;
            }
            return ::open(path, flags);
        }
        if (!inWatched(path, false))
            return ::open(path, flags);
        state().fileOpens.append((flags & O_ACCMODE) == O_RDONLY ? QStringLiteral("read")
                                                                 : QStringLiteral("write"));
        switch (state().fileOpen) {
        case FileOpen::Opens:
            break;
        case FileOpen::Refused:
            errno = EACCES;
            return -1;
        case FileOpen::OpensAnother:
            return ::open(state().another.constData(), flags);
        }
        return ::open(path, flags);
    }
    static int syncFileSystem(int fd)
    {
        struct stat info;
        state().synced.append(::fstat(fd, &info) == 0 ? identity(info) : QString());
        if (state().syncError == 0)
            return ::syncfs(fd);
        errno = state().syncError;
        return -1;
    }
};

// A drop box: a folder the program may write and search but not read. While the object
// lives, the folder is one for this thread: as root, the folder is given to the user
// "nobody" with mode 1733 and root's rights to read, search and write anything and to act as
// any file's owner are dropped; as a user, its own folder gets mode 0333. ok() is false when
// the folder can still be opened to read. At the end the folder is as it was.
class DropBox
{
public:
    explicit DropBox(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        struct stat info;
        if (::stat(m_folder.constData(), &info) != 0)
            return;
        m_saved = info;
        if (::geteuid() == 0) {
            if (::chown(m_folder.constData(), 65534, 65534) != 0 || ::chmod(m_folder.constData(), 01733) != 0)
                return;
            m_user = std::make_unique<readchecks::WithoutCapabilities>(
                std::initializer_list<int>{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
            if (!m_user->ok())
                return;
        } else if (::chmod(m_folder.constData(), 0333) != 0) {
            return;
        }
        const int fd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        m_ok = fd < 0 && errno == EACCES;
    }
    ~DropBox()
    {
        m_user.reset();
        if (::geteuid() == 0 && ::chown(m_folder.constData(), m_saved.st_uid, m_saved.st_gid) != 0)
            qWarning("cannot give %s back", m_folder.constData());
        ::chmod(m_folder.constData(), m_saved.st_mode & 07777);
    }
    DropBox(const DropBox &) = delete;
    DropBox &operator=(const DropBox &) = delete;

    bool ok() const { return m_ok; }

private:
    QByteArray m_folder;
    struct stat m_saved
    {
    };
    std::unique_ptr<readchecks::WithoutCapabilities> m_user;
    bool m_ok = false;
};

// Another program that makes the target's name just before the new file is given it, and
// removes it again right after: the name is free at every look and taken at every naming.
// While the object lives, the first `times` namings (a no-replace rename each) find it taken
// (-1: every one); the others are the system's own.
class NameTakenAtNaming
{
public:
    explicit NameTakenAtNaming(int times)
    {
        left() = times;
        namings() = 0;
        NewFile::setCallsForTesting(&rename, nullptr);
    }
    ~NameTakenAtNaming() { NewFile::setCallsForTesting(nullptr, nullptr); }
    NameTakenAtNaming(const NameTakenAtNaming &) = delete;
    NameTakenAtNaming &operator=(const NameTakenAtNaming &) = delete;

    // The namings tried so far.
    static int &namings()
    {
        static int n = 0;
        return n;
    }

private:
    static int &left()
    {
        static int n = 0;
        return n;
    }
    static int rename(const char *from, const char *to)
    {
        ++namings();
        if (left() == 0)
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        if (left() > 0)
            --left();
        const int made = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (made >= 0)
            ::close(made);
        const int result = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        const int code = errno;
        if (made >= 0)
            ::unlink(to);
        errno = code;
        return result;
    }
};

// Another program that puts a new link, leading nowhere, under the target's name each time
// the program is about to follow the link there: the name changes at every look.
class LinkKeepsChanging
{
public:
    LinkKeepsChanging() { NewFile::setReplaceCallsForTesting(nullptr, nullptr, nullptr, &change); }
    ~LinkKeepsChanging() { NewFile::setReplaceCallsForTesting(nullptr, nullptr); }
    LinkKeepsChanging(const LinkKeepsChanging &) = delete;
    LinkKeepsChanging &operator=(const LinkKeepsChanging &) = delete;
    // Why a new link could not be put there, empty when each was.
    static QString &trouble()
    {
        static QString t;
        return t;
    }

private:
    static void change(const char *link) { nonregularnames::replaceByNewLink(link, "nowhere", &trouble()); }
};

// The racer a row of a name that keeps changing asks for, while the object lives: one that
// puts a new link under the name at every look (linkRacer), else one that takes the name at
// the first `taken` namings.
class NameRacer
{
public:
    NameRacer(bool linkRacer, int taken)
    {
        if (linkRacer) {
            LinkKeepsChanging::trouble().clear();
            m_links = std::make_unique<LinkKeepsChanging>();
        } else {
            m_taker = std::make_unique<NameTakenAtNaming>(taken);
        }
    }
    // Whether the name is taken at its namings (not changed at its looks).
    bool takesTheName() const { return m_taker != nullptr; }

private:
    std::unique_ptr<NameTakenAtNaming> m_taker;
    std::unique_ptr<LinkKeepsChanging> m_links;
};

// What a kill in the middle of a write would leave in a folder: the process's file size limit
// is set, and the signal of the first write past it lists the folder's names at that moment
// (what a crash there would leave on disk), then lets the write fail. Only calls that are
// safe in a signal handler run in it.
class FolderAtKill
{
public:
    FolderAtKill(const QString &folder, rlim_t limit)
        : m_limit(limit)
    {
        const QByteArray path = QFile::encodeName(folder);
        std::memset(state().folder, 0, sizeof state().folder);
        std::memcpy(state().folder, path.constData(), size_t(qMin<int>(path.size(), sizeof state().folder - 1)));
        state().used = 0;
        state().caught = 0;
        struct sigaction action
        {
        };
        action.sa_handler = &onLimit;
        sigemptyset(&action.sa_mask);
        sigaction(SIGXFSZ, &action, &m_savedAction);
    }
    ~FolderAtKill() { sigaction(SIGXFSZ, &m_savedAction, nullptr); }
    FolderAtKill(const FolderAtKill &) = delete;
    FolderAtKill &operator=(const FolderAtKill &) = delete;

    bool ok() const { return m_limit.ok(); }
    // Whether a write passed the limit.
    bool caught() const { return state().caught != 0; }
    // The folder's entries at the first write past the limit, sorted.
    QStringList names() const
    {
        QStringList list =
            QString::fromLocal8Bit(state().names, int(state().used)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        list.sort();
        return list;
    }

private:
    struct State
    {
        char folder[4096];
        char names[65536];
        size_t used;
        volatile sig_atomic_t caught;
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static void onLimit(int)
    {
        State &s = state();
        if (s.caught)
            return;
        s.caught = 1;
        const int fd = ::open(s.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        alignas(8) char buffer[8192];
        for (;;) {
            const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                const size_t length = std::strlen(name);
                if (s.used + length + 1 > sizeof s.names)
                    break;
                std::memcpy(s.names + s.used, name, length);
                s.used += length;
                s.names[s.used++] = '\n';
            }
        }
        ::close(fd);
    }

    FileSizeLimit m_limit;
    struct sigaction m_savedAction
    {
    };
};

// Whether the folder's file system makes unnamed files (O_TMPFILE), which QSaveFile then
// writes into, so that a crash while writing leaves no file behind at all.
inline bool makesUnnamedFiles(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
