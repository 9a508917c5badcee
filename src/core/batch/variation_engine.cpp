#include "core/batch/variation_engine.h"

#include <cmath>
#include <limits>

namespace {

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
    int64_t next = start + roundHalfAway(increment);
    if (next > maximum)
        next = minimum;
    const int32_t value = clampToInt32(next);
    record.startValue = value;
    return value;
}

} // namespace

std::optional<FrameValue> variationStep(ControlRecord& record, int32_t frameCount,
                                        const RandomGenerator& generator)
{
    const int32_t mode = record.popState;
    if (mode != Random && mode != Sweep)
        return std::nullopt;

    const double minimum = toDouble(record.minValue);
    const double maximum = toDouble(record.maxValue);
    const double increment = (maximum - minimum) / double(frameCount);

    switch (record.controlType) {
    case Slider:
    case Angle:
        if (mode == Sweep) {
            double value = toDouble(record.startValue) + increment;
            if (value > maximum)
                value = minimum;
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
            const bool checked = toInt(record.startValue) == 0;
            record.startValue = checked ? 1 : 0;
            return checked;
        }
        return draw(generator) > 0.5;
    default:
        return std::nullopt;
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
    return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
}
