#pragma once
// The values behind the range editor pages: what a save stores, the limit of
// the IntSlider page, and how a From/To field and its slider translate.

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

// The highest value the IntSlider page offers for `record`: its CONTROL_MAX,
// or, for a control whose filter gives no maximum, the 1000 its range was
// given on loading.
double intSliderLimit(const ControlRecord& record);

// A slider value as its field shows it: whole numbers without a decimal
// point, others to single precision (what a save keeps), "0.2" not
// "0.200000003".
QString fieldText(double value);

// What the slider takes from the text typed into its field: the number,
// clamped to [minimum, maximum] and truncated to a whole number on an
// integral slider; none while the text is not a number ("", "-", "abc").
std::optional<double> typedSliderValue(QStringView text, double minimum, double maximum, bool integral);
