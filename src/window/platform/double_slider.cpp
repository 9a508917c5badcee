/*
 * Maps a double onto QSlider's integer ticks while the exact number stays in mValue, and reports
 * that number, not the tick, to assistive tools. A new range or mode goes through updateTicks(),
 * which lays out the ticks, clamps the value again and places the thumb. A tick changed by a drag
 * or key goes the other way, through valueAtTick(), and emits doubleValueChanged. mPlacing keeps
 * the two directions apart: while it is set, valueChanged is ignored, so rounding to a tick does
 * not overwrite mValue.
 */
#include "window/platform/double_slider.h"

#include "core/filter/record_labels.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int kFineTicks = 10000;

// QSlider's own accessible interface reads the thumb's tick ("2000" for
// 0.2); this one reads and sets the value the slider stands for.
class AccessibleDoubleSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleDoubleSlider(DoubleSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? slider()->valueText() : QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->doubleValue(); }
    // Set from a screen reader, as though the user had moved the thumb.
    void setCurrentValue(const QVariant& value) override
    {
        slider()->setDoubleValue(value.toDouble());
        // setDoubleValue() emits nothing, so the signal is sent here, with the value read back
        // after clamping.
        emit slider()->doubleValueChanged(slider()->doubleValue());
    }
    QVariant maximumValue() const override { return slider()->maxValue(); }
    QVariant minimumValue() const override { return slider()->minValue(); }
    QVariant minimumStepSize() const override
    {
        return slider()->integral() ? 1.0 : (slider()->maxValue() - slider()->minValue()) / kFineTicks;
    }

private:
    DoubleSlider* slider() const { return static_cast<DoubleSlider*>(widget()); }
};

QAccessibleInterface* accessibleDoubleSlider(const QString& className, QObject* object)
{
    // Null leaves the object to Qt's other accessibility factories.
    if (className == QLatin1String("DoubleSlider") && object && object->isWidgetType())
        return new AccessibleDoubleSlider(static_cast<DoubleSlider*>(object));
    return nullptr;
}

}  // namespace

DoubleSlider::DoubleSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // A static initializer runs once, so the first slider installs the factory for all later ones.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleDoubleSlider);
        return true;
    }();
    Q_UNUSED(installed);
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
    // Compared before the cast, because converting a double outside the int range is undefined.
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

void DoubleSlider::setDoubleValue(double value)
{
    // std::clamp would let NaN through, as every comparison with it is false.
    if (std::isnan(value))
        value = mMin;
    // The inner max keeps the bounds in order while only one limit has been set: with minimum 5
    // and maximum still 1, the value becomes 5.
    mValue = std::clamp(value, mMin, std::max(mMin, mMax));
    placeThumb();
}

QString DoubleSlider::valueText() const
{
    return shortestNumberText(mIntegral ? double(intValue()) : mValue) + mUnit;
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
    // setRange() may move the current tick and emit valueChanged, which would replace mValue with
    // a rounded number.
    mPlacing = true;
    if (mIntegral) {
        // One tick per whole number from the lowest: tick 0 is the minimum.
        // A span wider than the positive ints (the whole 32-bit range is
        // 2^32 - 1) starts its ticks at the lowest int instead, so it still
        // steps by exactly one.
        const int64_t low = int64_t(std::ceil(clampToInt(mMin)));
        const int64_t high = std::max(low, int64_t(std::floor(clampToInt(mMax))));
        const int64_t span = high - low;
        // From -5 to 5 the span is 10 and the ticks run from 0 to 10.
        mTickBase = span <= std::numeric_limits<int>::max() ? 0 : std::numeric_limits<int>::min();
        setRange(int(mTickBase), int(mTickBase + span));
        // A span of 5 gives 0 here, raised to 1 so that a page step still moves.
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
        // Counted in 64 bits, since the offset can reach 2^32 - 1.
        const int64_t offset = int64_t(std::round(clampToInt(mValue))) - int64_t(std::ceil(clampToInt(mMin)));
        tick = int(std::clamp<int64_t>(mTickBase + offset, minimum(), maximum()));
    } else if (mMax > mMin) {
        // Between 0 and 1, 0.30004 lands on tick 3000 while mValue keeps 0.30004.
        tick = int(std::lround((mValue - mMin) / (mMax - mMin) * kFineTicks));
    }
    mPlacing = true;
    setValue(tick);
    mPlacing = false;
}

// The inverse of placeThumb(): between 0 and 1, tick 3000 gives 0.3; on an integral slider from
// -5, tick 8 gives 3.
double DoubleSlider::valueAtTick(int tick) const
{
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
