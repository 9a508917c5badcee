#include "window/platform/double_slider.h"

#include <algorithm>
#include <cmath>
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
    const double span = std::max(0.0, mMax - mMin);
    int ticks = kFineTicks;
    if (mIntegral)
        ticks = int(std::min(span, double(std::numeric_limits<int>::max() / 2)));
    mPlacing = true;
    setRange(0, ticks);
    setSingleStep(1);
    setPageStep(std::max(1, ticks / 10));
    mPlacing = false;
    setDoubleValue(mValue);
}

void DoubleSlider::placeThumb()
{
    const double span = mMax - mMin;
    int tick = 0;
    if (span > 0)
        tick = int(std::lround((mValue - mMin) / span * maximum()));
    mPlacing = true;
    setValue(tick);
    mPlacing = false;
}

double DoubleSlider::valueAtTick(int tick) const
{
    if (maximum() <= 0)
        return mMin;
    if (mIntegral)
        return mMin + tick;
    return mMin + (mMax - mMin) * tick / maximum();
}
