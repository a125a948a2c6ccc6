#pragma once

class QWidget;

// Moves the top-level window, before it is shown, so that its frame is centred on the
// window that holds over and lies whole in the available area of that window's screen (its
// top-left corner in it where it is larger). Else the window manager puts it where it likes,
// also partly below the screen. The frame is taken as wide as that of over's window: one not
// shown yet has none of its own, and one shown before has none once the window manager took
// it off; so the window is placed by where its inside goes, each time it opens alike.
void placeOver(QWidget *window, const QWidget *over);
