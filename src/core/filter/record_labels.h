#pragma once
// The two text columns of the parameter table: what a row is, and how it
// varies.

#include "core/filter/control_record.h"

#include <QString>
#include <optional>

// "[Slider] Brightness": the kind of control and its name. A control
// without a name shows its id in angle brackets, so rows stay told apart.
QString typeLabel(const ControlRecord& record);

// "[Random] 0 -> 1", "[Sweep] ...", "[Toggle] ..." for a Checkbox; none for
// a mode the engine does not vary.
std::optional<QString> modeLabel(const ControlRecord& record);
