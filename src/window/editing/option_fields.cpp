#include "window/batch_controller.h"

#include "core/batch/batch_setup.h"
#include "core/batch/option_limits.h"
#include "window/platform/desktop.h"
#include "core/platform/int_value.h"
#include "window/platform/number_formatter.h"

#include <algorithm>

void BatchController::suffixStyleChanged()
{
    if (const auto limit = frameLimitForSuffixStyle(ui.mFileNameSuffixPopup->currentIndex()))
        mFrameMaxValue = *limit;
    ui.mFrameMaxField->setText(mFrameMaxFormat.arg(mFrameMaxValue));
    mFramesFormatter->setMaximum(mFrameMaxValue);
    if (intValue(ui.mFrameCountField->text()) > mFrameMaxValue)
        ui.mFrameCountField->setText(QString::number(mFrameMaxValue));
}

void BatchController::controlTextDidBeginEditing(QLineEdit* field)
{
    mOldEditString = field->text();
}

void BatchController::controlTextDidChange(QLineEdit* field)
{
    const QString text = field->text();
    bool accepted = true;
    if (field == ui.mFileNamePrefixField)
        accepted = prefixAccepted(text);
    else if (field == ui.mFrameCountField)
        accepted = frameCountAccepted(text, mFrameMaxValue);
    else if (field == ui.mWidthField || field == ui.mHeightField)
        accepted = imageSizeAccepted(text);
    else if (field == ui.mSeedField)
        accepted = seedAccepted(text);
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
    field->setText(mOldEditString);
    field->setCursorPosition(cursor);
    desktop().beep();
}
