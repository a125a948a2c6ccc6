#pragma once

// What the tests on a real X display look at where the busy box is: a red window behind it
// over the whole screen, and how many pixels of a grab are that red (the box not drawn) or
// dark (its text).

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QScreen>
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

} // namespace busyboxscreen
