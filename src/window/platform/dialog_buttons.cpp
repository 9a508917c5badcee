/*
 * Puts accessible descriptions on both buttons; the box must already hold OK and Cancel, as
 * button() returns null otherwise.
 */
#include "window/platform/dialog_buttons.h"

#include <QDialogButtonBox>
#include <QPushButton>

void describeDialogButtons(QDialogButtonBox& buttons, const QString& ok)
{
    buttons.button(QDialogButtonBox::Ok)->setAccessibleDescription(ok);
    buttons.button(QDialogButtonBox::Cancel)->setAccessibleDescription(QStringLiteral("Closes without a change"));
}
