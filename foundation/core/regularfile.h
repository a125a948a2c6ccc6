#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace vl {

// Opens `path` for reading when it is a regular file (a link to one counts), checked on the
// file once it is open and without waiting: a FIFO would block the open until a writer
// comes, and a device or a folder is not a file to read. On failure the file stays closed
// and *error (when given) says why: "cannot open PATH: REASON" or "PATH is not a regular
// file".
bool openRegularFile(QFile &file, const QString &path, QString *error = nullptr);

// What a name holds, for a file that is read and rewritten whole under it.
enum class NameKind {
    Absent,      // nothing of that name, not even a link
    RegularFile, // a regular file, or a link (through links) to one
    Other,       // a folder, FIFO, socket, device, a dangling or looping link, or unknown
};

// The kind of `path`, examined without opening it. For Other, *error (when given) says why:
// "PATH is not a regular file" or "cannot examine PATH: REASON".
NameKind nameKind(const QString &path, QString *error = nullptr);

// Replaces the file `path` with `data` whole, or leaves it as it was: written only over a
// regular file (a link to one stays a link and its target is rewritten) or a name that does
// not exist, and only when data is at most maxSize bytes (what the file's reader accepts).
// The name is checked before the temporary file is made and again just before it takes the
// name's place. On failure *error (when given) says why: "PATH is not a regular file",
// "cannot examine PATH: REASON", "cannot write PATH: REASON" or "PATH would take N bytes,
// more than the M bytes it may hold".
bool replaceRegularFile(const QString &path, const QByteArray &data, qint64 maxSize, QString *error = nullptr);

} // namespace vl
