#pragma once

#include <QString>
#include <QVector>

class NewFile;
class TabletDevice_Data;

// Saving a snapshot in one of the three document formats: which writer a chosen name asks
// for, and the writing itself. The questions around it (replace a taken name, skip, abort)
// belong to the caller.
enum class SaveFormat { DataFile, Pdf, Csv };

// The file ending of a format without its dot: "vld", "pdf", "csv".
QString saveFormatSuffix(SaveFormat format);

// The writer for a chosen name among the offered formats: by the name's ending, case
// ignored. A name without one of their endings gets the ending of the last offered format
// whose pattern the chosen filter holds (the first offered format when none), so that the
// file is what its name says; suffixAdded then tells that the name grew.
SaveFormat chooseSaveFormat(QString &name, const QString &selectedFilter, const QVector<SaveFormat> &offered,
                            bool &suffixAdded);

// Writes data in format under exactly path through the format's own writer: an empty text
// on success, else the error text. An earlier file of that name survives any failure.
QString writeSaveFormat(TabletDevice_Data &data, SaveFormat format, const QString &path);

// Saves data in format under path, a name the user chose to save as: written whole into a
// scratch file of path's folder, then given the name when nothing stands there, or put in the
// place of a regular file the program may write (a link to one stays a link, and the file it
// names is replaced, or written in place: NewFile::replace). Anything else at the name is
// left as it is. An empty text on success; else the text of the error box: the writer's own
// text (for a name that is refused or cannot be given, its text for a file it cannot create)
// and why, in the user's words, on a line of its own (vl::saveFailure chooses the reason),
// and on one more line that the file may be incomplete when a write in place failed.
QString saveUnderChosenName(TabletDevice_Data &data, SaveFormat format, const QString &path);

// Writes data into file's scratch file and checks what landed on disk: a data file must
// read back to the snapshot's ROM and memory image, a report or a table must not be empty.
// The file is then ready to be published under its final name.
bool writeCheckedScratch(TabletDevice_Data &data, SaveFormat format, NewFile &file);
