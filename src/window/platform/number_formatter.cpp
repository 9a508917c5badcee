/*
 * Finds a field's formatter among its direct children, so nothing else records the link.
 */
#include "window/platform/number_formatter.h"

NumberFormatter::NumberFormatter(QLineEdit* field)
    : QObject(field)
{
}

NumberFormatter* NumberFormatter::of(const QLineEdit* field)
{
    return field ? field->findChild<NumberFormatter*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
