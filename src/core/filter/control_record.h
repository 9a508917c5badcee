#pragma once
// One row of the parameter list: an adjustable control of the loaded filter,
// or the synthetic Variations row. It holds what the user chose for the
// control (on or off, mode, range) and the running value that Sweep and
// Toggle advance from frame to frame.

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

// CONTROL_TYPE. Stored as a plain int: a record may carry a code that is
// none of these, and every reader has an answer for that.
enum ControlType : int32_t {
    Variation = 0,
    Slider = 1,
    IntSlider = 2,
    Angle = 3,
    Checkbox = 4,
};

// POPSTATE: the index of the editor's mode pop-up when the range was saved.
enum SliderMode : int32_t {
    Random = 0,
    Sweep = 1,   // "Toggle" for a Checkbox
    List = 2,    // the values the user typed, one per frame, in turn
    Spread = 3,  // one value from each of the batch's equal parts of the range
    Grid = 4,    // every combination of the Grid rows' steps, one per frame
};

// A range value keeps its kind: integer ranges print as integers, double
// ranges as doubles, and a double read as an integer is truncated.
using Number = std::variant<int32_t, double>;

int32_t toInt(const Number& number);
double toDouble(const Number& number);
// The number in its own textual form: an integer in decimal, a double as
// "%.16g" (so 0, 1, 360 and 0.300000011920929).
QString numberText(const Number& number);

// The most steps a Grid row takes from From to To.
inline constexpr int32_t kGridStepsMax = 9999;

struct ControlRecord {
    int32_t active = 0;                  // ACTIVE: any non-zero value is true
    int32_t popState = Random;           // POPSTATE
    Number startValue = 0;               // STARTVALUE: the running value
    Number minValue = 0;                 // MINVALUE: the From end
    Number maxValue = 0;                 // MAXVALUE: the To end
    int32_t controlType = Variation;     // CONTROL_TYPE
    QString controlId;                   // CONTROL_ID
    std::optional<QString> controlName;  // CONTROL_NAME: absent without a usable Name
    std::optional<int32_t> controlMax;   // CONTROL_MAX: IntSlider with a RangeMax only
    // The values of List mode as the user typed them ("0.1, 0.25, 0.5");
    // STARTVALUE then holds the position of the next one. Kept when the
    // row changes to another mode, so going back finds the list again.
    QString listText;
    // Grid mode's count of values from From to To, both ends included; a
    // check box's Grid is always off, on. Kept like listText.
    int32_t gridSteps = 3;

    bool isActive() const { return active != 0; }
    bool operator==(const ControlRecord&) const = default;
};

// The id of the Variations record; no filter control can carry it by accident.
inline const QString kVariationsId = QStringLiteral("##@@##");

// A new record for a control element of the given type, with the initial
// range of that type (Slider 0..1, IntSlider 1..1000, Angle 0..360,
// Checkbox 0..1), inactive, in Random mode.
ControlRecord makeControlRecord(int32_t controlType, const QString& controlId);

// The Variations record, active and Random from 1 to 30000: a freshly loaded
// filter already varies its variation number.
ControlRecord generateVariationsSettings();

// The lowest and highest value the range editors let a row take: Slider 0
// to 1, Angle 0 to 360, IntSlider 0 to its RangeMax (1000 without one),
// Variations 1 to 30000, a check box 0 to 1. A setup file, a List and the
// gallery's frame values keep to them too.
std::pair<double, double> controlLimits(const ControlRecord& record);
