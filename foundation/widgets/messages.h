#pragma once

#include <QString>
#include <QStringList>

// A modal message box with one OK button. Kind 0 and 1 information, 2 warning, 3 error,
// anything else a plain message.
void showMessage(const QString &text, int kind);

// A yes/no question titled "Действие"; true only when "Да" was pressed. Escape and the
// title-bar close do not answer it.
bool askYes(const QString &text);

// A question with several buttons, left to right, that must be answered with one of them
// (no escape button); answers the index of the pressed button.
int askChoice(const QString &title, const QString &text, const QStringList &buttons,
              int defaultButton = 0);
