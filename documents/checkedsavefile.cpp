#include "documents/checkedsavefile.h"

#include "foundation/core/newfile.h"

#include <cerrno>

namespace {

thread_local int lastError = 0;

} // namespace

int CheckedSaveFile::lastSystemError()
{
    return lastError;
}

CheckedSaveFile::CheckedSaveFile(const QString &path) : m_file(path) {}

CheckedSaveFile::~CheckedSaveFile()
{
    // An uncommitted file is discarded by QSaveFile itself; say so explicitly.
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool CheckedSaveFile::open()
{
    // Unbuffered: a buffered QSaveFile only meets a short write at its commit, and Qt 5.15
    // commits after it.
    lastError = 0;
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    lastError = errno;
    return false;
}

bool CheckedSaveFile::write(const char *data, qint64 size)
{
    if (m_failed || !m_file.isOpen())
        return false;
    qint64 done = 0;
    while (done < size) {
        errno = 0;
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0) {
            lastError = n < 0 ? errno : 0;
            m_failed = true;
            return false;
        }
        done += n;
    }
    return true;
}

bool CheckedSaveFile::commit()
{
    if (m_failed || !m_file.isOpen()) {
        if (m_file.isOpen())
            m_file.cancelWriting();
        m_file.commit(); // after cancelWriting this only removes the temporary file
        return false;
    }
    // QSaveFile's commit syncs the file but does not look at the answer: bytes that never
    // reached the disk must not take the name.
    if (const int code = NewFile::syncFileData(m_file.handle())) {
        lastError = code;
        m_file.cancelWriting();
        m_file.commit(); // after cancelWriting this only removes the temporary file
        return false;
    }
    if (m_file.commit())
        return true;
    lastError = errno;
    return false;
}
