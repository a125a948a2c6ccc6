#pragma once

#include "foundation/core/regularfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What the file side's dialogs and folder runs share.
//
// A folder run reaches its files by the system's own bytes of their paths. Qt turns a file
// name into text and back through the locale's encoding, and a name in another one (a copy
// from another system: Windows-1251 Cyrillic under a UTF-8 locale) does not survive that:
// each byte that does not decode becomes U+FFFD, so the text names another file or none.
// QFile::decodeName of such a path is for showing only.

// The filter list of every dialog that picks a data file, the data-file filter first.
QString dataFileFilter();

// Something already stands under the name: a file, a folder or a link, even a dangling one;
// so does a name that cannot be examined (vl::nameKind). A name longer than a name may be is
// not taken: nothing can stand there.
bool nameTaken(const QString &path);
bool nameTaken(const QByteArray &nativePath);

// The regular files directly inside folder (no subfolders, no hidden or special entries, any
// extension), as the system's bytes of their absolute paths, in the order of their names as
// text with case ignored. *listed (when given) is false when the folder could not be listed:
// missing, not a folder, or one the program may not read or search; the list is then empty.
QList<QByteArray> regularFilesIn(const QString &folder, bool *listed = nullptr);

// Whether the program may not read the folder at nativePath: it may not be listed or
// searched. Other entries, and names that are not there, are not refused. Checked by opening,
// not by access(), which lets root pass where the open is refused. (Of a file, its reader
// says so: vl::OpenFailure::Denied.)
bool folderReadRefused(const QByteArray &nativePath);

// The texts of a file and of a folder that could not be read: whether the program may not
// read it, or it failed otherwise.
QString fileReadRefusedText();
QString folderUnlistedText(const QString &folder);

// A file name as a row shows it: a name that is text in the locale's encoding and holds no
// backslash shows as that text; any other shows each byte that does not decode as \xHH (two
// capital hex digits) and each backslash as \\, so that the rows of different files differ,
// also of names that differ only in bytes that do not decode, or that hold an escape's text.
QString shownFileName(const QByteArray &nativeName);

// Whether the file at path is a valid logger data file. Reads only regular files, decided on
// what was opened (readDataFile); anything else counts as no data file. *failure as
// readDataFile says.
bool isDataFile(const QString &path, vl::OpenFailure *failure = nullptr);
bool isDataFile(const QByteArray &nativePath, vl::OpenFailure *failure = nullptr);

// Whether Qt's file calls given QFile::decodeName(nativePath) reach the file of exactly these
// bytes.
bool namedByText(const QByteArray &nativePath);
