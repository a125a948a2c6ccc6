#pragma once

#include <QString>
#include <QStringList>

// What the file side's dialogs and folder runs share.

// The filter list of every dialog that picks a data file, the data-file filter first.
QString dataFileFilter();

// True for a regular file, or a link to one. Devices, FIFOs and sockets are not: opening one
// to read may wait for a writer that never comes, or never reach an end.
bool isRegularFile(const QString &path);

// Something already stands under the name: a file, a folder or a link, even a dangling one.
bool nameTaken(const QString &path);

// The regular files directly inside folder (no subfolders, no hidden or special entries, any
// extension), as absolute paths in name order with case ignored.
QStringList regularFilesIn(const QString &folder);

// Whether the file at path is a valid logger data file. Reads only regular files; anything
// else counts as no data file.
bool isDataFile(const QString &path);
