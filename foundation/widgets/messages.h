#pragma once

#include <QString>
#include <QStringList>

// The kinds of message box: an information box titled "Информация" (kind 0 shows the same),
// a warning titled "Предупреждение", an error titled "Ошибка"; any other kind is a plain
// message titled "Сообщение".
enum class MessageKind { Information = 1, Warning = 2, Error = 3 };

// A modal message box with one OK button, its icon and title by kind.
void showMessage(const QString &text, int kind);
inline void showMessage(const QString &text, MessageKind kind)
{
    showMessage(text, static_cast<int>(kind));
}

// A yes/no question titled "Действие"; true only when "Да" was pressed. Escape and the
// title-bar close do not answer it.
bool askYes(const QString &text);

// A question with several buttons, left to right, that must be answered with one of them
// (no escape button); answers the index of the pressed button.
int askChoice(const QString &title, const QString &text, const QStringList &buttons,
              int defaultButton = 0);
