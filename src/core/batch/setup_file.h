#pragma once
// Setup files (.kvbatch): a batch setup saved as JSON with a format version,
// readable and diffable. They hold the whole setup but the loaded document:
// the filter by path (relative to the setup file when it sits beside or
// below it) and hash, and each record that differs from what a fresh load
// of the filter gives, by its control id and type.

#include "core/batch/batch_setup.h"
#include "core/problem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

inline const QString kSetupFileSuffix = QStringLiteral("kvbatch");
inline constexpr int kSetupFormatVersion = 1;
// The limits of the cluster settings' numbers, as the settings dialog keeps them.
inline constexpr int32_t kClusterFramesPerTaskMax = 100000;
inline constexpr int32_t kClusterMaxRunningMax = 100000;
inline constexpr int32_t kClusterCpusMax = 1024;
// Render tool processes at once on this computer. A setup may come from a
// computer with more cores than this one; beyond this it is no setup.
inline constexpr int32_t kLocalJobsMax = 1024;

// The setup file's bytes for `setup`, to be written into `setupFolder`.
QByteArray setupFileBytes(const BatchSetup& setup, const QString& setupFolder);

// A setup file as read: everything but the filter itself, which is not
// loaded; `records` holds the stored ones only, and a relative filter path
// is made absolute against the setup file's folder.
struct StoredSetup {
    BatchSetup setup;              // the defaults when refused
    std::optional<Problem> error;  // "Error:" and what is wrong, naming the file
};
// Reads and checks a setup file: valid JSON, a known format version, values
// of the right kind within the limits the window's fields keep, radio titles
// the layout offers (format_titles.h), and a file name prefix that keeps the
// images in the output folder and holds no control character. A key that is
// absent keeps its default, but for "sweepRule": a file without one was
// saved before there was a rule, and sweeps under SweepRule::Strict.
StoredSetup readSetupFile(const QString& path);

// Puts the stored records' settings (active, mode, range, running value,
// List values) into `loaded`, the records of a fresh load of the filter,
// matching them by control id and type, the n-th stored record of an id and
// type to the n-th loaded one. Returns the stored records left without a
// match, named as the parameter list names them.
QStringList applyStoredRecords(std::vector<ControlRecord>& loaded, const std::vector<ControlRecord>& stored);
// "not in the filter any more: Glow, Hue": the warning about those records.
QString missingControlsMessage(const QStringList& names);

// A setup file opened whole: read, its filter loaded (the loader's own
// messages when that fails), its records put into the filter's. The filter
// must exist and have the preset the setup chooses, and each stored record
// that finds its control must keep to that control's limits (controlLimits)
// in its From, To, running value and List values: one that does not is
// refused, naming the row, the value and the limits, and is never moved
// within them. A setup saved before any filter was chosen opens without one.
struct OpenedSetup {
    BatchSetup setup;
    std::optional<Problem> error;
    QStringList missingControls;  // stored records the filter no longer has
    bool filterChanged = false;   // the filter's bytes differ from the ones the setup was made with
};
OpenedSetup openSetupFile(const QString& path);

// A row changed as a setup file's record of it would change it: `changes`
// holds the keys of a record that change ("active", "mode", "from", "to",
// "running", "list"), everything else stays as `record`, the row as the
// filter gives it, has it. The changed row is read and checked as a setup
// file's record is (a mode its editor offers, List values that read, From
// below To, the control's limits) and `record` takes it only when all pass.
// Returns what is wrong, naming the row and the value, or "".
QString changeRecord(ControlRecord& record, const QJsonObject& changes);

// "Slider", "IntSlider", "Angle", "Checkbox", "Variation": a control type
// as setup files name it; none for a code that is none of these.
std::optional<QString> controlTypeName(int32_t type);
// The modes the editor page of `type` offers, by the names setup files give
// them ("Sweep" for a check box's Toggle): Spread needs a range, so a check
// box has none; the Variations row takes List (the one number Vary Around
// keeps) but neither Spread nor Grid, whose neighbouring numbers look
// nothing alike.
QStringList modeNamesOffered(int32_t type);

// contentHash() of a file's bytes, or empty when it cannot be read.
QString fileHash(const QString& path);
