#pragma once
// The values behind the range editor pages: what a save stores, the limit of
// the IntSlider page, and how a From/To field and its slider translate.

#include "core/batch/variation_engine.h"
#include "core/filter/control_record.h"

#include <QString>
#include <QStringView>
#include <optional>

struct SavedRange {
    Number lower;
    Number upper;
};

// The Slider and Angle pages store single-precision values (as doubles);
// none when From is not below To once both are rounded.
std::optional<SavedRange> singlePrecisionRange(double from, double to);
// The IntSlider and Variations pages store whole numbers; none when To is
// not above From.
std::optional<SavedRange> wholeNumberRange(int32_t from, int32_t to);

// A slider value as its field shows it, the way the table's label shows
// the saved value (shortestNumberText): "0.2" for the 0.2f a save keeps.
QString fieldText(double value);

// What the slider takes from the text typed into its field: the number,
// with a point or the decimal separator of the user's language, clamped to
// [minimum, maximum] and truncated to a whole number on an integral slider;
// none while the text is not a finite number ("", "-", "abc", "inf").
std::optional<double> typedSliderValue(QStringView text, double minimum, double maximum, bool integral);

// What a Sweep, Toggle or List row gives the next batch of `frameCount` frames,
// worked out by the variation engine on a copy of `record` under the
// window's sweep rule, so it is the very rule the batch follows: "next
// batch: 1, 2, 3, … 10", the first three values and the last ("on" and
// "off" for a check box).
struct SweepPreview {
    QString text;
    bool sameEveryFrame = false;  // a sweep of more than one frame, all of one value
};
// None for a record the engine does not sweep or step through a list, or
// no frames.
std::optional<SweepPreview> sweepPreview(ControlRecord record, int32_t frameCount, SweepRule sweepRule);
