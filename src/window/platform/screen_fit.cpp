#include "window/platform/screen_fit.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

void fitOnScreen(QWidget& window, QSize preferred)
{
    // A window not shown yet is on its parent's screen.
    const QWidget* parent = window.parentWidget();
    const QScreen* screen = parent ? parent->screen() : window.screen();
    if (!screen) {
        window.resize(preferred);
        return;
    }
    const QRect room = screen->availableGeometry();
    // Room for a title bar and borders, which the window's size leaves out.
    const QSize frame(8, 48);
    const QSize size = preferred.boundedTo(room.size() - frame).expandedTo(window.minimumSizeHint());
    window.resize(size);
    window.move(room.topLeft()
                + QPoint(std::max(0, (room.width() - size.width()) / 2),
                         std::max(0, (room.height() - size.height() - frame.height()) / 2)));
}
