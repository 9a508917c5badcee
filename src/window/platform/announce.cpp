#include "window/platform/announce.h"

#include <QAccessible>
#include <QWidget>

void announce(QWidget* line)
{
    // Qt 6.4 has no announcement event (6.8 brings one); an alert on the
    // line, whose name is its text, is the nearest it offers.
    QAccessibleEvent event(line, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}
