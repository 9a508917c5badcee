#pragma once
// Shared set-up for the tests: the application names the settings store is
// found by, a clean store, and the paths of the checked-in fixtures.

#include <QByteArray>
#include <QMap>
#include <QString>

// Sets organisation and application name to "kvbatch" and empties the store.
void resetSettings();

// A file under tests/fixtures/ or examples/ of the source tree.
QString fixturePath(const QString& name);
QString examplePath(const QString& name);

// The stand-in render tool built with the project.
QString demoRenderPath();
// A copy of it at `path`, ready to run: a render tool this user has never
// chosen, as a setup from someone else names one.
QString copyOfDemoRender(const QString& path);

// Writes `bytes` to `path` (creating folders), for test inputs.
void writeTestFile(const QString& path, const QByteArray& bytes);
QByteArray readTestFile(const QString& path);
// Every file of a folder (hidden ones too) by name, with its bytes.
QMap<QString, QByteArray> folderFiles(const QString& folder);

// A setup as the window holds it right after loading `filterPath`: the
// filter, its hash and its records, nothing varied. A filter that does not
// load ends the test program.
struct BatchSetup;
BatchSetup freshSetup(const QString& filterPath);
