#include "tests/support/windowgrab.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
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
    // The layouts a change of page or content asked for are done before the picture, as the
    // event loop does them before the user sees the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString name = window->objectName() + QLatin1Char('-') + state + QStringLiteral(".png");
    const QString path = QDir(dir).filePath(name);
    if (!window->grab().save(path, "PNG")) {
        qWarning().noquote() << "Grab: cannot write" << path;
        return false;
    }
    return true;
}
