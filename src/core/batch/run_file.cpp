/*
 * Makes a frame's run file by cutting the filter's XML once into fixed text with gaps, then
 * filling the gaps with that frame's values. The constructor does the XML work: it reduces a copy
 * to the chosen preset, gives the stepping records their attributes and notes where each value
 * belongs. nextFrame then steps the records and lays fixed text and values in turn. The records
 * must keep their order between the two, because they are remembered by index.
 * filterWithKeptPreset shares the attribute writing but adds a finished preset to a copy of the
 * whole filter.
 */
#include "core/batch/run_file.h"

#include "core/platform/xml_document.h"

#include <QRandomGenerator>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

// Changes the document: the preset found gives its children to a new DefaultPreset element, which
// is returned. Null means no Presets element, a negative index or one past the last preset, and
// then nothing has been touched.
pugi::xml_node getPresetFromRoot(pugi::xml_node root, int presetIndex)
{
    pugi::xml_node presets = root.first_child();
    while (presets && !(presets.type() == pugi::node_element && std::strcmp(presets.name(), "Presets") == 0))
        presets = presets.next_sibling();
    if (!presets || presetIndex < 0)
        return {};
    pugi::xml_node preset = presets.first_child();
    for (int i = 0; preset; preset = preset.next_sibling()) {
        // The index goes up for elements only, since the test stops first at a comment or text.
        // With a comment, preset A and preset B, index 1 gives B.
        if (preset.type() == pugi::node_element && i++ == presetIndex)
            break;
    }
    if (!preset)
        return {};
    return makeDefaultPresetFromPreset(preset);
}

pugi::xml_node makeDefaultPresetFromPreset(pugi::xml_node preset)
{
    pugi::xml_node defaultPreset = preset.parent().insert_child_after("DefaultPreset", preset);
    // Each move takes the first child out of the old preset, so the loop ends when none is left
    // and the order is kept. The old preset's attributes stay behind.
    while (pugi::xml_node child = preset.first_child())
        defaultPreset.append_move(child);
    return defaultPreset;
}

void setPreset(pugi::xml_node defaultPreset, pugi::xml_node root)
{
    pugi::xml_node presets = root.child("Presets");
    pugi::xml_node child = presets.first_child();
    while (child) {
        // Taken before the removal, which destroys the child and its link to the next one.
        const pugi::xml_node next = child.next_sibling();
        if (child != defaultPreset)
            presets.remove_child(child);
        child = next;
    }
    presets.append_move(defaultPreset);
}

namespace {

// The value attributes written into the copy and the writer each belongs to,
// in the order they were written. A later removal takes an attribute out,
// so what is left is exactly what the file will hold. Each add and removal
// costs the same however many came before: a preset of tens of thousands
// of controls is written in time in proportion to them.
class Written {
public:
    void add(pugi::xml_node node, const char* name, size_t writer)
    {
        const pugi::xml_attribute attribute = node.append_attribute(name);
        mIndex[attribute.internal_object()] = mList.size();
        mList.push_back({attribute, writer});
    }
    void remove(pugi::xml_node node, const char* name)
    {
        const pugi::xml_attribute attribute = node.attribute(name);
        if (!attribute)
            return;
        if (const auto found = mIndex.find(attribute.internal_object()); found != mIndex.end()) {
            // Blanked, not erased: erasing would shift the later entries and make their positions
            // in mIndex wrong.
            mList[found->second].first = pugi::xml_attribute();
            mIndex.erase(found);
        }
        node.remove_attribute(attribute);
    }
    // What is left, in the order it was written.
    std::vector<std::pair<pugi::xml_attribute, size_t>> list() const
    {
        std::vector<std::pair<pugi::xml_attribute, size_t>> left;
        left.reserve(mIndex.size());
        for (const auto& entry : mList) {
            if (entry.first)
                left.push_back(entry);
        }
        return left;
    }

private:
    // A removed attribute leaves an empty entry behind.
    std::vector<std::pair<pugi::xml_attribute, size_t>> mList;
    std::unordered_map<const pugi::xml_attribute_struct*, size_t> mIndex;
};

// The element children of Controls by their "id"; the first of an id
// counts, as a walk from the start would find it.
class ControlsById {
public:
    explicit ControlsById(pugi::xml_node controls)
    {
        for (pugi::xml_node control = controls.first_child(); control; control = control.next_sibling()) {
            if (control.type() != pugi::node_element)
                continue;
            if (const pugi::xml_attribute id = control.attribute("id"))
                mControls.emplace(std::string_view(id.value()), control);
        }
    }
    pugi::xml_node find(const QString& id) const
    {
        const QByteArray wanted = id.toUtf8();
        const auto found = mControls.find(std::string_view(wanted.constData(), size_t(wanted.size())));
        return found == mControls.end() ? pugi::xml_node() : found->second;
    }

private:
    // The ids point into the document, which outlives this.
    std::unordered_map<std::string_view, pugi::xml_node> mControls;
};

// Makes the attribute but leaves its value empty; the caller fills it through Written::list(). The
// last record on a control wins: if writers 0 and 1 share an id, 1 removes the attribute 0 added,
// and only 1 stays in the list. An unknown control id or a missing Settings element writes
// nothing.
void writeRecord(const ControlRecord& record, size_t writer, pugi::xml_node settings, const ControlsById& controls,
                 Written& written)
{
    if (record.controlType == Variation) {
        if (settings) {
            written.remove(settings, "variation");
            written.add(settings, "variation", writer);
        }
        return;
    }
    const pugi::xml_node control = controls.find(record.controlId);
    for (pugi::xml_node child = control.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const pugi::char_t* name = child.name();
        if (std::strcmp(name, "Value") == 0) {
            written.remove(child, "value");
            if (record.controlType == Slider || record.controlType == Angle || record.controlType == IntSlider)
                written.add(child, "value", writer);
        } else if (std::strcmp(name, "Checked") == 0) {
            written.remove(child, "value");
            if (record.controlType == Checkbox)
                written.add(child, "value", writer);
        }
    }
}

// A preset's Settings and Controls elements; a missing one is null.
struct PresetParts {
    pugi::xml_node settings;
    pugi::xml_node controls;
};
PresetParts presetParts(pugi::xml_node preset)
{
    PresetParts parts;
    for (pugi::xml_node child = preset.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Settings") == 0)
            parts.settings = child;
        else if (std::strcmp(child.name(), "Controls") == 0)
            parts.controls = child;
    }
    return parts;
}

QByteArray newMarkerPrefix()
{
    // Letters, digits and dashes need no XML escaping, so the marker comes out as it went in. The
    // last dash parts the random number from the slot number.
    return "kvbatch-value-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "-";
}

}  // namespace

// mTexts and mValues get one place per active record even without a filter or preset, so nextFrame
// can still step the records and gives empty texts.
PreparedRunFile::PreparedRunFile(const pugi::xml_document* filter, int presetIndex,
                                 const std::vector<ControlRecord>& records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].isActive()) {
            const bool steps = modeGivesValues(records[i]);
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

    const auto [settings, controls] = presetParts(defaultPreset);

    Written written;
    const ControlsById controlsById(controls);
    for (size_t w = 0; w < mWriters.size(); ++w) {
        if (mWriters[w].steps)
            writeRecord(records[mWriters[w].record], w, settings, controlsById, written);
    }
    const std::vector<std::pair<pugi::xml_attribute, size_t>> values = written.list();
    for (const auto& entry : values)
        mWriters[entry.second].inFile = true;

    // Serialise once with a marker in every value, then cut the bytes at
    // the markers. The prefix is drawn anew until no text of the filter
    // itself contains it.
    QByteArray bytes;
    QByteArray prefix;
    qsizetype found = -1;
    // Starting from -1, this runs once even with no values. A count above the number of values
    // means the filter itself holds the prefix.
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

    // The cut drops the markers and notes where each one was. For a="M0;" b="M1;" with M as the
    // prefix, the skeleton is a="" b="" and the slots lie at 3 and 8. The marker's number, not its
    // place in the file, finds the writer, since values are numbered in the order they were
    // written.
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

// Each call is the next frame, counted in mFrame. The pieces point into mSkeleton and mValues, so
// they hold only until the next call or the end of this object.
const std::vector<QByteArrayView>& PreparedRunFile::nextFrame(std::vector<ControlRecord>& records, int32_t frameCount,
                                                              SweepRule sweepRule, const RandomGenerator& generator)
{
    if (!mVariation)
        mVariation.emplace(records, frameCount, generator);
    const int32_t frame = mFrame++;
    for (size_t w = 0; w < mWriters.size(); ++w) {
        // Cleared first, so a record that gives nothing this frame does not repeat the last
        // frame's text.
        mTexts[qsizetype(w)].clear();
        mValues[w].clear();
        if (!mWriters[w].steps)
            continue;
        const size_t index = mWriters[w].record;
        StepInputs inputs = mVariation->inputs(index, frame);
        inputs.sweepRule = sweepRule;
        // Stepped before inFile is looked at: a record whose attribute a later one replaced still
        // moves on and takes any random draws it needs, so the draws of the others do not shift.
        const std::optional<FrameValue> value = variationStep(records[index], frameCount, generator, inputs);
        if (!value || !mWriters[w].inFile)
            continue;
        mTexts[qsizetype(w)] = frameValueText(*value);
        mValues[w] = mTexts[qsizetype(w)].toUtf8();
    }

    mPieces.clear();
    const QByteArrayView skeleton(mSkeleton);
    qsizetype from = 0;
    // Slots are in file order, so each stretch of skeleton begins where the last one ended.
    // Offsets 3 and 8 in 9 bytes give bytes 0 to 3, a value, 3 to 8, a value, then 8 to 9.
    for (const Slot& slot : mSlots) {
        mPieces.push_back(skeleton.sliced(from, slot.offset - from));
        mPieces.push_back(mValues[slot.writer]);
        from = slot.offset;
    }
    mPieces.push_back(skeleton.sliced(from));
    return mPieces;
}

// Gives empty bytes when the filter has no preset at that index.
QByteArray filterWithKeptPreset(const pugi::xml_document& filter, int presetIndex,
                                const std::vector<ControlRecord>& records, const QStringList& texts,
                                const QString& name)
{
    pugi::xml_document copy;
    copy.reset(filter);
    const pugi::xml_node root = copy.document_element();
    pugi::xml_node presets = root.child("Presets");
    pugi::xml_node original;
    for (pugi::xml_node child = presets.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && presetIndex-- == 0) {
            original = child;
            break;
        }
    }
    if (!original)
        return {};
    // The copy goes after the last child, so the presets already there keep their index.
    pugi::xml_node kept = presets.insert_copy_after(original, presets.last_child());
    // "name-en" is used when it is there or when neither is; "name" only when it stands alone.
    const char* nameAttribute = kept.attribute("name-en") || !kept.attribute("name") ? "name-en" : "name";
    if (!kept.attribute(nameAttribute))
        kept.prepend_attribute(nameAttribute);
    kept.attribute(nameAttribute).set_value(name.toUtf8().constData());

    const auto [settings, controls] = presetParts(kept);
    const ControlsById byId(controls);
    Written written;
    qsizetype text = 0;
    for (size_t r = 0; r < records.size(); ++r) {
        if (!records[r].isActive())
            continue;
        // An empty text leaves the preset's own value. The writer here is the place in texts,
        // which counts every active record: with texts "" and "0.5", the second active record
        // writes as 1 and gets "0.5".
        if (text < texts.size() && !texts[text].isEmpty())
            writeRecord(records[r], size_t(text), settings, byId, written);
        ++text;
    }
    for (const auto& [attribute, writer] : written.list()) {
        if (attribute)
            pugi::xml_attribute(attribute).set_value(texts[qsizetype(writer)].toUtf8().constData());
    }
    return xmlBytes(copy);
}
