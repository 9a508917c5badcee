#include "window/controls/range_values.h"

#include "core/batch/variation_engine.h"
#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

std::optional<SavedRange> singlePrecisionRange(double from, double to)
{
    const double lower = static_cast<float>(from);
    const double upper = static_cast<float>(to);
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

QString fieldText(double value)
{
    return shortestNumberText(value);
}

std::optional<double> typedSliderValue(QStringView text, double minimum, double maximum, bool integral)
{
    // Range values are written with a point whatever the user's language;
    // the decimal separator of the user's own language is read as well,
    // and a group separator never is, so "1,5" is 1.5 or refused, never 15.
    const QStringView typed = text.trimmed();
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = c.toDouble(typed, &ok);
    if (!ok) {
        QLocale own;
        own.setNumberOptions(QLocale::RejectGroupSeparator);
        value = own.toDouble(typed, &ok);
    }
    // "inf" and "nan" are numbers to the parser, but no place on a slider.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    value = std::clamp(value, minimum, std::max(minimum, maximum));
    if (integral)
        value = std::trunc(value);
    return value;
}

std::optional<SweepPreview> sweepPreview(ControlRecord record, int32_t frameCount, SweepRule sweepRule)
{
    if ((record.popState != Sweep && record.popState != List) || frameCount < 1)
        return std::nullopt;
    // A sweep or a list draws nothing; the generator is there for the signature.
    const RandomGenerator noDraws = [] { return 0L; };
    const std::vector<double> list = readValueList(record.listText, record.controlType).values;
    const StepInputs inputs{&list, std::nullopt, sweepRule};
    QStringList values;
    values.reserve(std::min(frameCount, 4));
    QString first;
    bool same = true;
    for (int32_t k = 0; k < frameCount; ++k) {
        const std::optional<FrameValue> value = variationStep(record, frameCount, noDraws, inputs);
        if (!value)
            return std::nullopt;
        const QString text = std::holds_alternative<bool>(*value)
                                 ? (std::get<bool>(*value) ? QStringLiteral("on") : QStringLiteral("off"))
                                 : frameValueText(*value);
        if (k == 0)
            first = text;
        same = same && text == first;
        if (k < 3 || k == frameCount - 1)
            values << text;
    }
    QString shown = values.mid(0, 3).join(QStringLiteral(", "));
    if (frameCount == 4)
        shown += QStringLiteral(", ") + values.last();
    else if (frameCount > 4)
        shown += QStringLiteral(", … ") + values.last();
    // A list of one value is what the user asked for; a sweep that stands
    // still is a range too narrow for its frames.
    return SweepPreview{QStringLiteral("next batch: ") + shown, same && frameCount > 1 && record.popState == Sweep};
}
