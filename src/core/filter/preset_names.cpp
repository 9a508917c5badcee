/*
 * Turns the element children of a Presets node into menu texts: presetNames reads one name for
 * each, and presetMenuTitles numbers them by place in that list.
 */
#include "core/filter/preset_names.h"

#include "core/filter/filter_nodes.h"

QStringList presetNames(pugi::xml_node presets)
{
    QStringList names;
    for (pugi::xml_node child = presets.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // An element without a name still adds an empty entry; skipping it would shift the number
        // of every later preset.
        std::optional<QString> name = getAttributeFromNode(child, "name-en");
        if (!name || name->simplified().isEmpty())
            name = getAttributeFromNode(child, "name");
        // One line in the menu, whatever breaks the file has in the name.
        names << name.value_or(QString()).simplified();
    }
    return names;
}

QStringList presetMenuTitles(const QStringList& names)
{
    QStringList titles;
    titles.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString number = QStringLiteral("Preset %1").arg(i);
        titles << (names[i].isEmpty() ? number : number + QStringLiteral(": ") + names[i]);
    }
    return titles;
}
