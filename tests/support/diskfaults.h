#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

// A full disk without root: the process's file size limit, with SIGXFSZ ignored, so that a
// write past the limit fails with EFBIG instead of killing the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        struct rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    struct rlimit m_saved
    {
    };
    void (*m_signal)(int) = nullptr;
    bool m_ok = false;
};

// Another program's read lease on a file, as a file server (Samba) takes one for its clients:
// while the object lives the test holds it, through a descriptor of its own open to read,
// and an open of the file to write that may not wait (O_NONBLOCK) is refused with
// EWOULDBLOCK, which is EAGAIN. Such an open asks the holder to let go (SIGIO, ignored here,
// so that it does not end the test); asked() tells that one did. The lease is let go when the
// object goes. ok() is false, and why() says why, where the kernel takes no lease on that
// file (some file systems refuse them) or the file cannot be opened.
class ReadLease
{
public:
    explicit ReadLease(const QString &path)
    {
        m_signal = std::signal(SIGIO, SIG_IGN);
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_RDLCK) == 0)
            return;
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    ~ReadLease()
    {
        if (m_fd >= 0) {
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
            ::close(m_fd);
        }
        std::signal(SIGIO, m_signal);
    }
    ReadLease(const ReadLease &) = delete;
    ReadLease &operator=(const ReadLease &) = delete;

    bool ok() const { return m_fd >= 0; }
    QString why() const { return m_why; }
    // An open to write asked for the lease back: it is being broken.
    bool asked() const { return m_fd >= 0 && ::fcntl(m_fd, F_GETLEASE) != F_RDLCK; }

private:
    int m_fd = -1;
    QString m_why;
    void (*m_signal)(int) = nullptr;
};

// Makes folders under folder, one in the other, until a path to name in the deepest fits in
// a path but the longer name of a scratch file there does not: the deepest folder's path,
// empty when a folder cannot be made. Lengths in the bytes of the file names, whatever letters
// the folder given has.
inline QString folderTooDeepForScratch(QString folder, const QString &name)
{
    const int nameBytes = QFile::encodeName(name).size();
    int folderBytes = QFile::encodeName(folder).size();
    while (folderBytes + 1 + nameBytes < PATH_MAX - 10) {
        const int step = qMin(200, PATH_MAX - 12 - folderBytes - nameBytes);
        folder += QLatin1Char('/') + QString(step, QLatin1Char('d'));
        folderBytes += 1 + step;
        if (!QDir().mkdir(folder))
            return QString();
    }
    return folder;
}

// A temporary folder of the test's own: while the object lives, TMPDIR names a new empty
// folder, so that what a writer leaves in the temporary folder can be seen.
class PrivateTemporaryFolder
{
public:
    PrivateTemporaryFolder()
        : m_saved(qgetenv("TMPDIR"))
        , m_wasSet(qEnvironmentVariableIsSet("TMPDIR"))
    {
        if (m_dir.isValid())
            qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    ~PrivateTemporaryFolder()
    {
        if (m_wasSet)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }
    PrivateTemporaryFolder(const PrivateTemporaryFolder &) = delete;
    PrivateTemporaryFolder &operator=(const PrivateTemporaryFolder &) = delete;

    bool ok() const { return m_dir.isValid() && QDir::tempPath() == m_dir.path(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet;
};

// Every name in a folder, hidden ones included.
inline QStringList folderEntries(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A document writer: saves under exactly the path given, answers the error text.
using DocumentWriter = std::function<QString(const QString &path)>;

// A path in a folder that does not exist: the open error, and nothing is created.
inline void checkMissingFolder(const DocumentWriter &save, const QString &name)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("missing"));
    QCOMPARE(save(folder + QLatin1Char('/') + name),
             QStringLiteral("Ошибка при записи файла: не удаётся создать файл"));
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

// A disk that fills after limit bytes: the write error, the earlier file of that name byte
// for byte, and no temporary file left beside it.
inline void checkFullDisk(const DocumentWriter &save, const QString &name, rlim_t limit)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    const QByteArray earlier("an earlier file of that name\n");
    QVERIFY(writeBytes(file, earlier));
    QString error;
    {
        FileSizeLimit full(limit);
        QVERIFY(full.ok());
        error = save(file);
    }
    QCOMPARE(error, QStringLiteral("Ошибка при записи файла: не удаётся произвести запись в файл"));
    QCOMPARE(fileBytes(file), earlier);
    QCOMPARE(folderEntries(dir.path()), QStringList{name});
}
