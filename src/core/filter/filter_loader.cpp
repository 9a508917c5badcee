#include "core/filter/filter_loader.h"

#include "core/filter/filter_file.h"
#include "core/filter/filter_nodes.h"
#include "core/filter/preset_names.h"
#include "core/platform/xml_document.h"

#include <cstring>

LoadedFilter loadFilter(const std::optional<QString>& path)
{
    LoadedFilter loaded;
    XmlParseResult parsed = readFilterFile(path);
    loaded.document = std::move(parsed.document);
    loaded.hash = parsed.hash;
    if (!loaded.document) {
        loaded.error = Problem{QStringLiteral("Error:"), QStringLiteral("XML doc parse error:%1").arg(parsed.error)};
        return loaded;
    }
    const pugi::xml_node root = loaded.document->document_element();
    if (std::strcmp(root.name(), "Filter") != 0) {
        loaded.error = Problem{QStringLiteral("Error:"),
                               QStringLiteral("Expected root=<Filter>, got <%1>, bailing out").arg(xmlText(root.name()))};
        // Not a filter: nothing of it may reach a run file.
        loaded.document.reset();
        return loaded;
    }
    takeFilterElements(root, loaded);
    return loaded;
}

void takeFilterElements(pugi::xml_node root, LoadedFilter& loaded)
{
    // Each element of a kind replaces what the one before it gave, but for
    // Presets: the run files take their preset from the first.
    for (pugi::xml_node child : root.children()) {
        if (isElement(child, "Components")) {
            loaded.controls = controlsFromComponents(child);
        } else if (isElement(child, "Presets")) {
            if (!loaded.presetCount) {
                loaded.presetCount = presetCount(child);
                loaded.presetNames = presetNames(child);
            }
        } else if (isElement(child, "Information")) {
            loaded.hasInformation = true;
            loaded.author = getAttributeFromNode(child, "author");
            loaded.name = getAttributeFromNode(child, "name-en");
        }
    }
}
