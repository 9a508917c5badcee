#pragma once
// The per-frame value of one control record: a fresh draw inside the range
// (Random), the next equal step through it (Sweep, Toggle for a checkbox),
// which starts over at the lower end once it passes the upper, the next of
// the values the user typed (List), or a draw inside the frame's own part
// of the range (Spread), so that a batch covers the range evenly, or its
// place in every combination of the batch's Grid rows (Grid).

#include "core/filter/control_record.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// Slider and Angle give a double, IntSlider and Variation an integer,
// Checkbox a truth value.
using FrameValue = std::variant<double, int32_t, bool>;

// Yields 0 to 2147483647, like random(). Tests hand in their own draws.
using RandomGenerator = std::function<long()>;

// How a Slider or Angle sweep meets the upper end of its range. The range
// is kept in single precision and the steps are added in double, so the
// step that should land on To can pass it by a hair (0 to 0.8 over 10
// frames ends 1e-16 above 0.8f). Setups keep the rule they were made
// under, so an earlier batch renders again as it did.
enum class SweepRule : int32_t {
    // Any value above To starts over at From: the last frame of such a
    // sweep gets From instead of To. Setups saved before there was a rule.
    Strict = 1,
    // A value above To by less than a thousandth of the step is To, stored
    // as To exactly, so the next step starts over at From.
    LandsOnTo = 2,
};

// What a step takes beyond the record.
struct StepInputs {
    // The List's values, read from its text once for the whole batch;
    // null: read from the record at each step.
    const std::vector<double>* list = nullptr;
    // The frame's place in the record's mode: a Spread record's part of the
    // range (0 to frameCount − 1), a Grid record's place among its values.
    std::optional<int32_t> stratum;
    // The batch's sweep rule (BatchSetup::sweepRule).
    SweepRule sweepRule = SweepRule::LandsOnTo;
};

// One engine step for `record` in a batch of `frameCount` frames.
// - Random consumes exactly one draw.
// - Sweep and Toggle consume none and store the new running value under
//   STARTVALUE, keeping the kind (integer or double) its type uses. The
//   sweep rule decides a Slider's or Angle's step a hair past To; integer
//   sweeps add up exactly, and pass To only by their rounded step, under
//   either rule.
// - List consumes none, gives the value at the running position (integers
//   rounded half away from zero, a check box on for 1) and moves the
//   position on by one, back to the first value after the last.
// - Spread (Slider, Angle, IntSlider) consumes one draw u in [0, 1) and
//   gives MIN + (stratum + u) × (MAX − MIN) / frameCount, an IntSlider's
//   rounded as Random rounds it; without a stratum it gives nothing.
// - Grid consumes none, stores nothing and gives the value at its grid
//   place (gridValue); without a place it gives nothing.
// A mode other than these, a List without values, or a type a mode has no
// rule for draws nothing, stores nothing and yields no value.
std::optional<FrameValue> variationStep(ControlRecord& record, int32_t frameCount,
                                        const RandomGenerator& generator = ::random, const StepInputs& inputs = {});

// Whether variationStep gives `record` a value at all, whatever the
// frame: the run file then carries the record's value, and otherwise the
// control as the preset stores it.
bool modeGivesValues(const ControlRecord& record);

// How many values a Grid record takes: a check box 2 (off, on), a Slider,
// Angle or IntSlider its gridSteps (at least 1); 0 for a type Grid has no
// rule for.
int32_t gridValueCount(const ControlRecord& record);
// Place `place` (0 to gridValueCount − 1) of a Grid record: equal steps
// from From to To, both ends exactly, an IntSlider's rounded half away from
// zero; a check box off at 0 and on at 1. None for a place beyond them.
std::optional<FrameValue> gridValue(const ControlRecord& record, int32_t place);
// The frames a batch needs for every combination of its active Grid rows:
// the product of their value counts, capped at kGridFrameCountCap so it
// cannot overflow; none when no active row is in Grid mode.
inline constexpr int64_t kGridFrameCountCap = int64_t(1) << 40;
std::optional<int64_t> gridFrameCount(const std::vector<ControlRecord>& records);

// Where a Grid record stands in each frame of its batch: each of its
// `count` values lasts `lasts` frames, the first Grid row in list order
// changing slowest, the last with every frame.
struct GridSpan {
    int64_t lasts = 1;
    int32_t count = 0;  // 0: the record takes no part in the grid
    int32_t placeOf(int64_t frame) const { return int32_t((frame / lasts) % count); }
};
// By record index, for the active Grid records; {1, 0} for the others.
std::vector<GridSpan> gridSpans(const std::vector<ControlRecord>& records);

// What a batch works out before its first frame: each List record's values,
// read once, where each Grid record stands in the combination of each
// frame (the first Grid row in list order changes slowest, the last with
// every frame), and for each active Spread record, in list order, the order in
// which its frameCount parts of the range go to the frames, shuffled with
// draws from the batch's generator. A batch without Spread records draws
// nothing here, so its frames take the very draws they always took.
class BatchVariation {
public:
    BatchVariation(const std::vector<ControlRecord>& records, int32_t frameCount, const RandomGenerator& generator);

    // What the step of records[index] takes in frame `frame` (0-based).
    StepInputs inputs(size_t index, int32_t frame) const;

private:
    std::vector<std::vector<double>> mLists;    // by record index; empty but for List records
    std::vector<std::vector<int32_t>> mStrata;  // by record index; empty but for Spread records
    std::vector<GridSpan> mGrid;                // by record index
};

// The value as the run file carries it: "%0.3f", "%d", "true" or "false".
QString frameValueText(const FrameValue& value);
