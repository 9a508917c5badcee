#pragma once
// The filter the window works on: its file, the parsed document and its
// hash, the rows (the controls list) and the rows as its load gave them, the
// presets, its name and author. It knows no widgets: it loads and reloads,
// and says what changed; the panels show it.

#include "core/batch/batch_setup.h"
#include "core/filter/control_record.h"
#include "core/filter/filter_loader.h"
#include "core/platform/content_hash.h"
#include "core/problem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class FilterSession : public QObject {
    Q_OBJECT
public:
    FilterSession() = default;

    // The filter file chosen, none before one is; a file that did not load
    // stays chosen.
    const std::optional<QString>& path() const { return mFilterPath; }
    void setPath(const std::optional<QString>& path);
    // The parsed filter; null while none has loaded.
    const std::shared_ptr<const pugi::xml_document>& document() const { return mFilterDoc; }
    const ContentHash& hash() const { return mFilterHash; }

    // Reads path() into the document and, when its root is Filter, into the
    // rows, the presets, name and author. What the file does not supply
    // keeps its earlier value; a file that does not load leaves the rows,
    // presets and name as they were and sends problem().
    void load();
    // Forgets the parsed filter, as a file that does not load does; the
    // path and the rows stay.
    void unload();
    // Loads path() again. Each row keeps its settings where the filter
    // still has a control of its id and type; the names of the rows that
    // lost theirs come back (none when the file did not load).
    QStringList reload();
    // What a loaded filter gives, for a load and for an opened setup alike.
    void show(LoadedFilter loaded);
    // An opened setup's filter as a load of its document gives it: its
    // rows, presets, name and author.
    void showFilterOf(const BatchSetup& setup);
    // The setup's path, document, hash, rows and sweep rule, taken as they
    // are: nothing is loaded.
    void takeSetup(const BatchSetup& setup);

    // The rows, one per control of the filter, in its order.
    std::vector<ControlRecord>& records() { return mControlsArray; }
    const std::vector<ControlRecord>& records() const { return mControlsArray; }
    // The rows a batch has moved on (or put back): their running values.
    void setRecords(std::vector<ControlRecord> records);
    // Whether any row differs from what loading the filter gave it.
    bool rowsCarrySettings() const { return mControlsArray != mLoadedControls; }

    int32_t presetCount() const { return mPresetCount; }
    const std::optional<QString>& name() const { return mFilterName; }
    const std::optional<QString>& author() const { return mAuthor; }
    // Sweeps onto To in every new setup; an opened setup brings its own.
    SweepRule sweepRule() const { return mSweepRule; }

    // The filter's share of a batch: its path, document, hash, rows and
    // sweep rule.
    void readInto(BatchSetup& setup) const;

signals:
    // The path or the document changed: the fields, the title and what
    // Start still needs follow.
    void changed();
    // The rows are about to be replaced, and have been.
    void rowsAboutToBeReplaced();
    void rowsReplaced();
    // The preset titles the filter offers, in its order.
    void presetsChanged(const QStringList& titles);
    // The line that names the filter and its author, or the file that did
    // not load.
    void infoLineChanged(const QString& line);
    // A file that could not be loaded, as its alert says it.
    void problem(const Problem& problem);

private:
    std::optional<QString> mFilterPath;
    std::shared_ptr<const pugi::xml_document> mFilterDoc;
    // Of a large filter still being worked out while the window shows it.
    ContentHash mFilterHash;
    std::vector<ControlRecord> mControlsArray;
    // The rows as the filter's load gave them, to tell a row's settings
    // from its defaults.
    std::vector<ControlRecord> mLoadedControls;
    SweepRule mSweepRule = SweepRule::LandsOnTo;
    int32_t mPresetCount = 0;
    std::optional<QString> mAuthor;
    std::optional<QString> mFilterName;
};
