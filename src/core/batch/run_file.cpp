#include "core/batch/run_file.h"

#include "core/platform/xml_document.h"

#include <QRandomGenerator>
#include <cstring>
#include <utility>

pugi::xml_node getPresetFromRoot(pugi::xml_node root, int presetIndex)
{
    const pugi::xml_node presets = root.child("Presets");
    if (!presets || presetIndex < 0)
        return {};
    pugi::xml_node preset = presets.first_child();
    for (int i = 0; preset && i < presetIndex; ++i)
        preset = preset.next_sibling();
    if (!preset)
        return {};
    return makeDefaultPresetFromPreset(preset);
}

pugi::xml_node makeDefaultPresetFromPreset(pugi::xml_node preset)
{
    pugi::xml_node defaultPreset = preset.parent().insert_child_after("DefaultPreset", preset);
    while (pugi::xml_node child = preset.first_child())
        defaultPreset.append_move(child);
    return defaultPreset;
}

void setPreset(pugi::xml_node defaultPreset, pugi::xml_node root)
{
    pugi::xml_node presets = root.child("Presets");
    pugi::xml_node child = presets.first_child();
    while (child) {
        const pugi::xml_node next = child.next_sibling();
        if (child != defaultPreset)
            presets.remove_child(child);
        child = next;
    }
    presets.append_move(defaultPreset);
}

namespace {

// The value attributes written into the copy and the writer each belongs to.
// A later removal takes an attribute out of the list, so what is left is
// exactly what the file will hold.
class Written {
public:
    void add(pugi::xml_node node, const char* name, size_t writer)
    {
        mList.emplace_back(node.append_attribute(name), writer);
    }
    void remove(pugi::xml_node node, const char* name)
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute)
            return;
        std::erase_if(mList, [&](const auto& entry) { return entry.first == attribute; });
        node.remove_attribute(attribute);
    }
    const std::vector<std::pair<pugi::xml_attribute, size_t>>& list() const { return mList; }

private:
    std::vector<std::pair<pugi::xml_attribute, size_t>> mList;
};

pugi::xml_node controlWithId(pugi::xml_node controls, const QString& id)
{
    const QByteArray wanted = id.toUtf8();
    for (pugi::xml_node control = controls.first_child(); control; control = control.next_sibling()) {
        if (control.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute attribute = control.attribute("id");
        if (attribute && wanted == attribute.value())
            return control;
    }
    return {};
}

void writeRecord(const ControlRecord& record, size_t writer, pugi::xml_node settings,
                 pugi::xml_node controls, Written& written)
{
    if (record.controlType == Variation) {
        if (settings) {
            written.remove(settings, "variation");
            written.add(settings, "variation", writer);
        }
        return;
    }
    const pugi::xml_node control = controls ? controlWithId(controls, record.controlId) : pugi::xml_node();
    for (pugi::xml_node child = control.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const pugi::char_t* name = child.name();
        if (std::strcmp(name, "Value") == 0) {
            written.remove(child, "value");
            if (record.controlType == Slider || record.controlType == Angle
                || record.controlType == IntSlider)
                written.add(child, "value", writer);
        } else if (std::strcmp(name, "Checked") == 0) {
            written.remove(child, "value");
            if (record.controlType == Checkbox)
                written.add(child, "value", writer);
        }
    }
}

QByteArray newMarkerPrefix()
{
    return "kvbatch-value-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "-";
}

} // namespace

PreparedRunFile::PreparedRunFile(const pugi::xml_document* filter, int presetIndex,
                                 const std::vector<ControlRecord>& records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].isActive()) {
            const bool steps = records[i].popState == Random || records[i].popState == Sweep;
            mWriters.push_back({i, steps, false});
        }
    }
    mTexts.resize(qsizetype(mWriters.size()));
    mValues.resize(mWriters.size());
    if (!filter)
        return;

    pugi::xml_document copy;
    copy.reset(*filter);
    const pugi::xml_node root = copy.document_element();
    const pugi::xml_node defaultPreset = getPresetFromRoot(root, presetIndex);
    if (!defaultPreset)
        return;
    mPresetFound = true;
    setPreset(defaultPreset, root);

    pugi::xml_node settings;
    pugi::xml_node controls;
    for (pugi::xml_node child = defaultPreset.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Settings") == 0)
            settings = child;
        else if (std::strcmp(child.name(), "Controls") == 0)
            controls = child;
    }

    Written written;
    for (size_t w = 0; w < mWriters.size(); ++w) {
        if (mWriters[w].steps)
            writeRecord(records[mWriters[w].record], w, settings, controls, written);
    }
    for (const auto& entry : written.list())
        mWriters[entry.second].inFile = true;

    // Serialise once with a marker in every value, then cut the bytes at
    // the markers. The prefix is drawn anew until no text of the filter
    // itself contains it.
    const auto& values = written.list();
    QByteArray bytes;
    QByteArray prefix;
    qsizetype found = -1;
    while (found != qsizetype(values.size())) {
        prefix = newMarkerPrefix();
        for (size_t s = 0; s < values.size(); ++s) {
            const QByteArray marker = prefix + QByteArray::number(qulonglong(s)) + ";";
            pugi::xml_attribute attribute = values[s].first;
            attribute.set_value(marker.constData());
        }
        bytes = xmlBytes(copy);
        found = bytes.count(prefix);
    }

    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf(prefix); at >= 0; at = bytes.indexOf(prefix, from)) {
        mSkeleton.append(bytes.constData() + from, at - from);
        const qsizetype numberStart = at + prefix.size();
        const qsizetype end = bytes.indexOf(';', numberStart);
        const size_t slot = bytes.mid(numberStart, end - numberStart).toULongLong();
        mSlots.push_back({mSkeleton.size(), values[slot].second});
        from = end + 1;
    }
    mSkeleton.append(bytes.constData() + from, bytes.size() - from);
}

const std::vector<QByteArrayView>& PreparedRunFile::nextFrame(std::vector<ControlRecord>& records, int32_t frameCount,
                                                              const RandomGenerator& generator)
{
    for (size_t w = 0; w < mWriters.size(); ++w) {
        mTexts[qsizetype(w)].clear();
        mValues[w].clear();
        if (!mWriters[w].steps)
            continue;
        const std::optional<FrameValue> value = variationStep(records[mWriters[w].record], frameCount, generator);
        if (!value || !mWriters[w].inFile)
            continue;
        mTexts[qsizetype(w)] = frameValueText(*value);
        mValues[w] = mTexts[qsizetype(w)].toUtf8();
    }

    mPieces.clear();
    const QByteArrayView skeleton(mSkeleton);
    qsizetype from = 0;
    for (const Slot& slot : mSlots) {
        mPieces.push_back(skeleton.sliced(from, slot.offset - from));
        mPieces.push_back(mValues[slot.writer]);
        from = slot.offset;
    }
    mPieces.push_back(skeleton.sliced(from));
    return mPieces;
}
