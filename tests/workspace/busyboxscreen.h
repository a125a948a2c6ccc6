#pragma once

// What the tests on a real X display look at where the busy box is: a red window behind it
// over the whole screen, and how many pixels of a grab are that red (the box not drawn) or
// dark (its text), and whether the box's text is on screen.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace busyboxscreen {

const QColor kBehind(255, 0, 0);

// Makes behind the red window over the whole screen; the caller shows it.
inline void makeBehind(QWidget &behind)
{
    behind.setWindowTitle(QStringLiteral("Behind"));
    QPalette palette = behind.palette();
    palette.setColor(QPalette::Window, kBehind);
    behind.setPalette(palette);
    behind.setAutoFillBackground(true);
    behind.setGeometry(QApplication::primaryScreen()->geometry());
}

// Pixels of image in rect: how many are the colour behind the box, how many are dark (text).
inline void countPixels(const QImage &image, const QRect &rect, int *behind, int *dark)
{
    *behind = *dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            *behind += c == kBehind;
            *dark += qGray(c.rgb()) < 96;
        }
    }
}

// Grabs the box from the screen into *screen, as the work that follows showMessage() would
// find it, and says what is wrong with it: empty when label's text is drawn there.
inline QString textNotShown(const QWidget &box, const QWidget &label, QImage *screen)
{
    *screen = QApplication::primaryScreen()->grabWindow(box.winId()).toImage();
    if (screen->isNull())
        return QStringLiteral("the box is not on screen");
    const QRect text(label.mapTo(&box, QPoint()), label.size());
    if (!screen->rect().contains(text))
        return QStringLiteral("the text lies outside the grab");
    int red = 0, dark = 0;
    countPixels(*screen, text, &red, &dark);
    if (red != 0)
        return QStringLiteral("%1 pixels of the window behind where the text is").arg(red);
    if (dark <= 50)
        return QStringLiteral("%1 dark pixels").arg(dark);
    return QString();
}

} // namespace busyboxscreen
