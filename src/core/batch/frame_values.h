#pragma once
// One frame of a finished batch taken back into a batch: which of the
// batch's records gave which text to the frame's run file, and what the
// gallery's "Use These Values" and "Vary Around This…" make of them.

#include "core/batch/manifest_reader.h"
#include "core/filter/control_record.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// A record of the batch as it stood before its first frame, and the text
// the frame's run file got from it.
struct RecordText {
    ControlRecord record;
    QString text;
};

// The batch's active records, in list order, paired with the manifest's
// texts of `frame`; a record without a text (the frame gave none) is left out.
std::vector<RecordText> frameRecordTexts(const std::vector<ControlRecord>& batchRecords, const ManifestFrame& frame);

// The number `text` stands for in `record`'s kind: an integer for IntSlider
// and Variation, a double for Slider and Angle, 1 or 0 for a check box;
// none for a text that is none of these.
std::optional<Number> frameNumber(const ControlRecord& record, const QString& text);

// Each of `records` that a frame record matches by control id and type,
// with a value within the control's limits (controlLimits), takes the
// frame's value as its running value, so a Sweep or Toggle goes on
// from there; a List row goes on from the place of its value nearest the
// frame's. Mode, range and the other records stay. Returns how many.
int useFrameValues(std::vector<ControlRecord>& records, const std::vector<RecordText>& frame);

// Each of `records` matched as above gets the range value ± `share` of its
// current range, clamped to the control's limits, and mode Random; a check
// box keeps its range. An integer range that rounds to one value widens by
// one where the limits leave room. Returns how many.
int varyAroundFrame(std::vector<ControlRecord>& records, const std::vector<RecordText>& frame, double share);
