/*
 * Keeps an exact double beside QSlider's integer position and converts between the two. A value
 * set by code is clamped, stored and then shown at the nearest tick; a move of the thumb goes the
 * other way, from tick to value to signal. mPlacing marks moves made by the code, so that rounding
 * to a tick never overwrites the stored value. Each change of range or mode clamps the value
 * again, so set the limits before the value: 5 set under the default 0 to 1 becomes 1 and stays 1
 * when the maximum grows.
 */
#include "window/platform/double_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
constexpr int kFineTicks = 10000;
}

DoubleSlider::DoubleSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    updateTicks();
    connect(this, &QSlider::valueChanged, this, [this](int tick) {
        if (mPlacing)
            return;
        mValue = valueAtTick(tick);
        emit doubleValueChanged(mValue);
    });
}

int DoubleSlider::intValue() const
{
    // The limits are checked before the cast, because converting a double outside the int range is
    // undefined.
    const double t = std::trunc(mValue);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

void DoubleSlider::setDoubleValue(double value)
{
    if (std::isnan(value))
        value = mMin;
    // std::clamp needs its upper bound no lower than its lower one. While the limits are crossed,
    // as between setting a new minimum and its maximum, the value becomes the minimum.
    mValue = std::clamp(value, mMin, std::max(mMin, mMax));
    placeThumb();
}

void DoubleSlider::setMinValue(double value)
{
    mMin = value;
    updateTicks();
}

void DoubleSlider::setMaxValue(double value)
{
    mMax = value;
    updateTicks();
}

void DoubleSlider::setIntegral(bool integral)
{
    mIntegral = integral;
    updateTicks();
}

void DoubleSlider::updateTicks()
{
    // setRange() may move the position and emit valueChanged, which must not reach mValue.
    mPlacing = true;
    if (mIntegral) {
        // One tick per whole number from the lowest: tick 0 is the minimum.
        // A span wider than the positive ints (the whole 32-bit range is
        // 2^32 - 1) starts its ticks at the lowest int instead, so it still
        // steps by exactly one.
        const int64_t low = int64_t(std::ceil(clampToInt(mMin)));
        // Limits round inward: 0.5 to 3.7 gives low 1, high 3, span 2 and ticks 0 to 2.
        const int64_t high = std::max(low, int64_t(std::floor(clampToInt(mMax))));
        const int64_t span = high - low;
        mTickBase = span <= std::numeric_limits<int>::max() ? 0 : std::numeric_limits<int>::min();
        setRange(int(mTickBase), int(mTickBase + span));
        setPageStep(int(std::clamp<int64_t>(span / 10, 1, std::numeric_limits<int>::max())));
    } else {
        mTickBase = 0;
        setRange(0, kFineTicks);
        setPageStep(kFineTicks / 10);
    }
    setSingleStep(1);
    mPlacing = false;
    setDoubleValue(mValue);
}

void DoubleSlider::placeThumb()
{
    int tick = minimum();
    if (mIntegral) {
        const int64_t offset = int64_t(std::round(clampToInt(mValue))) - int64_t(std::ceil(clampToInt(mMin)));
        tick = int(std::clamp<int64_t>(mTickBase + offset, minimum(), maximum()));
    } else if (mMax > mMin) {
        // On 0 to 1, the value 0.30004 lands on tick 3000 while mValue keeps 0.30004.
        tick = int(std::lround((mValue - mMin) / (mMax - mMin) * kFineTicks));
    }
    mPlacing = true;
    setValue(tick);
    mPlacing = false;
}

double DoubleSlider::valueAtTick(int tick) const
{
    // The inverse of placeThumb(): with a minimum of 0.5 and tick base 0, tick 2 is 1 + 2 = 3.
    if (mIntegral)
        return std::ceil(clampToInt(mMin)) + double(int64_t(tick) - mTickBase);
    if (!(mMax > mMin))
        return mMin;
    return mMin + (mMax - mMin) * tick / kFineTicks;
}

double DoubleSlider::clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
}
