#include "foundation/widgets/settingswarning.h"

#include "foundation/widgets/messages.h"

#include <QObject>

void showSettingsNotWritten(const QString &path, bool tooLarge)
{
    if (tooLarge) {
        showMessage(QObject::tr("Не удалось записать файл настроек %1: он превысил бы допустимый "
                                "размер. Изменение не сохранено.")
                        .arg(path),
                    MessageKind::Warning);
        return;
    }
    showMessage(QObject::tr("Не удалось записать файл настроек %1. Изменение действует до "
                            "закрытия программы.")
                    .arg(path),
                MessageKind::Warning);
}
