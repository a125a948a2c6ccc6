#include "foundation/widgets/settingswarning.h"

#include "foundation/widgets/messages.h"

#include <QObject>

void showSettingsNotWritten(const QString &path)
{
    showMessage(QObject::tr("Не удалось записать файл настроек %1. Изменение действует до "
                            "закрытия программы.")
                    .arg(path),
                MessageKind::Warning);
}
