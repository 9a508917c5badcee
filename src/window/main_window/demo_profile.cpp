/*
 * Looks up the demo's paths, then redirects the process's settings to a folder of their own and
 * fills them. The lookup only checks for files; the redirect changes process-wide state and
 * reaches only QSettings objects constructed afterwards.
 */
#include "window/main_window/demo_profile.h"

#include "window/setup/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// The first candidate that is a regular file wins, so order is preference. Cleaning folds the ".."
// steps: /usr/bin/../share/a becomes /usr/share/a.
QString firstFile(const QStringList& candidates)
{
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QString();
}

}  // namespace

DemoProfile findDemoProfile(const QString& applicationDir, const QString& dataHome)
{
    const QDir bin(applicationDir);
    DemoProfile profile;
    profile.folder = QDir(dataHome).filePath(QStringLiteral("kvbatch/demo"));
    profile.output = QDir(profile.folder).filePath(QStringLiteral("output"));
    profile.tool = firstFile({bin.filePath(QStringLiteral("kvbatch-demo-render")),
                              bin.filePath(QStringLiteral("../tools/demo-render/demo-render"))});
    profile.filter = firstFile({bin.filePath(QStringLiteral("../share/kvbatch/examples/ripple.kvxml")),
                                QStringLiteral(KVBATCH_SOURCE_EXAMPLES "/ripple.kvxml")});
    return profile;
}

std::optional<QString> useDemoProfile(const DemoProfile& profile)
{
    // Both: QSettings reads its folder from here, and the check for an
    // unusable settings file looks where XDG_CONFIG_HOME says. The render
    // tool inherits it, as it does under script/run's demo profile.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(profile.folder));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.folder);
    // Creates the profile folder too, since the output folder lies inside it.
    QDir().mkpath(profile.output);
    QSettings settings;
    // The output path marks a profile already set up: it is the one key written whether or not the
    // tool and filter were found.
    if (!settings.contains(QLatin1String(kOutputPathKey))) {
        if (!profile.tool.isEmpty())
            settings.setValue(QLatin1String(kToolPathKey), profile.tool);
        if (!profile.filter.isEmpty())
            settings.setValue(QLatin1String(kFilterPathKey), profile.filter);
        settings.setValue(QLatin1String(kOutputPathKey), profile.output);
        settings.sync();
    }
    // Checked on every run, against what was found now, not what is stored. With both missing,
    // only the tool is reported.
    if (profile.tool.isEmpty())
        return QStringLiteral("The demo's render tool, kvbatch-demo-render, is not installed beside kvbatch.");
    if (profile.filter.isEmpty())
        return QStringLiteral("The demo's filter, ripple.kvxml, is not installed among kvbatch's examples.");
    return std::nullopt;
}
