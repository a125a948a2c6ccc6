#pragma once

#include <QString>

// Shows folder in the desktop's file manager. Where the desktop refuses (no file manager, no
// launcher), an error box says so; answers whether the desktop took the folder.
bool openFolder(const QString &folder);
