#pragma once
// A slider that holds the exact double it was given. QSlider knows only
// integer positions; the range editors save what the slider holds, so a value
// typed into the field beside it must reach the save unchanged (0.3 stays
// 0.3, not the nearest tick). The thumb shows the nearest position.

#include <QSlider>
#include <QString>
#include <cstdint>

class DoubleSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(bool integral READ integral WRITE setIntegral)
    Q_PROPERTY(QString unit READ unit WRITE setUnit)
public:
    explicit DoubleSlider(QWidget* parent = nullptr);

    double doubleValue() const { return mValue; }
    // The value as a whole number, truncated toward zero.
    int intValue() const;
    // Clamps to the range, as a slider does; moves the thumb without
    // emitting doubleValueChanged.
    void setDoubleValue(double value);

    double minValue() const { return mMin; }
    double maxValue() const { return mMax; }
    void setMinValue(double value);
    void setMaxValue(double value);
    // Integral sliders step by whole numbers (IntSlider and Variations pages),
    // one step per number across the whole 32-bit range.
    bool integral() const { return mIntegral; }
    void setIntegral(bool integral);
    // What a screen reader says after the number: "°" on the Angle page.
    QString unit() const { return mUnit; }
    void setUnit(const QString& unit) { mUnit = unit; }
    // The value as a screen reader reads it: "0.2", "45°", never a tick.
    QString valueText() const;

signals:
    // The user moved the thumb.
    void doubleValueChanged(double value);

private:
    void updateTicks();
    void placeThumb();
    double valueAtTick(int tick) const;
    // `value` within the int range (NaN as 0).
    static double clampToInt(double value);

    double mValue = 0.0;
    double mMin = 0.0;
    double mMax = 1.0;
    bool mIntegral = false;
    QString mUnit;
    // The tick of the lowest whole number on an integral slider.
    int64_t mTickBase = 0;
    bool mPlacing = false;
};
