/*
 * Picks one of three warnings about saving settings; each call shows exactly one box, and the
 * order of the tests decides which.
 */
#include "foundation/widgets/settingswarning.h"

#include "foundation/widgets/messages.h"

#include <QObject>

void showSettingsNotWritten(const QString &path, bool tooLarge, bool folderNotSynced)
{
    // Tested first, so it wins if both flags are set: here the file was written, and the texts
    // below would deny that.
    if (folderNotSynced) {
        showMessage(QObject::tr("Файл настроек %1 записан, но его папку не удалось записать на диск: сбой питания "
                                "может отменить изменение.")
                        .arg(path),
                    MessageKind::Warning);
        return;
    }
    if (tooLarge) {
        showMessage(QObject::tr("Не удалось записать файл настроек %1: он превысил бы допустимый "
                                "размер. Изменение не сохранено.")
                        .arg(path),
                    MessageKind::Warning);
        return;
    }
    // With neither flag set, the change is still in force but lasts only for this run.
    showMessage(QObject::tr("Не удалось записать файл настроек %1. Изменение действует до "
                            "закрытия программы.")
                    .arg(path),
                MessageKind::Warning);
}
