#pragma once
// The preset pop-up, kept quick for a filter of a million presets. Every
// preset stays in it: the batch takes any of them by its index.

#include <QStringList>

class QComboBox;

// From this many entries on the pop-up is a plain list under the box, of
// entries all one line high: sizing itself to its widest entry, the style's
// menu placed over the current entry and a list of entries of any height
// measure every one of them first, which takes seconds at a million. Below
// it the menu keeps its usual look.
inline constexpr int kLongPresetMenu = 1000;

// Lets `popup` follow its entry count from now on.
void keepPresetMenuQuick(QComboBox& popup);

// Gives `popup` the entries `titles`, the first one chosen when there are
// any. Entries that are already these stay: a reload of the same filter
// lays out and paints no new menu.
void showPresetTitles(QComboBox& popup, const QStringList& titles);
