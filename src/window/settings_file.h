#pragma once
// The file QSettings keeps kvbatch's settings in: looked at before anything
// reads it, so a pipe or a device put at its path cannot hold start-up up,
// and its writes checked, so a choice that cannot be remembered is said so.

#include <QString>
#include <QStringList>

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
// BatchController::syncSettings).
void syncSettings(QSettings& settings, QWidget& widget);
