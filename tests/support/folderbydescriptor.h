#pragma once

// A folder reached through an open descriptor of it, by the path /proc/self/fd/N/NAME: short,
// and of ASCII letters and digits only, whatever the folder's own path (longer than a socket's
// address holds, or with letters the locale's codec a test switches to cannot encode: in Qt 5
// that codec also encodes file names). Nothing changes the working folder, which would move
// every thread's.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

class FolderByDescriptor
{
public:
    explicit FolderByDescriptor(const QByteArray &nativeFolder)
        : m_fd(::open(nativeFolder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))
    {
    }
    explicit FolderByDescriptor(const QString &folder)
        : FolderByDescriptor(QFile::encodeName(folder))
    {
    }
    ~FolderByDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderByDescriptor(const FolderByDescriptor &) = delete;
    FolderByDescriptor &operator=(const FolderByDescriptor &) = delete;

    // The folder is open; else errno says why.
    bool ok() const { return m_fd >= 0; }
    QByteArray nativeFilePath(const QByteArray &name) const
    {
        return "/proc/self/fd/" + QByteArray::number(m_fd) + '/' + name;
    }
    // Built as text alone, so no codec takes part.
    QString filePath(const QString &name) const { return QStringLiteral("/proc/self/fd/%1/").arg(m_fd) + name; }

private:
    int m_fd;
};
