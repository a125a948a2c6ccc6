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

// Writes data into file's scratch file and checks what landed on disk: a data file must
// read back to the snapshot's ROM and memory image, a report or a table must not be empty.
// The file is then ready to be published under its final name.
bool writeCheckedScratch(TabletDevice_Data &data, SaveFormat format, NewFile &file);
