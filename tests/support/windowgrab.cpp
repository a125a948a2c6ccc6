#include "tests/support/windowgrab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <QtDebug>

bool saveWindowGrab(QWidget *window, const QString &state)
{
    const QString dir = qEnvironmentVariable("VL_GRAB_DIR");
    if (dir.isEmpty() || !window)
        return true;
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "Grab: cannot create" << dir;
        return false;
    }
    const QString name = window->objectName() + QLatin1Char('-') + state + QStringLiteral(".png");
    const QString path = QDir(dir).filePath(name);
    if (!window->grab().save(path, "PNG")) {
        qWarning().noquote() << "Grab: cannot write" << path;
        return false;
    }
    return true;
}
