#pragma once
// The names a filter gives its presets, for the preset menu. The menu entry
// stays the preset's number, the index the run file writer takes; the name
// only helps the user tell the presets apart.

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

// One name per preset of the Presets element, as presetCount counts them:
// its "name-en" attribute, else its "name", else "".
QStringList presetNames(pugi::xml_node presets);

// "Preset 1: Storm" for a named preset, "Preset 1" for one without a name.
QStringList presetMenuTitles(const QStringList& names);
