/*
 * Turns typed text into numbers, and numbers into a short label for display. Reading stops at the
 * first refused item and drops the values before it, so a result holds either values or a problem,
 * not both. The label is no exact inverse: it rounds for the integer types and cuts a long list.
 */
#include "core/filter/value_list.h"

#include "core/filter/control_record.h"
#include "core/filter/record_labels.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

ValueList readValueList(QStringView text, int32_t controlType)
{
    // A run of commas and white space counts as one separator, so "0.1, ,0.25" gives two values.
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList items = text.toString().split(separators, Qt::SkipEmptyParts);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    ValueList list;
    for (const QString& item : items) {
        bool ok = false;
        const double value = c.toDouble(item, &ok);
        // "inf" and "nan" read as numbers, but no control takes them.
        if (!ok || !std::isfinite(value)) {
            list.problem = QStringLiteral("\"%1\" is not a number").arg(item);
            list.values.clear();
            return list;
        }
        if (controlType == Checkbox && value != 0.0 && value != 1.0) {
            list.problem = QStringLiteral("\"%1\" is neither 0 (off) nor 1 (on)").arg(item);
            list.values.clear();
            return list;
        }
        // A variation number seeds the filter's noise: 7.5 would be 8
        // without saying so.
        if (controlType == Variation && std::trunc(value) != value) {
            list.problem = QStringLiteral("\"%1\" is not a whole number").arg(item);
            list.values.clear();
            return list;
        }
        list.values.push_back(value);
    }
    if (list.values.empty())
        list.problem = QStringLiteral("no values: type them separated by commas, such as \"0.1, 0.25, 0.5\"");
    return list;
}

QString valueListLabel(const std::vector<double>& values, int32_t controlType)
{
    // The table's cell stays one short line however long the list.
    constexpr size_t kShown = 8;
    const bool whole = controlType == IntSlider || controlType == Variation;
    QStringList texts;
    for (size_t i = 0; i < values.size() && i < kShown; ++i) {
        double value = values[i];
        // An IntSlider value may come with a fraction, since reading refuses one only for
        // Variation. Halves round away from zero: 2.5 shows as 3, -2.5 as -3, and 3000000000 is
        // held to 2147483647.
        if (whole)
            value = std::clamp(std::round(value), double(std::numeric_limits<int32_t>::min()),
                               double(std::numeric_limits<int32_t>::max()));
        texts << shortestNumberText(value);
    }
    QString label = texts.join(QStringLiteral(", "));
    // Eight values show in full; nine show the first eight, then "… (9 values)".
    if (values.size() > kShown)
        label += QStringLiteral(", … (%1 values)").arg(values.size());
    return label;
}
