#pragma once
// Run files: one copy of the loaded filter per frame, in which the selected
// preset has become the only preset, DefaultPreset, and carries the frame's
// values from the variation engine.

#include "core/batch/variation_engine.h"
#include "core/filter/control_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <optional>
#include <pugixml.hpp>
#include <vector>

// The element child at `presetIndex` of the root's first Presets element
// (only elements count, as in the preset menu), turned into a DefaultPreset
// element; a null node when there is no Presets or no element at that index.
pugi::xml_node getPresetFromRoot(pugi::xml_node root, int presetIndex);
// A new element "DefaultPreset", placed beside `preset`, into which every
// child of `preset` has been moved in order; the preset's own name and
// attributes stay behind.
pugi::xml_node makeDefaultPresetFromPreset(pugi::xml_node preset);
// Makes `defaultPreset` the only child of the root's first Presets element.
void setPreset(pugi::xml_node defaultPreset, pugi::xml_node root);

// The run file of one batch, made ready once for all its frames. Within a
// batch only the values change from frame to frame: which records take
// part, their modes and the selected preset stay the same. So the copy,
// DefaultPreset and every removal and addition of a value attribute are done
// once, the result is serialised once with a marker in each value written,
// and a frame only puts its texts between the pieces. The bytes are the same
// as a fresh copy per frame would give.
class PreparedRunFile {
public:
    // `filter` may be null (no filter loaded): the preset is then not found.
    PreparedRunFile(const pugi::xml_document* filter, int presetIndex, const std::vector<ControlRecord>& records);

    bool presetFound() const { return mPresetFound; }

    // Runs the engine step of every active record, in list order, and returns
    // the frame's run file as pieces in their order: stretches of the
    // prepared bytes and the frame's texts between them, valid until the
    // next call. `records` is the list the run file was prepared for; the
    // calls are the batch's frames 0, 1, 2 … in order, and the first also
    // draws what the batch's Spread records take (BatchVariation). Sweeps
    // follow `sweepRule`, the batch's. A record whose mode gives no values
    // takes no step and leaves its control as the preset holds it.
    const std::vector<QByteArrayView>& nextFrame(std::vector<ControlRecord>& records, int32_t frameCount,
                                                 SweepRule sweepRule, const RandomGenerator& generator = ::random);

    // One text per active record, in list order: what the last frame's run
    // file holds from that record, or empty when it holds nothing from it
    // (no matching control, overwritten by a later record, mode unknown).
    const QStringList& frameTexts() const { return mTexts; }

private:
    struct Writer {
        size_t record;  // index into the records list
        bool steps;     // its mode gives values (modeGivesValues): the engine runs for it
        bool inFile;    // the run file holds a value it wrote
    };
    struct Slot {
        qsizetype offset;  // where in mSkeleton the value goes
        size_t writer;     // index into mWriters
    };

    bool mPresetFound = false;
    // Made by the first frame, from the generator the frames draw from.
    std::optional<BatchVariation> mVariation;
    int32_t mFrame = 0;            // the frame the next call makes
    QByteArray mSkeleton;          // the run file without the values written
    std::vector<Writer> mWriters;  // the active records, in list order
    std::vector<Slot> mSlots;      // in file order
    QStringList mTexts;
    std::vector<QByteArray> mValues;      // the frame's texts, per writer
    std::vector<QByteArrayView> mPieces;  // the frame's run file
};

// The filter file's bytes for "Keep as Preset…": `filter` with one more
// preset after the others, a copy of the one at `presetIndex` named `name`
// (in the attribute the copied preset names itself with, name-en when it
// has none), into which each active record of `records` puts the text of
// `texts` at its place in list order, where a frame's run file puts it.
// A record with an empty text leaves the copied value. Empty when the
// filter has no such preset.
QByteArray filterWithKeptPreset(const pugi::xml_document& filter, int presetIndex,
                                const std::vector<ControlRecord>& records, const QStringList& texts,
                                const QString& name);
