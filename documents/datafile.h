#pragma once

#include "foundation/core/regularfile.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

class TabletDevice_Data;

// The logger data file (".vld"): the logger's memory image as its driver read it, then a
// 16-byte trailer (the 8 ROM bytes, family code first; CRC-16/MODBUS over image and ROM, low
// byte first; 6 zero bytes), all of it one AES-256-CBC chain under dataFileKey with a zero
// initial vector and no padding. The file is 16 bytes longer than the image.
//
// The key is a constant of the format, the same in every copy of the program, so that each
// reads every other's files: it is no secret, and the check detects damage, not forgery.
namespace datafile {

extern const unsigned char key[32];

// The longest image any driver produces, and the longest file.
constexpr int maxImageSize = 129536;
constexpr int maxFileSize = maxImageSize + 16;

// The enciphered file of an image and a ROM code (image length a multiple of 16).
QByteArray encode(const QVector<uchar> &image, const QVector<short> &rom);
// 1 and the outputs filled when bytes are a valid data file, else 0 (outputs untouched).
int decode(const QByteArray &bytes, QVector<short> *rom, QVector<uchar> *image);

} // namespace datafile

// -1: the file cannot be opened, or is not a regular file (a folder, FIFO, device, or a link
// to one: checked on what was opened, and a FIFO's open never waits for a writer); 0: not a
// valid data file; 1: valid, and *rom (8 entries, 0..255) and *image are filled where the
// pointer is not null. On -1 and 0 the outputs keep what they held. *failure (when given)
// tells the reasons of -1 apart: Denied when the program may not read the file,
// NotRegularFile, Other (missing, or any other reason); it is None on 0 and 1. Decides on
// the bytes actually read, at most one more than the longest file, whatever size the file
// reports.
int readDataFile(const QString &path, QVector<short> *rom, QVector<uchar> *image,
                 vl::OpenFailure *failure = nullptr);
// The same for the file at the system's own bytes of its path, which reach a name that does
// not survive the turn into text and back (see QFile::decodeName).
int readDataFile(const QByteArray &nativePath, QVector<short> *rom, QVector<uchar> *image,
                 vl::OpenFailure *failure = nullptr);

// A new snapshot of the file's logger, owned by the caller; null when the file cannot be
// opened, is not valid, or no driver accepts it. *failure as readDataFile says.
TabletDevice_Data *openDataFile(const QString &path, vl::OpenFailure *failure = nullptr);
TabletDevice_Data *openDataFile(const QByteArray &nativePath, vl::OpenFailure *failure = nullptr);
