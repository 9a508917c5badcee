#include "core/filter/filter_loader.h"

#include "core/filter/filter_file.h"
#include "core/filter/filter_nodes.h"
#include "core/filter/preset_names.h"
#include "core/platform/xml_document.h"

#include <cstring>

namespace {

// What the root gives but for the controls: the preset count and names,
// the name and the author.
void takeFilterDetails(pugi::xml_node root, LoadedFilter& loaded)
{
    // Each Information replaces what the one before it gave; the run files
    // take their preset from the first Presets.
    for (pugi::xml_node child : root.children()) {
        if (isElement(child, "Presets")) {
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

}  // namespace

LoadedFilter loadFilter(const std::optional<QString>& path)
{
    // The controls of a large filter take about as long to read as a tenth
    // of its parse, so they are read beside it.
    LoadedFilter taken;
    const ElementBeside components{"Components", [&taken](pugi::xml_node element) {
                                       if (element)
                                           taken.controls = controlsFromComponents(element);
                                       else
                                           taken.controls.reset();
                                   }};
    XmlParseResult parsed = readFilterFile(path, components);
    LoadedFilter failed;
    failed.hash = parsed.hash;
    if (!parsed.document) {
        failed.error = Problem{QStringLiteral("Error:"), QStringLiteral("XML doc parse error:%1").arg(parsed.error)};
        return failed;
    }
    const pugi::xml_node root = parsed.document->document_element();
    if (std::strcmp(root.name(), "Filter") != 0) {
        // Not a filter: nothing of it may reach a run file.
        failed.error =
            Problem{QStringLiteral("Error:"),
                    QStringLiteral("Expected root=<Filter>, got <%1>, bailing out").arg(xmlText(root.name()))};
        return failed;
    }
    takeFilterDetails(root, taken);
    taken.document = std::move(parsed.document);
    taken.hash = parsed.hash;
    return taken;
}

void takeFilterElements(pugi::xml_node root, LoadedFilter& loaded)
{
    if (const pugi::xml_node components = lastChildElement(root, "Components"))
        loaded.controls = controlsFromComponents(components);
    takeFilterDetails(root, loaded);
}
