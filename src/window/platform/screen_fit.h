#pragma once
// A window's first size and place: the size it would like where its screen
// has room for that and a window manager's frame, else what the screen's
// free area leaves (never less than the window's layout allows), in the
// middle of that area. On a laptop, or at 125 %, the bottom row of a window
// made for a large screen stays in view.

#include <QSize>

class QWidget;

void fitOnScreen(QWidget& window, QSize preferred);
