/*
 * Passes a folder to the desktop and reports a refusal.
 */
#include "foundation/widgets/openfolder.h"

#include "foundation/widgets/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QUrl>

bool openFolder(const QString &folder)
{
    // fromLocalFile keeps characters such as # in the path from being read as URL syntax.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return true;
    showMessage(QObject::tr("Ошибка: Не удалось открыть папку `%1`!").arg(QDir::toNativeSeparators(folder)),
                MessageKind::Error);
    return false;
}
