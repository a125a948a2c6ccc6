#pragma once

#include <QString>

// The warning that a changed setting could not be written to the settings file at path and
// holds only until the program closes. Every settings action that fails to write shows it.
// tooLarge: the file would have grown past what the program reads back, so the change was
// not kept at all (the settings stay as stored).
void showSettingsNotWritten(const QString &path, bool tooLarge = false);
