/*
 * Carries the values one frame was rendered with back into control records, as the start of the
 * next batch or as the centre of new random ranges. frameRecordTexts pairs the manifest's columns
 * with the batch's records; frameValue then finds a record's text by id and type, parses it by
 * control type and checks it against the limits. Records without a usable value stay as they are.
 * varyAroundFrame and varyAroundDescription both go through variedAround, so the lines shown agree
 * with the change made.
 */
#include "core/batch/frame_values.h"

#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"

#include <algorithm>
#include <cmath>

namespace {

// The record of `frame` for `record`, matched by id and type.
const RecordText* matching(const ControlRecord& record, const std::vector<RecordText>& frame)
{
    for (const RecordText& text : frame) {
        if (text.record.controlId == record.controlId && text.record.controlType == record.controlType)
            return &text;
    }
    return nullptr;
}

// The frame's value for `record`; none when the frame has no number for it,
// or one beyond the control's limits (a manifest edited by hand), which the
// range editors would not take either.
std::optional<Number> frameValue(const ControlRecord& record, const std::vector<RecordText>& frame)
{
    const RecordText* text = matching(record, frame);
    const std::optional<Number> value = text ? frameNumber(record, text->text) : std::nullopt;
    if (!value)
        return std::nullopt;
    const auto [lowest, highest] = controlLimits(record);
    // Both limits themselves are accepted.
    if (toDouble(*value) < lowest || toDouble(*value) > highest)
        return std::nullopt;
    return value;
}

bool isInteger(const ControlRecord& record)
{
    return record.controlType == IntSlider || record.controlType == Variation;
}

}  // namespace

// `batchRecords` must be the records the manifest was written from, in the same order, since
// columns are matched by position alone. With A active, B inactive and C active, values[0] belongs
// to A and values[1] to C.
std::vector<RecordText> frameRecordTexts(const std::vector<ControlRecord>& batchRecords, const ManifestFrame& frame)
{
    std::vector<RecordText> texts;
    qsizetype column = 0;
    for (const ControlRecord& record : batchRecords) {
        if (!record.isActive())
            continue;
        if (column < frame.values.size() && !frame.values[column].isEmpty())
            texts.push_back({record, frame.values[column]});
        // Counted for an empty value too, or each later record would read its neighbour's column.
        ++column;
    }
    return texts;
}

std::optional<Number> frameNumber(const ControlRecord& record, const QString& text)
{
    bool ok = false;
    switch (record.controlType) {
    case Slider:
    case Angle: {
        const double value = text.toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
        return std::nullopt;
    }
    case IntSlider:
    case Variation: {
        // toInt refuses a fraction such as "3.5" and anything beyond 32 bits, so neither is
        // rounded or wrapped.
        const int32_t value = text.toInt(&ok);
        if (ok)
            return value;
        return std::nullopt;
    }
    case Checkbox:
        if (text == QLatin1String("true"))
            return 1;
        if (text == QLatin1String("false"))
            return 0;
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Returns how many records were set. `taken` and `takenRows` may each be null; when both are
// given, their new entries run in step, one name and one row index per record set.
int useFrameValues(std::vector<ControlRecord>& records, const std::vector<RecordText>& frame, QStringList* taken,
                   std::vector<size_t>* takenRows)
{
    int set = 0;
    for (size_t row = 0; row < records.size(); ++row) {
        ControlRecord& record = records[row];
        const std::optional<Number> value = frameValue(record, frame);
        if (!value)
            continue;
        if (record.popState == List) {
            // A List row's running value is the place of its next value:
            // the next batch starts at the list's value nearest the frame's.
            const ValueList list = readValueList(record.listText, record.controlType);
            // An empty list has no place to start from, so the record is left alone and not
            // counted.
            if (list.values.empty())
                continue;
            const double wanted = toDouble(*value);
            // min_element keeps the first of equals: for a list of 1, 3, 5 and a wanted 2, both 1
            // and 3 are 1 away, and the index stored is 0.
            const auto nearest = std::min_element(list.values.begin(), list.values.end(), [&](double a, double b) {
                return std::abs(a - wanted) < std::abs(b - wanted);
            });
            record.startValue = Number(int32_t(nearest - list.values.begin()));
        } else {
            record.startValue = *value;
        }
        if (taken)
            *taken << recordName(record);
        if (takenRows)
            takenRows->push_back(row);
        ++set;
    }
    return set;
}

QString frameValuesTakenLine(const QStringList& taken, int32_t frameNumber)
{
    return QStringLiteral("%1: took frame %2's values").arg(taken.join(QStringLiteral(", "))).arg(frameNumber);
}

namespace {

// `record` as Vary Around leaves it, and the line saying so; none when the
// frame has no value for it.
std::optional<std::pair<ControlRecord, QString>>
variedAround(const ControlRecord& record, const std::vector<RecordText>& frame, double share, bool varyTheseToo)
{
    const std::optional<Number> value = frameValue(record, frame);
    if (!value)
        return std::nullopt;
    // Works on a copy, so the description can be made without changing any record.
    ControlRecord varied = record;
    // A record that is switched off now is switched on when the frame has a value for it.
    varied.active = 1;
    const QString name = recordName(record) + QStringLiteral(": ");
    const bool keeps = record.controlType == Variation || record.controlType == Checkbox;
    // Held fixed as a list of one value; startValue 0 is that value's place in the list, not the
    // value itself.
    if (keeps && !varyTheseToo) {
        varied.popState = List;
        varied.listText = numberText(Number(toInt(*value)));
        varied.startValue = 0;
        const QString shown = record.controlType == Checkbox
                                  ? (toInt(*value) ? QStringLiteral("on") : QStringLiteral("off"))
                                  : varied.listText;
        return std::pair{varied, name + QStringLiteral("stays ") + shown};
    }
    varied.popState = Random;
    // Returns before the range is worked out: a checkbox keeps its minValue, maxValue and
    // startValue.
    if (record.controlType == Checkbox)
        return std::pair{varied, name + QStringLiteral("off or on")};

    const auto [lowest, highest] = controlLimits(record);
    const double centre = toDouble(*value);
    // The share is of the control's whole span, not of the frame's value. With limits 0 to 100, a
    // share of 0.1 and a centre of 95, half is 10, and the range 85 to 105 is cut to 85 to 100.
    const double half = (highest - lowest) * share;
    const double lower = std::clamp(centre - half, lowest, highest);
    const double upper = std::clamp(centre + half, lowest, highest);
    if (isInteger(record)) {
        int32_t from = int32_t(std::lround(lower));
        int32_t to = int32_t(std::lround(upper));
        // Rounding can close a narrow range, which must hold at least two integers. Around 5 with
        // a half of 0.1, both ends round to 5 and the range becomes 5 to 6; at a highest limit of
        // 10 there is no room above, so it becomes 9 to 10.
        if (to <= from) {
            if (to < int32_t(highest))
                to = from + 1;
            else
                from = to - 1;
        }
        varied.minValue = from;
        varied.maxValue = to;
    } else {
        // As the editors store a range: single precision.
        varied.minValue = double(float(lower));
        varied.maxValue = double(float(upper));
    }
    // Taken from the stored minimum, after rounding or narrowing, so the start is exactly the
    // range's lower end.
    varied.startValue = varied.minValue;
    // The ± part shows the half width before clamping and rounding, so the line can read "85 to
    // 100 (95 ± 10)".
    const QString line = QStringLiteral("%1 to %2 (%3 ± %4)")
                             .arg(shortestNumberText(varied.minValue), shortestNumberText(varied.maxValue),
                                  shortestNumberText(centre), shortestNumberText(double(float(half))));
    return std::pair{varied, name + line};
}

}  // namespace

int varyAroundFrame(std::vector<ControlRecord>& records, const std::vector<RecordText>& frame, double share,
                    bool varyTheseToo)
{
    int set = 0;
    for (ControlRecord& record : records) {
        // An empty result leaves the record untouched and out of the count.
        if (auto varied = variedAround(record, frame, share, varyTheseToo)) {
            record = std::move(varied->first);
            ++set;
        }
    }
    return set;
}

QStringList varyAroundDescription(const std::vector<ControlRecord>& records, const std::vector<RecordText>& frame,
                                  double share, bool varyTheseToo)
{
    QStringList lines;
    for (const ControlRecord& record : records) {
        if (const auto varied = variedAround(record, frame, share, varyTheseToo))
            lines << varied->second;
    }
    return lines;
}
