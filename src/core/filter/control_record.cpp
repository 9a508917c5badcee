/*
 * Converts the two-typed Number and supplies the defaults and limits of control records. A Number
 * holds an int32_t or a double, and which one a record gets is set by the literal assigned to it,
 * so 0 and 0.0 are not interchangeable here.
 */
#include "core/filter/control_record.h"

#include <cmath>
#include <limits>

int32_t toInt(const Number& number)
{
    if (const auto* i = std::get_if<int32_t>(&number))
        return *i;
    // Drops the fraction toward zero, so -2.7 becomes -2. NaN and the limits are dealt with before
    // the final cast, because casting a double that does not fit an int32_t is undefined;
    // infinities end at the limits too.
    const double t = std::trunc(std::get<double>(number));
    if (std::isnan(t))
        return 0;
    if (t >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (t <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(t);
}

double toDouble(const Number& number)
{
    if (const auto* i = std::get_if<int32_t>(&number))
        return *i;
    return std::get<double>(number);
}

QString numberText(const Number& number)
{
    if (const auto* i = std::get_if<int32_t>(&number))
        return QString::number(*i);
    // Sixteen significant digits keep 0.1 as "0.1", where seventeen would print
    // 0.10000000000000001.
    return QString::asprintf("%.16g", std::get<double>(number));
}

ControlRecord makeControlRecord(int32_t controlType, const QString& controlId)
{
    ControlRecord record;
    record.controlType = controlType;
    record.controlId = controlId;
    switch (controlType) {
    case Slider:
        record.startValue = 0.0;
        record.minValue = 0.0;
        record.maxValue = 1.0;
        break;
    case IntSlider:
        record.startValue = 1;
        record.minValue = 1;
        record.maxValue = 1000;
        break;
    case Angle:
        record.startValue = 0.0;
        record.minValue = 0.0;
        record.maxValue = 360.0;
        break;
    case Checkbox:
        record.startValue = 0;
        record.minValue = 0;
        record.maxValue = 1;
        break;
    // Other control types keep the values a default-constructed record has.
    default: break;
    }
    return record;
}

ControlRecord generateVariationsSettings()
{
    ControlRecord record;
    record.active = 1;
    // The row starts out active and random, with whole-number bounds from 1 to 30000, the same
    // range the limits below give for this type.
    record.popState = Random;
    record.controlType = Variation;
    record.controlId = kVariationsId;
    record.controlName = QStringLiteral("Variations");
    record.startValue = 1;
    record.minValue = 1;
    record.maxValue = 30000;
    return record;
}

std::pair<double, double> controlLimits(const ControlRecord& record)
{
    // These are the limits of the control itself, whatever minValue and maxValue the record holds.
    // Only an IntSlider's upper end depends on the record: controlMax when set, otherwise 1000.
    switch (record.controlType) {
    case Slider: return {0.0, 1.0};
    case Angle: return {0.0, 360.0};
    case IntSlider: return {0.0, double(record.controlMax.value_or(1000))};
    case Variation: return {1.0, 30000.0};
    default: return {0.0, 1.0};
    }
}
