#pragma once
// --set, --vary, --off and --preset: the rows of a setup changed on the
// command line, each as the window's range editor would change it, and
// checked as a setup file's rows are (changeRecord).

#include "cli/command_line.h"
#include "core/batch/batch_setup.h"

#include <QString>

// Makes the row changes of `overrides`, in the order given, and its preset,
// in `setup`, whose filter is loaded. Returns why one is refused, naming
// the row, the value and the option, or "" when all were made.
QString applyRowChanges(BatchSetup& setup, const BatchOverrides& overrides);

// --preset PRESET for a filter with only `presets` presets.
QString noSuchPreset(int32_t preset, int32_t presets);

// The modes a row of `type` offers, as the editor's mode pop-up names them
// ("Toggle" for a check box's Sweep).
QStringList modeWordsOffered(int32_t type);
