#pragma once

#include <QDataStream>
#include <QString>

// What the batch conversion of data files produces, and its folders.
class ProcessingFileSettings
{
public:
    bool pdf = true;
    bool csv = false;
    QString lastSourceDir;
    QString outPath;

    bool operator==(const ProcessingFileSettings &other) const;
    bool operator!=(const ProcessingFileSettings &other) const { return !(*this == other); }
};

// The flags travel as 4-byte ints.
QDataStream &operator<<(QDataStream &out, const ProcessingFileSettings &s);
QDataStream &operator>>(QDataStream &in, ProcessingFileSettings &s);
