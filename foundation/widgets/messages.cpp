/*
 * Words the program's standard boxes and sends them through DialogSeam. The seam is looked up at
 * each call, so one installed later answers the next box.
 */
#include "foundation/widgets/messages.h"

#include "foundation/widgets/dialogseam.h"

#include <QObject>

void showMessage(const QString &text, int kind)
{
    switch (kind) {
    // Kind 0 has no enumerator, so it can arrive only through the int overload.
    case 0:
    case int(MessageKind::Information):
        DialogSeam::instance().message(DialogSeam::Icon::Information, QObject::tr("Информация"), text);
        break;
    case int(MessageKind::Warning):
        DialogSeam::instance().message(DialogSeam::Icon::Warning, QObject::tr("Предупреждение"), text);
        break;
    case int(MessageKind::Error):
        DialogSeam::instance().message(DialogSeam::Icon::Critical, QObject::tr("Ошибка"), text);
        break;
    default:
        DialogSeam::instance().message(DialogSeam::Icon::Information, QObject::tr("Сообщение"), text);
        break;
    }
}

bool askYes(const QString &text)
{
    const QStringList buttons{QObject::tr("Да"), QObject::tr("Нет")};
    // "Да" is button 0 and also the default, so Enter accepts. Any other index, -1 included,
    // counts as no.
    return DialogSeam::instance().question(QObject::tr("Действие"), text, buttons, 0, -1) == 0;
}

int askChoice(const QString &title, const QString &text, const QStringList &buttons,
              int defaultButton)
{
    // The -1 means that no button stands for Escape.
    return DialogSeam::instance().question(title, text, buttons, defaultButton, -1);
}
