#pragma once
// One frame of a finished batch taken back into a batch: which of the
// batch's records gave which text to the frame's run file, and what the
// gallery's "Use These Values" and "Vary Around This…" make of them.

#include "core/batch/manifest_reader.h"
#include "core/filter/control_record.h"

#include <QString>
#include <QStringList>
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
// frame's. Mode, range and the other records stay. Returns how many, and
// puts their names (recordName) into `taken` and their indices into
// `takenRows` when given.
int useFrameValues(std::vector<ControlRecord>& records, const std::vector<RecordText>& frame,
                   QStringList* taken = nullptr, std::vector<size_t>* takenRows = nullptr);
// The status line after Use These Values: "Rings, Phase: took frame 7's
// values", the frame as the user counts it.
QString frameValuesTakenLine(const QStringList& taken, int32_t frameNumber);

// Vary Around This: each of `records` matched as above varies around the
// frame's value. A Slider, Angle or IntSlider gets mode Random over the
// value ± `share` of the control's limits (not of its current range, so a
// second Vary Around with the same share does not narrow it again),
// clamped to them; an integer range that rounds to one value widens by one
// where the limits leave room. The Variations row and check boxes keep the
// frame's value (List mode with that one value): a neighbouring variation
// number seeds other noise and looks nothing alike, and a coin flip would
// lose half the look. With `varyTheseToo` they vary too: the Variations
// row as the sliders do, a check box at random. Returns how many.
int varyAroundFrame(std::vector<ControlRecord>& records, const std::vector<RecordText>& frame, double share,
                    bool varyTheseToo = false);

// What varyAroundFrame would do, one line per row it changes, for the
// dialog to list before the user agrees: "Amplitude: 0.4 to 0.6 (0.5 ±
// 0.1)", "Variations: stays 1234", "Invert: stays on", "Invert: off or on".
QStringList varyAroundDescription(const std::vector<ControlRecord>& records, const std::vector<RecordText>& frame,
                                  double share, bool varyTheseToo = false);
