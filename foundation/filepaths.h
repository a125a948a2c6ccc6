#pragma once

#include <QString>

// The absolute path one folder above path (a file path yields its folder); path itself,
// made absolute, when that folder does not exist.
QString parentDirPath(const QString &path);
// file relative to dir; absolute when no relative path exists.
QString relativeFilePath(const QString &dir, const QString &file);
// name with every character outside digits, Latin and Russian letters and "-._ ()!"
// replaced by "_", one UTF-16 unit at a time; the length is unchanged.
QString sanitizeFileName(const QString &name);
