/*
 * Checks and converts the numbers behind range fields and sliders, holding no state: a range or
 * text that can't be used comes back as an empty optional.
 */
#include "window/editing/range_values.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

std::optional<SavedRange> singlePrecisionRange(double from, double to)
{
    const double lower = static_cast<float>(from);
    const double upper = static_cast<float>(to);
    // Written as a negation so that NaN is refused too. 16777216 and 16777217 both round to
    // 16777216 as floats, so that pair gives none.
    if (!(lower < upper))
        return std::nullopt;
    return SavedRange{lower, upper};
}

std::optional<SavedRange> wholeNumberRange(int32_t from, int32_t to)
{
    if (to <= from)
        return std::nullopt;
    return SavedRange{from, to};
}

double intSliderLimit(const ControlRecord& record)
{
    return record.controlMax ? *record.controlMax : 1000;
}

QString fieldText(double value)
{
    // Fixed notation keeps 10000000 from showing as "1e+07", which seven significant digits would
    // give.
    if (std::trunc(value) == value && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 7);
}

std::optional<double> typedSliderValue(QStringView text, double minimum, double maximum, bool integral)
{
    // Range values are written with a point whatever the user's language;
    // "1,5" is refused rather than read as 15.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = c.toDouble(text.trimmed(), &ok);
    if (!ok || std::isnan(value))
        return std::nullopt;
    // std::clamp needs its low bound not above its high one; with maximum below minimum, the
    // result is minimum.
    value = std::clamp(value, minimum, std::max(minimum, maximum));
    if (integral)
        value = std::trunc(value);
    return value;
}
