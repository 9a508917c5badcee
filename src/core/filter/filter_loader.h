#pragma once
// Loading a filter file: the parsed document and what kvbatch takes from it,
// the controls list, the preset count, the filter's name and author. What
// the file does not supply is absent here, so the window keeps its earlier
// value for it.

#include "core/filter/control_record.h"
#include "core/platform/content_hash.h"
#include "core/problem.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

struct LoadedFilter {
    // The parsed document; null when the file could not be read or parsed
    // or its root is not Filter.
    std::shared_ptr<pugi::xml_document> document;
    ContentHash hash;  // contentHash() of the bytes read, perhaps still being worked out
    // The alert: "XML doc parse error:…" or "Expected root=<Filter>, …".
    std::optional<Problem> error;

    // From the last element of each kind among the root's children, the
    // presets from the first Presets, the one the run files take them from.
    std::optional<std::vector<ControlRecord>> controls;  // Components
    std::optional<int32_t> presetCount;                  // Presets
    QStringList presetNames;                             //   one per preset, "" for none
    bool hasInformation = false;                         // Information:
    std::optional<QString> name;                         //   "name-en"
    std::optional<QString> author;                       //   "author"
};

LoadedFilter loadFilter(const std::optional<QString>& path);

// What the children of the Filter element `root` give `loaded`: the
// controls, name and author, each from the last element of its kind, and
// the preset count from the first Presets. For a filter already loaded, such as the one a setup file opens.
void takeFilterElements(pugi::xml_node root, LoadedFilter& loaded);
