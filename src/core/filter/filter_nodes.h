#pragma once
// What kvbatch takes from the elements of a filter file: attributes, the
// controls of a Components element, the presets of a Presets element and the
// info line made from an Information element. Plain functions over pugixml
// nodes; the controller puts their results into the window.

#include "core/filter/control_record.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <pugixml.hpp>
#include <vector>

// Whether `node` is an element of that name. Processing instructions carry
// names too; only elements are ever taken.
bool isElement(pugi::xml_node node, const char* name);
// The attribute's text, or none when the element has no attribute of that
// name (an empty attribute is "", not none).
std::optional<QString> getAttributeFromNode(pugi::xml_node node, const char* attribute);

// The record for one child element of Components, or none when the element
// is no control kvbatch knows (SliderControl, IntSliderControl, AngleControl,
// CheckboxControl) or has no "id". Reads the last usable Name's "value-en"
// and, for an IntSlider, the last RangeMax's "value".
std::optional<ControlRecord> controlRecordFromNode(pugi::xml_node control);

// The controls list of one Components element: a record per recognised
// control element in file order, then the Variations record.
std::vector<ControlRecord> controlsFromComponents(pugi::xml_node components);

// Every element child of Presets is one preset: menu entry i is element
// child i, the one the run file writer takes for that entry, so a comment or
// stray text in a hand-edited filter changes nothing.
int32_t presetCount(pugi::xml_node presets);

// The preset menu's entries: "Preset 0" up to "Preset <count - 1>".
QStringList presetTitles(int32_t count);

// "<name> by:<author>", with words standing in for a name or author the
// filter does not give.
QString filterInfoLine(const std::optional<QString>& name, const std::optional<QString>& author);

// How long a filter's texts are shown: a label laid out for a name of
// megabytes would hold the window up for seconds, and none is read that far.
inline constexpr qsizetype kInfoLineLength = 200;
inline constexpr qsizetype kInfoToolTipLength = 10000;

// `text` cut to at most `limit` characters, the last of them "…" when it
// was cut; never inside a character made of two UTF-16 units.
QString elidedText(const QString& text, qsizetype limit);
