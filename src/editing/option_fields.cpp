/*
 * Holds the option fields to their limits while they are edited. mOldEditString carries the last
 * accepted text from one change to the next, so controlTextDidBeginEditing() has to run before a
 * field's first change. FileSuffixSet() sets the limit that later frame counts are checked
 * against.
 */
#include "app/batch_controller.h"

#include "editing/option_limits.h"
#include "platform/desktop.h"
#include "platform/int_value.h"
#include "platform/number_formatter.h"

#include <algorithm>

void BatchController::FileSuffixSet()
{
    if (const auto limit = frameLimitForSuffixStyle(mFileNameSuffixPopup->currentIndex()))
        mFrameMaxValue = *limit;
    mFrameMaxField->setText(mFrameMaxFormat.arg(mFrameMaxValue));
    mFramesFormatter->setMaximum(mFrameMaxValue);
    // A lower limit pulls an existing count down: 500 becomes 25 when index 2 is chosen.
    if (intValue(mFrameCountField->text()) > mFrameMaxValue)
        mFrameCountField->setText(QString::number(mFrameMaxValue));
}

void BatchController::controlTextDidBeginEditing(QLineEdit* field)
{
    mOldEditString = field->text();
}

void BatchController::controlTextDidChange(QLineEdit* field)
{
    const QString text = field->text();
    bool accepted = true;
    if (field == mFileNamePrefixField)
        accepted = prefixAccepted(text);
    else if (field == mFrameCountField)
        accepted = frameCountAccepted(text, mFrameMaxValue);
    else if (field == mWidthField || field == mHeightField)
        accepted = imageSizeAccepted(text);
    else
        return;

    if (accepted) {
        mOldEditString = text;
        return;
    }
    // The cursor goes back to where it stood before the rejected change:
    // behind the text that change put in or took out.
    const int cursor = std::clamp(field->cursorPosition() - int(text.size() - mOldEditString.size()), 0,
                                  int(mOldEditString.size()));
    // setText() moves the cursor to the end, so the position is set after it. A 9 typed behind
    // 6553 gives 5 - (5 - 4) = 4.
    field->setText(mOldEditString);
    field->setCursorPosition(cursor);
    desktop().beep();
}
