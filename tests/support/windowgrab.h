#pragma once

#include <QString>

class QWidget;

// For a person to look at, never a check: saves QWidget::grab() of window as
// "<object name>-<state>.png" into the folder named by the environment variable
// VL_GRAB_DIR (created when missing). Does nothing when the variable is unset or empty.
// Returns false only when a grab was asked for and could not be written.
bool saveWindowGrab(QWidget *window, const QString &state);
