/*
 * Works out the value a control record takes for a frame of a batch, by the record's mode and
 * control type. BatchVariation prepares what a row needs once for the whole batch: its parsed
 * list, a shuffled order of range parts for Spread, or its place in the grid. Its inputs() picks
 * the share of one row and frame, and variationStep() turns that into a value, which
 * frameValueText() writes out. Sweep and List keep their progress in the record's startValue, so
 * each call moves them on by one and the order of calls matters; Random, Spread and Grid leave the
 * record as it is.
 */
#include "core/batch/variation_engine.h"

#include "core/filter/value_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace {

// A draw that can reach both ends: 2147483647 from the generator gives exactly 1, unlike
// drawBelowOne().
double draw(const RandomGenerator& generator)
{
    return double(generator()) / 2147483647.0;
}

int32_t clampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// lround without its undefined result for values beyond a long.
int64_t roundHalfAway(double value)
{
    if (std::isnan(value))
        return 0;
    // Halving the limit leaves integerSweep() room to add an int32 start to the result without
    // overflowing int64.
    if (value >= 9.2e18)
        return std::numeric_limits<int64_t>::max() / 2;
    if (value <= -9.2e18)
        return std::numeric_limits<int64_t>::min() / 2;
    return std::lround(value);
}

// The integer sweep shared by IntSlider and Variation: START, MIN and MAX
// read as integers, the step rounded half away from zero.
int32_t integerSweep(ControlRecord& record, double increment)
{
    const int64_t start = toInt(record.startValue);
    const int64_t minimum = toInt(record.minValue);
    const int64_t maximum = toInt(record.maxValue);
    // The step is added before the value is used, so the start value itself is not the first
    // result. From 0 to 10 over 4 frames the step 2.5 rounds to 3, and a start of 0 gives 3, 6, 9,
    // then 12, which is past 10 and becomes 0.
    int64_t next = start + roundHalfAway(increment);
    if (next > maximum)
        next = minimum;
    const int32_t value = clampToInt32(next);
    record.startValue = value;
    return value;
}

// A draw in [0, 1): the top draw stays below 1, so a Spread value stays
// inside its own part of the range.
double drawBelowOne(const RandomGenerator& generator)
{
    return double(generator()) / 2147483648.0;
}

// A position kept in STARTVALUE, in the kind its type keeps running values.
Number positionNumber(int32_t controlType, int64_t position)
{
    if (controlType == Slider || controlType == Angle)
        return double(position);
    return clampToInt32(position);
}

bool spreadType(int32_t controlType)
{
    return controlType == Slider || controlType == Angle || controlType == IntSlider;
}

bool knownType(int32_t controlType)
{
    return controlType == Variation || controlType == Slider || controlType == IntSlider || controlType == Angle
           || controlType == Checkbox;
}

// Gives the value at the running position and stores the next one, going back to the first after
// the last. An empty list gives no value and leaves the position alone.
std::optional<FrameValue> listStep(ControlRecord& record, const StepInputs& inputs)
{
    if (!knownType(record.controlType))
        return std::nullopt;
    std::vector<double> read;
    // The list BatchVariation has parsed saves reading the text again on each frame; without it
    // the text is read here.
    if (!inputs.list)
        read = readValueList(record.listText, record.controlType).values;
    const std::vector<double>& values = inputs.list ? *inputs.list : read;
    if (values.empty())
        return std::nullopt;
    // A position from elsewhere (a setup file, a list since shortened)
    // still lands on a value.
    const int64_t count = int64_t(values.size());
    // With three values, a stored 7 lands on index 1 and stores 2 for the next call. The remainder
    // of a negative position is negative in C++, so -1 stays -1 and needs the count added to
    // become 2.
    int64_t position = int64_t(toInt(record.startValue)) % count;
    if (position < 0)
        position += count;
    const double value = values[size_t(position)];
    record.startValue = positionNumber(record.controlType, (position + 1) % count);
    switch (record.controlType) {
    case Slider:
    case Angle: return value;
    case Checkbox: return value != 0.0;
    default: return clampToInt32(roundHalfAway(value));
    }
}

std::optional<FrameValue> spreadStep(const ControlRecord& record, int32_t frameCount, double increment,
                                     const RandomGenerator& generator, const StepInputs& inputs)
{
    // A frameCount of zero or less also ends here, since no stratum can be both at least 0 and
    // below it.
    if (!spreadType(record.controlType) || !inputs.stratum || *inputs.stratum < 0 || *inputs.stratum >= frameCount)
        return std::nullopt;
    // The stratum picks the part and the draw a point inside it. From 0 to 10 over 5 frames each
    // part is 2 wide, so stratum 3 gives a value from 6 up to 8.
    const double value = toDouble(record.minValue) + (double(*inputs.stratum) + drawBelowOne(generator)) * increment;
    if (record.controlType == IntSlider)
        return clampToInt32(roundHalfAway(value));
    return value;
}

}  // namespace

// How many places a row has in the grid; 0 means its type cannot take part, which the callers use
// to pass over it.
int32_t gridValueCount(const ControlRecord& record)
{
    if (record.controlType == Checkbox)
        return 2;
    if (spreadType(record.controlType))
        return std::max<int32_t>(record.gridSteps, 1);
    return 0;
}

std::optional<FrameValue> gridValue(const ControlRecord& record, int32_t place)
{
    const int32_t count = gridValueCount(record);
    if (place < 0 || place >= count)
        return std::nullopt;
    if (record.controlType == Checkbox)
        return place == 1;
    const double minimum = toDouble(record.minValue);
    // Five steps from 0 to 10 give 0, 2.5, 5, 7.5 and 10, and an IntSlider rounds these to 0, 3,
    // 5, 8 and 10. A single step gives From, as the last-place rule needs more than one and the
    // divisor is kept at 1.
    const double maximum = toDouble(record.maxValue);
    // The last place is To itself, not From plus steps that may miss it by a hair.
    const double value = place == count - 1 && count > 1
                             ? maximum
                             : minimum + (maximum - minimum) * double(place) / double(std::max(count - 1, 1));
    if (record.controlType == IntSlider)
        return clampToInt32(roundHalfAway(value));
    return value;
}

// The number of combinations of the active Grid rows, so rows of 3 and 4 places give 12. Empty
// when no row takes part, which keeps that case apart from a grid of one combination.
std::optional<int64_t> gridFrameCount(const std::vector<ControlRecord>& records)
{
    std::optional<int64_t> product;
    for (const ControlRecord& record : records) {
        if (!record.isActive() || record.popState != Grid)
            continue;
        const int64_t count = gridValueCount(record);
        if (count == 0)
            continue;
        // Capped after each row rather than at the end, so the product cannot keep growing from
        // row to row.
        product = std::min(product.value_or(1) * count, kGridFrameCountCap);
    }
    return product;
}

bool modeGivesValues(const ControlRecord& record)
{
    switch (record.popState) {
    case Random:
    case Sweep: return true;
    case List:
        return knownType(record.controlType) && !readValueList(record.listText, record.controlType).values.empty();
    case Spread: return spreadType(record.controlType);
    case Grid: return gridValueCount(record) > 0;
    default: return false;
    }
}

// The result runs parallel to the records, with rows outside the grid keeping a default span. For
// two rows of 2 and 3 places, the second lasts 1 frame per place and the first 3, so the last row
// changes fastest.
std::vector<GridSpan> gridSpans(const std::vector<ControlRecord>& records)
{
    std::vector<GridSpan> spans(records.size());
    // From the last Grid row back: each lasts as many frames as the
    // combinations of the rows after it.
    int64_t lasts = 1;
    for (size_t i = records.size(); i-- > 0;) {
        const ControlRecord& record = records[i];
        if (!record.isActive() || record.popState != Grid || gridValueCount(record) == 0)
            continue;
        spans[i] = {lasts, gridValueCount(record)};
        lasts = std::min(lasts * gridValueCount(record), kGridFrameCountCap);
    }
    return spans;
}

// The shuffles draw from the generator here, row by row, before any frame's value is drawn. With a
// seeded generator, changing the order of these draws changes the images that follow.
BatchVariation::BatchVariation(const std::vector<ControlRecord>& records, int32_t frameCount,
                               const RandomGenerator& generator)
    : mLists(records.size())
    , mStrata(records.size())
    , mGrid(gridSpans(records))
{
    for (size_t i = 0; i < records.size(); ++i) {
        const ControlRecord& record = records[i];
        if (!record.isActive())
            continue;
        if (record.popState == List) {
            mLists[i] = readValueList(record.listText, record.controlType).values;
        } else if (record.popState == Spread && spreadType(record.controlType) && frameCount > 0) {
            // Fisher–Yates: every order of the parts equally likely.
            std::vector<int32_t>& strata = mStrata[i];
            strata.resize(size_t(frameCount));
            std::iota(strata.begin(), strata.end(), 0);
            for (int32_t last = frameCount - 1; last > 0; --last) {
                // The draw stays below 1, so pick is at most last: for last 4 it is 0 to 4, and an
                // element may stay where it is.
                const auto pick = int32_t(drawBelowOne(generator) * double(last + 1));
                std::swap(strata[size_t(last)], strata[size_t(pick)]);
            }
        }
    }
}

// The list is handed out as a pointer into this object, so the inputs must not outlive it. An
// index or frame out of range leaves the fields unset, and a Spread or Grid row then gets no
// value.
StepInputs BatchVariation::inputs(size_t index, int32_t frame) const
{
    StepInputs inputs;
    if (index >= mLists.size())
        return inputs;
    if (!mLists[index].empty())
        inputs.list = &mLists[index];
    const std::vector<int32_t>& strata = mStrata[index];
    if (frame >= 0 && size_t(frame) < strata.size())
        inputs.stratum = strata[size_t(frame)];
    // The stratum has two meanings: a part of the range for Spread, a place in the grid for Grid.
    // A record has one mode, so the two never compete.
    if (mGrid[index].count > 0 && frame >= 0)
        inputs.stratum = mGrid[index].placeOf(frame);
    return inputs;
}

std::optional<FrameValue> variationStep(ControlRecord& record, int32_t frameCount, const RandomGenerator& generator,
                                        const StepInputs& inputs)
{
    const int32_t mode = record.popState;
    if (mode == List)
        return listStep(record, inputs);
    // Grid is settled before the increment is worked out, as its values depend on its own steps
    // and not on frameCount.
    if (mode == Grid)
        return inputs.stratum ? gridValue(record, *inputs.stratum) : std::nullopt;
    if (mode != Random && mode != Sweep && mode != Spread)
        return std::nullopt;

    const double minimum = toDouble(record.minValue);
    const double maximum = toDouble(record.maxValue);
    const double increment = (maximum - minimum) / double(frameCount);
    if (mode == Spread)
        return spreadStep(record, frameCount, increment, generator, inputs);

    switch (record.controlType) {
    case Slider:
    case Angle:
        if (mode == Sweep) {
            double value = toDouble(record.startValue) + increment;
            if (value > maximum) {
                // From 0 to 10 over 4 frames the step is 2.5, so a sum less than 0.0025 above 10
                // counts as rounding and gives 10 under LandsOnTo. Under other rules, or further
                // above, the sweep starts again at From.
                const bool byRounding = inputs.sweepRule == SweepRule::LandsOnTo
                                        && value - maximum < increment / 1000.0;
                value = byRounding ? maximum : minimum;
            }
            record.startValue = value;
            return value;
        }
        return minimum + (maximum - minimum) * draw(generator);
    case IntSlider:
        if (mode == Sweep)
            return integerSweep(record, increment);
        return clampToInt32(roundHalfAway(minimum + (maximum - minimum) * draw(generator)));
    case Variation:
        if (mode == Sweep)
            return integerSweep(record, increment);
        // Truncated, not rounded: the top of the range needs a draw of exactly 1.
        return toInt(Number(minimum + (maximum - minimum) * draw(generator)));
    case Checkbox:
        if (mode == Sweep) {
            // Flips the running state and returns the new one: a stored 0 gives true and stores 1.
            const bool checked = toInt(record.startValue) == 0;
            record.startValue = checked ? 1 : 0;
            return checked;
        }
        return draw(generator) > 0.5;
    default: return std::nullopt;
    }
}

QString frameValueText(const FrameValue& value)
{
    if (const auto* real = std::get_if<double>(&value))
        // "%0.3f", halves rounded away from zero, as QString::asprintf
        // gives it, at a third of its cost.
        return QString::number(*real, 'f', 3);
    if (const auto* integer = std::get_if<int32_t>(&value))
        return QString::number(*integer);
    // Only bool is left once the double and the integer have been ruled out, so this get cannot
    // throw for a variant of these three.
    return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
}
