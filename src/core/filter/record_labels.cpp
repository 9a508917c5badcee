/*
 * Builds the table texts for a row from its record. The mode text treats List and Grid first,
 * since they need the typed values or the step count, and the remaining modes share one pattern of
 * two range ends. Numbers of a range are shortened by trying ever more digits until the text reads
 * back as the same value.
 */
#include "core/filter/record_labels.h"

#include "core/filter/value_list.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

QString typeLabel(const ControlRecord& record)
{
    QString pattern;
    switch (record.controlType) {
    case Variation: pattern = QStringLiteral("[Variation] %1"); break;
    case Slider: pattern = QStringLiteral("[Slider] %1"); break;
    case IntSlider: pattern = QStringLiteral("[IntSlider] %1"); break;
    case Angle: pattern = QStringLiteral("[Angle] %1"); break;
    case Checkbox: pattern = QStringLiteral("[Checkbox] %1"); break;
    // The type is a plain int, so a record with an unknown code still gets a label.
    default: pattern = QStringLiteral("[Unknown] %1"); break;
    }
    return pattern.arg(recordName(record));
}

QString recordName(const ControlRecord& record)
{
    // Only an absent name falls back to the id; a name that is present but empty is shown as it
    // is.
    return record.controlName ? *record.controlName : QStringLiteral("<%1>").arg(record.controlId);
}

std::optional<QString> modeLabel(const ControlRecord& record)
{
    if (record.popState == List) {
        const std::vector<double> values = readValueList(record.listText, record.controlType).values;
        // A list that yields no values has nothing to vary, so it gets no label.
        if (values.empty())
            return std::nullopt;
        return QStringLiteral("[List] ") + valueListLabel(values, record.controlType);
    }
    if (record.popState == Grid) {
        if (record.controlType == Checkbox)
            return QStringLiteral("[Grid] off, on");
        // Leaves out the Variations row and unknown types, which have no Grid label.
        if (record.controlType != Slider && record.controlType != Angle && record.controlType != IntSlider)
            return std::nullopt;
        return QStringLiteral("[Grid] %1 -> %2 in %3 steps")
            .arg(shortestNumberText(record.minValue), shortestNumberText(record.maxValue))
            .arg(std::max(record.gridSteps, 1));
    }
    // Spread is labelled for these three types alone; a check box or the Variations row in that
    // mode ends at the final nullopt.
    const bool spreads = record.controlType == Slider || record.controlType == Angle || record.controlType == IntSlider;
    QString pattern;
    if (record.popState == Random)
        pattern = QStringLiteral("[Random] %1 -> %2");
    else if (record.popState == Sweep && record.controlType == Checkbox)
        pattern = QStringLiteral("[Toggle] %1 -> %2");
    else if (record.popState == Sweep)
        pattern = QStringLiteral("[Sweep] %1 -> %2");
    else if (record.popState == Spread && spreads)
        pattern = QStringLiteral("[Spread] %1 -> %2");
    else
        return std::nullopt;
    return pattern.arg(shortestNumberText(record.minValue), shortestNumberText(record.maxValue));
}

QString shortestNumberText(double value)
{
    // Fixed notation keeps 100000 from turning into "1e+05". Infinity fails the size test and NaN
    // the equality, so both go on to the last return.
    if (std::trunc(value) == value && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    const float single = static_cast<float>(value);
    // True when the double holds exactly a float's value. A double 0.2 differs from 0.2f, so it
    // skips the loop and is written by the last return.
    if (std::isfinite(value) && double(single) == value) {
        // Nine significant digits always read back into the same float.
        for (int digits = 1; digits < 9; ++digits) {
            const QString text = QString::number(value, 'g', digits);
            if (text.toFloat() == single)
                return text;
        }
        return QString::number(value, 'g', 9);
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString shortestNumberText(const Number& number)
{
    if (const auto* i = std::get_if<int32_t>(&number))
        return QString::number(*i);
    return shortestNumberText(std::get<double>(number));
}
