/*
 * Turns setup values into the text that files and alerts show, and fits a setup's frame count to
 * its grid. The suffix-style limits also cap that grid: the product is compared with them before
 * the setup is touched, so a refused grid changes nothing.
 */
#include "core/batch/batch_setup.h"

#include "core/batch/frame_task.h"
#include "core/filter/record_labels.h"

#include <QStringList>

QString checkText(CheckState state)
{
    switch (state) {
    case CheckOn: return QStringLiteral("true");
    case CheckOff: return QStringLiteral("false");
    // CheckMixed lands here, as would any value other than 0 or 1.
    default: return QStringLiteral("unknown");
    }
}

std::optional<int32_t> frameLimitForSuffixStyle(int suffixStyle)
{
    switch (suffixStyle) {
    case 0: return 999;
    case 1: return 9999;
    // Lettered frames run from a to y.
    case 2: return 25;
    // Six digits; the images go into a folder per thousand frames.
    case 3: return 999999;
    }
    // batchImageNames reads the empty result as frames sharing one name, and lists it once.
    return std::nullopt;
}

QString randomStateText(RandomState state)
{
    if (state.draws == 0)
        return QString::number(state.seed);
    return QStringLiteral("%1 after %2 draws").arg(state.seed).arg(state.draws);
}

std::optional<Problem> applyGridFrameCount(BatchSetup& setup)
{
    const std::optional<int64_t> product = gridFrameCount(setup.records);
    // No product is no error: the frame count stays as set.
    if (!product)
        return std::nullopt;
    // Styles without a limit fall back to INT32_MAX, so the cast to int32_t below cannot overflow.
    const int64_t limit = frameLimitForSuffixStyle(setup.suffixStyle).value_or(INT32_MAX);
    // Equality passes: with style 2, 5 × 5 = 25 fits and 2 × 13 = 26 is refused.
    if (*product > limit) {
        QStringList factors;
        for (const ControlRecord& record : setup.records) {
            if (record.isActive() && record.popState == Grid && gridValueCount(record) > 0)
                factors << QStringLiteral("%1 (%2)").arg(recordName(record)).arg(gridValueCount(record));
        }
        const QString count = *product >= kGridFrameCountCap ? QStringLiteral("more than %1").arg(kGridFrameCountCap)
                                                             : QString::number(*product);
        // The first frame's suffix stands as the sample of its style in the alert.
        const QString suffix = fileSuffixForIndex(setup.suffixStyle, 0);
        const QString names = suffix.isEmpty() ? QStringLiteral("a batch can have")
                                               : QStringLiteral("the suffix \"%1\" can name").arg(suffix);
        return errorAlert(QStringLiteral("The grid of %1 makes %2 frames, more than the %3 %4.")
                              .arg(factors.join(QStringLiteral(" × ")), count)
                              .arg(limit)
                              .arg(names));
    }
    setup.frameCount = int32_t(*product);
    return std::nullopt;
}
