#include "core/filter/filter_loader.h"

#include "core/filter/filter_file.h"
#include "core/filter/filter_nodes.h"
#include "core/filter/preset_names.h"
#include "core/platform/xml_document.h"

#include <cstring>

LoadedFilter loadFilter(const std::optional<QString>& path)
{
    // The controls of a large filter take about as long to read as the
    // parser's walk of the whole tree for its last checks, so they are read
    // beside it; they count once the document has passed those checks.
    LoadedFilter taken;
    XmlParseResult parsed = readFilterFile(path, [&taken](const pugi::xml_document& document) {
        const pugi::xml_node root = document.document_element();
        if (std::strcmp(root.name(), "Filter") == 0)
            takeFilterElements(root, taken);
    });
    LoadedFilter failed;
    failed.hash = parsed.hash;
    if (!parsed.document) {
        failed.error = Problem{QStringLiteral("Error:"), QStringLiteral("XML doc parse error:%1").arg(parsed.error)};
        return failed;
    }
    const pugi::xml_node root = parsed.document->document_element();
    if (std::strcmp(root.name(), "Filter") != 0) {
        // Not a filter: nothing of it may reach a run file.
        failed.error = Problem{QStringLiteral("Error:"),
                               QStringLiteral("Expected root=<Filter>, got <%1>, bailing out").arg(xmlText(root.name()))};
        return failed;
    }
    taken.document = std::move(parsed.document);
    taken.hash = parsed.hash;
    return taken;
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
