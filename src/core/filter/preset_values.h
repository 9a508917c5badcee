#pragma once
// What a preset of a filter sets each row to, as its text in the file: the
// value a run file starts from for a row that is not varied.

#include "core/filter/control_record.h"

#include <QString>
#include <optional>
#include <pugixml.hpp>

// The value preset `presetIndex` (the preset menu's entry) of the filter
// whose root is `root` gives `record`, from the elements the run file writer
// writes into: the first Value (Checked for a check box) of the first
// control of its id in the preset's last Controls, or the variation of its
// last Settings for the Variations row. None when the preset or
// the value is not there.
std::optional<QString> presetValue(pugi::xml_node root, int presetIndex, const ControlRecord& record);
