#pragma once
// The plain parts of the path choosers and the donation action: what a
// chooser is asked to offer, and which speech command says thank you on this
// platform.

#include "window/platform/desktop.h"

#include <QString>
#include <QStringList>
#include <optional>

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
