/*
 * Turns elements of a parsed filter into control records, a preset count and display strings. The
 * list of controls is built in two passes: the control elements are picked out by name, then those
 * that carry an id are filled in as records, and the Variations record closes the list. A single
 * element goes through the same type check and the same record filling, so both routes give equal
 * records. No state is kept between calls.
 */
#include "core/filter/filter_nodes.h"

#include "core/platform/int_value.h"
#include "core/platform/xml_document.h"

#include <algorithm>
#include <cstring>

bool isElement(pugi::xml_node node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

namespace {

std::optional<int32_t> controlTypeOfElement(pugi::xml_node node)
{
    if (node.type() != pugi::node_element)
        return std::nullopt;
    // The four names start with four different letters, so one comparison
    // tells, for each of the thousands of elements of a large filter.
    const char* const name = node.name();
    const auto named = [name](const char* element, ControlType type) {
        return std::strcmp(name, element) == 0 ? std::optional<int32_t>(type) : std::nullopt;
    };
    // The letter only selects a candidate; the full comparison still decides, so an element named
    // "Slider" reaches the 'S' case and yields none. An empty name starts with its terminator and
    // falls to the default.
    switch (name[0]) {
    case 'I': return named("IntSliderControl", IntSlider);
    case 'S': return named("SliderControl", Slider);
    case 'A': return named("AngleControl", Angle);
    case 'C': return named("CheckboxControl", Checkbox);
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<QString> getAttributeFromNode(pugi::xml_node node, const char* attribute)
{
    const pugi::xml_attribute found = node.attribute(attribute);
    // pugixml reads a missing attribute's value as "", so without this check absent and empty
    // would look the same.
    if (!found)
        return std::nullopt;
    return xmlText(found.value());
}

namespace {

// The record of a control element of type `type` that carries `id`.
ControlRecord recordOfControl(pugi::xml_node control, int32_t type, pugi::xml_attribute id)
{
    // The type's initial range stands unless a RangeMax replaces its upper end: an IntSlider
    // without one keeps 1 to 1000 and no controlMax.
    ControlRecord record = makeControlRecord(type, QString());
    record.controlId = xmlText(id.value());
    for (pugi::xml_node child = control.first_child(); child; child = child.next_sibling()) {
        if (isElement(child, "Name")) {
            // A later Name without "value-en" leaves the earlier name in place.
            if (const pugi::xml_attribute name = child.attribute("value-en"))
                record.controlName = xmlText(name.value());
        } else if (type == IntSlider && isElement(child, "RangeMax")) {
            const pugi::xml_attribute value = child.attribute("value");
            const int32_t max = intValue(value ? xmlText(value.value()) : QString());
            record.controlMax = max;
            // Set together with controlMax, so a RangeMax of 50 turns the initial 1 to 1000 into 1
            // to 50.
            record.maxValue = max;
        }
    }
    return record;
}

}  // namespace

std::optional<ControlRecord> controlRecordFromNode(pugi::xml_node control)
{
    const std::optional<int32_t> type = controlTypeOfElement(control);
    if (!type)
        return std::nullopt;
    const pugi::xml_attribute id = control.attribute("id");
    if (!id)
        return std::nullopt;
    return recordOfControl(control, *type, id);
}

std::vector<ControlRecord> controlsFromComponents(pugi::xml_node components)
{
    // The control elements are found first, so that the list is sized once:
    // growing it would move every record made so far, again and again, for
    // a filter of thousands of controls.
    struct ControlElement {
        pugi::xml_node node;
        int32_t type;
    };
    std::vector<ControlElement> elements;
    for (pugi::xml_node child = components.first_child(); child; child = child.next_sibling()) {
        if (const std::optional<int32_t> type = controlTypeOfElement(child))
            elements.push_back(ControlElement{child, *type});
    }
    std::vector<ControlRecord> controls;
    // One place more for the Variations record. Elements without an id are counted too, so the
    // size is an upper bound.
    controls.reserve(elements.size() + 1);
    for (const ControlElement& element : elements) {
        if (const pugi::xml_attribute id = element.node.attribute("id"))
            controls.push_back(recordOfControl(element.node, element.type, id));
    }
    controls.push_back(generateVariationsSettings());
    return controls;
}

int32_t presetCount(pugi::xml_node presets)
{
    int32_t count = 0;
    // presetAt() in preset_values.cpp counts element children in the same way; if the two
    // differed, a menu entry would read another preset's values.
    for (pugi::xml_node child = presets.first_child(); child; child = child.next_sibling())
        count += child.type() == pugi::node_element ? 1 : 0;
    return count;
}

QStringList presetTitles(int32_t count)
{
    QStringList titles;
    titles.reserve(count);
    for (int32_t i = 0; i < count; ++i)
        titles << QStringLiteral("Preset %1").arg(i);
    return titles;
}

QString filterInfoLine(const std::optional<QString>& name, const std::optional<QString>& author)
{
    // Both texts go into one arg() call: with two chained calls, a name containing "%2" would have
    // the author put inside it.
    return QStringLiteral("%1 by:%2")
        .arg(name.value_or(QStringLiteral("Untitled")), author.value_or(QStringLiteral("unknown")));
}

QString elidedText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // One unit is left for the ellipsis, so a longer text with a limit of 200 keeps 199. The floor
    // of 0 matters because left() returns the whole text for a negative count.
    qsizetype kept = std::max<qsizetype>(limit - 1, 0);
    if (kept > 0 && text[kept - 1].isHighSurrogate())
        --kept;
    return text.left(kept) + u'\u2026';
}
