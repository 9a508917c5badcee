/*
 * Finds the value one preset gives a parameter row: first the preset by its index, then, depending
 * on the row's type, either an attribute of its Settings or the control with the row's id in its
 * Controls. The lookups return a null node when nothing matches, and pugixml lets a null node be
 * searched like an empty one, so a missing element ends as no value without a check at each step.
 */
#include "core/filter/preset_values.h"

#include "core/filter/filter_nodes.h"

#include <QByteArray>

namespace {

pugi::xml_node firstElement(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isElement(child, name))
            return child;
    }
    return pugi::xml_node();
}

// The run file writer takes a preset's last Settings and last Controls.
pugi::xml_node lastElement(pugi::xml_node parent, const char* name)
{
    pugi::xml_node last;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isElement(child, name))
            last = child;
    }
    return last;
}

// Element child `index` of the first Presets, as the run file writer counts them.
pugi::xml_node presetAt(pugi::xml_node root, int index)
{
    const pugi::xml_node presets = firstElement(root, "Presets");
    int i = 0;
    for (pugi::xml_node preset = presets.first_child(); preset && index >= 0; preset = preset.next_sibling()) {
        // The index advances on elements alone: with a comment, A and B as children and index 1,
        // the comment is passed over, A is compared as 0 and B is returned.
        if (preset.type() == pugi::node_element && i++ == index)
            return preset;
    }
    return pugi::xml_node();
}

}  // namespace

std::optional<QString> presetValue(pugi::xml_node root, int presetIndex, const ControlRecord& record)
{
    const pugi::xml_node preset = presetAt(root, presetIndex);
    if (!preset)
        return std::nullopt;
    if (record.controlType == Variation)
        return getAttributeFromNode(lastElement(preset, "Settings"), "variation");
    const QByteArray id = record.controlId.toUtf8();
    const pugi::xml_node controls = lastElement(preset, "Controls");
    for (pugi::xml_node control = controls.first_child(); control; control = control.next_sibling()) {
        if (control.type() != pugi::node_element || id != control.attribute("id").value())
            continue;
        // The first control with the id settles the answer: if it lacks the value, the result is
        // none, and a later control with the same id is not tried.
        return getAttributeFromNode(firstElement(control, record.controlType == Checkbox ? "Checked" : "Value"),
                                    "value");
    }
    return std::nullopt;
}
