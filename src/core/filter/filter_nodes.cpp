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
    static constexpr struct {
        const char* element;
        ControlType type;
    } kControls[] = {
        {"IntSliderControl", IntSlider},
        {"SliderControl", Slider},
        {"AngleControl", Angle},
        {"CheckboxControl", Checkbox},
    };
    for (const auto& control : kControls) {
        if (std::strcmp(node.name(), control.element) == 0)
            return control.type;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> getAttributeFromNode(pugi::xml_node node, const char* attribute)
{
    const pugi::xml_attribute found = node.attribute(attribute);
    if (!found)
        return std::nullopt;
    return xmlText(found.value());
}

std::optional<QString> getIDFromNode(pugi::xml_node node)
{
    return getAttributeFromNode(node, "id");
}

std::optional<ControlRecord> controlRecordFromNode(pugi::xml_node control)
{
    const std::optional<int32_t> type = controlTypeOfElement(control);
    if (!type)
        return std::nullopt;
    const std::optional<QString> id = getIDFromNode(control);
    if (!id)
        return std::nullopt;

    ControlRecord record = makeControlRecord(*type, *id);
    for (pugi::xml_node child : control.children()) {
        if (isElement(child, "Name")) {
            if (std::optional<QString> name = getAttributeFromNode(child, "value-en"))
                record.controlName = std::move(name);
        } else if (*type == IntSlider && isElement(child, "RangeMax")) {
            const int32_t max = intValue(getAttributeFromNode(child, "value").value_or(QString()));
            record.controlMax = max;
            record.maxValue = max;
        }
    }
    return record;
}

std::vector<ControlRecord> controlsFromComponents(pugi::xml_node components)
{
    std::vector<ControlRecord> controls;
    for (pugi::xml_node child : components.children()) {
        if (std::optional<ControlRecord> record = controlRecordFromNode(child))
            controls.push_back(std::move(*record));
    }
    controls.push_back(generateVariationsSettings());
    return controls;
}

int32_t presetCount(pugi::xml_node presets)
{
    int32_t count = 0;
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
    return QStringLiteral("%1 by:%2").arg(name.value_or(QStringLiteral("Untitled")),
                                          author.value_or(QStringLiteral("unknown")));
}

QString elidedText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype kept = std::max<qsizetype>(limit - 1, 0);
    if (kept > 0 && text[kept - 1].isHighSurrogate())
        --kept;
    return text.left(kept) + u'\u2026';
}
