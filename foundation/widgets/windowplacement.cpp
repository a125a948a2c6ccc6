#include "foundation/widgets/windowplacement.h"

#include <QLayout>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void placeOver(QWidget *window, const QWidget *over)
{
    const QWidget *anchor = over->window();
    // The size it shows at: a layout not activated yet may still grow the window.
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    const QRect outer = anchor->frameGeometry();
    const QRect inner = anchor->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    QRect wanted(QPoint(), window->size().grownBy(frame));
    wanted.moveCenter(outer.center());
    const QRect area = anchor->screen()->availableGeometry();
    const int x = std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width()));
    const int y = std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height()));
    // Placed by where its inside goes, not by move(): for a window that was shown before, Qt
    // turns the position of the frame into that of the inside by the frame the window had
    // when last heard of, which the window manager took off when it was hidden (then the
    // frame opened as much too high as the frame is high above the inside).
    window->setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), window->size()));
}
