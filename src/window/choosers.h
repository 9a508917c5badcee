#pragma once
// The plain parts of the path choosers, the stored settings and the donation
// action: what a chooser is asked to offer, and which speech command says
// thank you on this platform.

#include "window/platform/desktop.h"

#include <QString>
#include <QStringList>
#include <optional>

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
// The panes' sizes: the main splitter's state, then the middle one's.
inline constexpr char kPaneSizesKey[] = "PANESIZES";

// The path without its last component, trailing slashes ignored:
// "/work/renders" and "/work/renders/" give "/work", "/work" gives "/",
// a bare name gives "".
QString deletingLastPathComponent(const QString& path);

// A chooser for `path`: it starts in the folder that holds the path, with the
// path preselected; with no path it opens at the dialog's own default place.
OpenPanelRequest chooserRequest(const std::optional<QString>& path, bool canChooseFiles, bool canChooseDirectories,
                                const QStringList& types = {});

// The command line that says "Thank You!" with the first speech command found
// in `searchPaths` (the PATH when empty): say, spd-say, then espeak-ng.
// Empty when there is none.
QString speechCommandLine(const QStringList& searchPaths = {});

// The input image chooser's file types: the image formats Qt reads, then
// every file.
QStringList imageNameFilters();
