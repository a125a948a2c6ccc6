/*
 * Wraps QDir for path arithmetic and filters file names through a fixed set of permitted
 * characters.
 */
#include "foundation/filepaths.h"

#include <QDir>

QString parentDirPath(const QString &path)
{
    QDir dir(path);
    // A failed cdUp leaves dir as it was, which is how the path itself becomes the result.
    dir.cdUp();
    return dir.absolutePath();
}

QString relativeFilePath(const QString &dir, const QString &file)
{
    return QDir(dir).relativeFilePath(file);
}

QString sanitizeFileName(const QString &name)
{
    static const QString allowed = QString::fromUtf8(
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя-._ ()!");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out.append(allowed.contains(c) ? c : QLatin1Char('_'));
    return out;
}
