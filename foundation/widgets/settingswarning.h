#pragma once

#include <QString>

// The warning that a changed setting could not be written to the settings file at path and
// holds only until the program closes. Every settings action that fails to write shows it.
void showSettingsNotWritten(const QString &path);
