#pragma once

#include "foundation/core/newfile.h"

#include <QByteArray>
#include <QString>

class QFile;

namespace vl {

// Why a name could not be opened to read as a regular file.
enum class OpenFailure {
    None,           // it opened
    NotRegularFile, // a folder, FIFO, socket, device, a link to one or a link to itself
    Denied,         // the program may not read it (EACCES, EPERM)
    Other,          // missing, a dangling link, or any other reason of the system's
};

// Opens `path` for reading when it is a regular file (a link to one counts), checked on the
// file once it is open and without waiting: a FIFO would block the open until a writer
// comes, and a device or a folder is not a file to read. A name that is plainly something
// else is not opened at all. On failure the file stays closed, *error (when given) says why
// ("cannot open PATH: REASON" or "PATH is not a regular file") and *failure (when given)
// which kind of reason it is; on success *failure is None.
bool openRegularFile(QFile &file, const QString &path, QString *error = nullptr, OpenFailure *failure = nullptr);
// The same for the system's own bytes of a path (see QFile::decodeName), for names that do
// not survive the turn into text and back; PATH in the texts is their decoded form.
bool openRegularFile(QFile &file, const QByteArray &nativePath, QString *error = nullptr,
                     OpenFailure *failure = nullptr);

// What a name holds, for a file that is read and rewritten whole under it.
enum class NameKind {
    Absent,      // nothing of that name, not even a link
    RegularFile, // a regular file, or a link (through links) to one
    Other,       // a folder, FIFO, socket, device, a dangling or looping link, or unknown
    TooLong,     // longer than a name or a path may be: nothing stands there, nothing can be made
};

// The kind of `path`, examined without opening it; a link removed or changed while it is
// followed is looked at again. For Other, *error (when given) says why: "PATH is not a
// regular file", "cannot examine PATH: REASON", or "cannot examine PATH: the name kept
// changing" when it changed at every look; for TooLong, "cannot examine PATH: REASON".
NameKind nameKind(const QString &path, QString *error = nullptr);
NameKind nameKind(const QByteArray &nativePath, QString *error = nullptr);
// Tests: a call made with the name's path just before nameKind follows a link found there,
// for another process's move (null: none).
using BeforeFollowCall = void (*)(const char *link);
void setNameKindCallForTesting(BeforeFollowCall beforeFollow);

// Replaces the file `path` with `data` whole, or leaves it as it was: written aside and then
// named by NewFile::replace, so only over a regular file the program may write (a link to one
// stays a link and its target is rewritten) or a name that does not exist, and only when data
// is at most maxSize bytes (what the file's reader accepts). The file keeps its owner and
// group; where it is written in place (see NewFile::replace) a failed write may leave it
// incomplete, and the text says so. The bytes are synced to the disk (NewFile::syncFileData)
// before the file is named; a failed sync fails the write. The name is checked before the
// temporary file is made and again just before it takes the name's place. On failure *error
// (when given) says why: "PATH is not a regular file", "cannot examine PATH: REASON", "cannot
// write PATH: no write permission", "cannot write PATH: REASON" (writeFailureReason), the
// same followed by "; it may be incomplete", "cannot write PATH: the name kept changing" (a
// name that changed at every look or was taken again when retried), "PATH would take N
// bytes, more than the M bytes it may hold", or, when the file took its place but its folder
// could not be synced to the disk (a crash may still undo the write), "PATH was written, but
// its folder could not be synced to the disk: REASON". *notSynced (when given) tells that
// case apart: true when the file is in place and only its folder could not be synced, else
// false.
bool replaceRegularFile(const QString &path, const QByteArray &data, qint64 maxSize, QString *error = nullptr,
                        bool *notSynced = nullptr);

// The reason of a write that stopped with the system's error `code`, or with 0 when the
// system took only part of the bytes without saying why: "the disk is full" (ENOSPC), "the
// disk quota is used up" (EDQUOT), "the write was cut short by the file size limit" (EFBIG),
// "the write was cut short" (0), "the file is in use by another program" (EAGAIN: a lease of
// another program's refused the write in place), else the system's own text.
QString writeFailureReason(int code);

// Why a save failed: chosen here for every writer, and worded by each (the logs in English,
// see replaceRegularFile; the error boxes in the user's language).
enum class SaveFailure {
    NotRegularFile,    // the name holds no regular file, which is left as it is
    NoWritePermission, // a regular file the program may not write, or that nobody may write
    NameTooLong,       // the name is longer than a name or a path may be
    FolderDenied,      // the folder may not be written or searched (EACCES, EPERM)
    FolderPathTooLong, // the name fits, but not the scratch file's name in its folder
    FolderMissing,     // a folder on the way is missing or is a file (ENOENT, ENOTDIR)
    DiskFull,          // ENOSPC
    QuotaUsedUp,       // EDQUOT
    FileSizeLimit,     // EFBIG
    CutShort,          // the system took only part of the bytes without saying why (0)
    ReadOnlyDisk,      // EROFS
    FileInUse,         // EAGAIN: the write in place refused by another program's lease on the file
    NotSynced,         // the file is in place, but its folder could not be synced to the disk
    NameKeptChanging,  // the name would not hold still (NewFile::nameKeptChanging), or was taken at the retry
    Other,             // any other error of the system's
};

// Puts the written file in place of the name target by NewFile::replace, once more when the
// name, gone while the file was written, was taken again before it was named: true when it
// took the name; else false, with *failure why and *code the system's error (EAGAIN, and
// NameKeptChanging, when the name would not hold still, as NewFile says, or was taken again at
// that second look too).
bool replaceInTurn(NewFile &file, const QByteArray &target, SaveFailure *failure, int *code);

// The reason of a failed NewFile::replace or publishAs (refusal, systemError()), or of a
// write (NewFile::Refusal::Other and the system's error). EAGAIN is the system's (FileInUse):
// a file another program holds a lease on refuses the write in place with it. A name that
// kept changing is never told by its code alone, NewFile::nameKeptChanging() tells it, and
// replaceInTurn is the one to ask.
SaveFailure saveFailure(NewFile::Refusal refusal, int code);

} // namespace vl
