#pragma once

#include <QSaveFile>
#include <QString>

// A file written whole or not at all: the bytes go unbuffered into a temporary file beside
// the target, every write's count is checked, and only a commit after writes that all took,
// and a sync of the file's data that did (NewFile::syncFileData), replaces the target. On any
// failure an earlier file of that name stays as it was and the temporary file is removed.
class CheckedSaveFile
{
public:
    explicit CheckedSaveFile(const QString &path);
    ~CheckedSaveFile();
    CheckedSaveFile(const CheckedSaveFile &) = delete;
    CheckedSaveFile &operator=(const CheckedSaveFile &) = delete;

    bool open();
    // False when fewer bytes were taken than given; every later write and the commit fail.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Replaces the target; false (and the temporary file removed) after a failed write, when
    // the file's data could not be synced to the disk, or when the commit fails.
    bool commit();

    // The system's error (errno) of the last step that failed in any save file of this
    // thread, 0 when the system gave none (a write that took only part of the bytes) or none
    // failed since the last open(): for callers of writers that answer with a text only.
    static int lastSystemError();

private:
    QSaveFile m_file;
    bool m_failed = false;
};
