#pragma once
// The two text columns of the parameter table: what a row is, and how it
// varies.

#include "core/filter/control_record.h"

#include <QString>
#include <optional>

// "[Slider] Brightness": the kind of control and its name. A control
// without a name shows its id in angle brackets, so rows stay told apart.
QString typeLabel(const ControlRecord& record);
// The name alone: "Brightness", or "<raw>" for a control without one.
QString recordName(const ControlRecord& record);

// "[Random] 0 -> 1", "[Sweep] ...", "[Toggle] ..." for a Checkbox,
// "[Spread] 0 -> 1", "[List] 0.1, 0.25, 0.5", "[Grid] 0 -> 1 in 5 steps" ("[Grid]
// off, on" for a Checkbox); none for a mode the engine
// does not vary. The numbers are written as shortestNumberText writes them.
std::optional<QString> modeLabel(const ControlRecord& record);

// The shortest text that reads back as `value`: whole numbers without a
// decimal point, a value that is exactly a single-precision number (what
// the Slider and Angle editors save) as few digits as read back into that
// number ("0.2" for 0.2f, not "0.2000000029802322"), any other as few
// digits as read back into the double. Files keep their own, full form.
QString shortestNumberText(double value);
QString shortestNumberText(const Number& number);
