#pragma once

#include <QString>

// The warning that a changed setting could not be written to the settings file at path and
// holds only until the program closes. Every settings action that fails to write shows it.
// tooLarge: the file would have grown past what the program reads back, so the change was
// not kept at all (the settings stay as stored). folderNotSynced: the file was written, but
// its folder could not be synced to the disk, so a power failure may still undo the change.
void showSettingsNotWritten(const QString &path, bool tooLarge = false, bool folderNotSynced = false);
