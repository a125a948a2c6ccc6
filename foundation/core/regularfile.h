#pragma once

#include <QString>

class QFile;

namespace vl {

// Opens `path` for reading when it is a regular file (a link to one counts), checked on the
// file once it is open and without waiting: a FIFO would block the open until a writer
// comes, and a device or a folder is not a file to read. On failure the file stays closed
// and *error (when given) says why: "cannot open PATH: REASON" or "PATH is not a regular
// file".
bool openRegularFile(QFile &file, const QString &path, QString *error = nullptr);

} // namespace vl
