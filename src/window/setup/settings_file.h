#pragma once
// The file QSettings keeps kvbatch's settings in: looked at before anything
// reads it, so a pipe or a device put at its path cannot hold start-up up,
// and its writes checked, so a choice that cannot be remembered is said so.

#include <QString>
#include <QStringList>

// The keys of the four stored paths.
inline constexpr char kToolPathKey[] = "TOOLPATH";
inline constexpr char kOutputPathKey[] = "OUTPATH";
inline constexpr char kImagePathKey[] = "IMAGEPATH";
inline constexpr char kFilterPathKey[] = "FILTERPATH";
// The render tools this user has chosen or answered Run It for: a list of
// paths. A setup naming any other tool asks before Start runs it.
inline constexpr char kConfirmedToolsKey[] = "CONFIRMEDTOOLS";
// The setups last opened or saved, most recent first: a list of paths.
inline constexpr char kRecentSetupsKey[] = "RECENTSETUPS";
// The main window's size and place (QWidget::saveGeometry), and the width
// of the table's Control column and the room the Mode column has beside
// it: a list of two numbers, whose ratio a table of another width keeps.
inline constexpr char kWindowGeometryKey[] = "WINDOWGEOMETRY";
inline constexpr char kColumnWidthsKey[] = "COLUMNWIDTHS";
// The panes' sizes: the main splitter's state, then the middle one's, then
// the scale they were kept at (the window's device pixel ratio).
inline constexpr char kPaneSizesKey[] = "PANESIZES";

class Desktop;
class QSettings;
class QWidget;

// The files QSettings reads for this application's user settings, without
// opening them: the application's own first, then the organisation's.
QStringList userSettingsFiles();

// When one of those files is there but is no regular file, QSettings is
// pointed at an empty folder of its own for the rest of the run: the
// settings are taken as missing and nothing is written over that file. Says
// so in one log line. Call before anything makes a QSettings.
void avoidUnusableSettingsFile(Desktop& desktop);

// settings.sync() for the window `widget` is in (see
// MainWindow::syncSettings).
void syncSettings(QSettings& settings, QWidget& widget);
