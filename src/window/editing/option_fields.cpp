#include "window/batch_controller.h"

#include "core/batch/batch_setup.h"
#include "core/batch/frame_task.h"
#include "core/batch/option_limits.h"
#include "core/platform/int_value.h"
#include "window/platform/desktop.h"
#include "window/platform/field_hint.h"
#include "window/platform/number_formatter.h"

#include <algorithm>

void BatchController::suffixStyleChanged()
{
    if (const auto limit = frameLimitForSuffixStyle(ui.mFileNameSuffixPopup->currentIndex()))
        mFrameMaxValue = *limit;
    ui.mFrameMaxField->setText(mFrameMaxFormat.arg(mFrameMaxValue));
    mFramesFormatter->setMaximum(mFrameMaxValue);
    const int32_t frames = intValue(ui.mFrameCountField->text());
    // The line under the names says so when this style cut the count; a
    // style that cuts nothing has nothing to say.
    mFramesCutFrom.reset();
    if (frames > mFrameMaxValue) {
        mFramesCutFrom = frames;
        ui.mFrameCountField->setText(QString::number(mFrameMaxValue));
    }
    showImageNames();
}

void BatchController::controlTextDidBeginEditing(QLineEdit* field)
{
    mOldEditString = field->text();
}

void BatchController::controlTextDidChange(QLineEdit* field)
{
    const QString text = field->text();
    bool accepted = true;
    QString limit;
    if (field == ui.mFileNamePrefixField) {
        accepted = prefixAccepted(text);
        limit = QStringLiteral("Prefix: at most %1 characters, and no \"/\"").arg(kMaxPrefixLength);
    } else if (field == ui.mFrameCountField) {
        accepted = frameCountAccepted(text, mFrameMaxValue);
        limit = QStringLiteral("Frames: digits only, at most %1").arg(mFrameMaxValue);
    } else if (field == ui.mWidthField || field == ui.mHeightField) {
        accepted = imageSizeAccepted(text);
        limit = QStringLiteral("%1: from 1 to %2 pixels")
                    .arg(field == ui.mWidthField ? QStringLiteral("Width") : QStringLiteral("Height"))
                    .arg(kMaxImageSize);
    } else if (field == ui.mSeedField) {
        accepted = seedAccepted(text);
        limit = QStringLiteral("Seed: digits only, at most 4294967295");
    } else {
        return;
    }

    if (accepted) {
        mOldEditString = text;
        // The count is the user's own now, not one the numbering cut.
        if (field == ui.mFrameCountField && mFramesCutFrom) {
            mFramesCutFrom.reset();
            showImageNames();
        }
        return;
    }
    // The cursor goes back to where it stood before the rejected change:
    // behind the text that change put in or took out.
    const int cursor = std::clamp(field->cursorPosition() - int(text.size() - mOldEditString.size()), 0,
                                  int(mOldEditString.size()));
    field->setText(mOldEditString);
    field->setCursorPosition(cursor);
    desktop().beep();
    // Most desktops play no bell: the limit the key ran into shows too.
    mFieldHint->showBelow(field, limit);
}

void BatchController::showImageNames()
{
    const int32_t frames = intValue(ui.mFrameCountField->text());
    if (frames < 1) {
        ui.mImageNamesField->setText(QStringLiteral("No images: a batch needs at least one frame"));
        return;
    }
    BatchSetup names;
    names.prefix = ui.mFileNamePrefixField->text();
    names.suffixStyle = ui.mFileNameSuffixPopup->currentIndex();
    names.format.formatIndex = ui.mFileTypePopup->currentIndex();
    QString text = imageNameForIndex(names, 0);
    if (frames > 1)
        text += QStringLiteral(" … ") + imageNameForIndex(names, frames - 1);
    if (mFramesCutFrom) {
        text += QStringLiteral("\n%1 names at most %2 images: Frames went from %3 to %2")
                    .arg(ui.mFileNameSuffixPopup->currentText())
                    .arg(mFrameMaxValue)
                    .arg(*mFramesCutFrom);
    }
    ui.mImageNamesField->setText(text);
}
