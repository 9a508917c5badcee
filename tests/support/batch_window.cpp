/*
 * Opens a batch window set up for a small run and gives tests the paths and log text they check
 * afterwards. Settings go into the store first, then the controller is created and its widgets are
 * filled in. freshBatchFolder empties that same store, so it has to be called before
 * startBatchWindow. The remaining helpers only build paths or filter recorded lines.
 */
#include "support/batch_window.h"

#include "core/run/run_log_file.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>

std::unique_ptr<BatchController> startBatchWindow(Desktop& desktop, const QString& tool, const QString& out)
{
    // The paths are stored and synced before the controller exists, so they are there when
    // loadWindow runs.
    QSettings settings;
    settings.setValue("TOOLPATH", tool);
    settings.setValue("OUTPATH", out);
    settings.setValue("FILTERPATH", fixturePath("run/four_kinds.kvxml"));
    settings.sync();
    auto c = std::make_unique<BatchController>(desktop);
    c->loadWindow();
    c->window()->show();
    c->ui.mFrameCountField->setText("3");
    c->ui.mWidthField->setText("24");
    c->ui.mHeightField->setText("16");
    c->ui.mFileNamePrefixField->setText("img");
    // Suffix style 0 and format 1 name the first image img-1.png.
    c->ui.mFileNameSuffixPopup->setCurrentIndex(0);
    c->ui.mFileTypePopup->setCurrentIndex(1);
    c->ui.mOS_Cleanup->setChecked(true);
    c->ui.mOS_Logfile->setChecked(true);
    c->ui.mOS_Manifest->setChecked(false);
    return c;
}

QString freshBatchFolder(std::unique_ptr<QTemporaryDir>& dir)
{
    resetSettings();
    // Assigning a new folder destroys the one `dir` held before and removes it from disk.
    dir = std::make_unique<QTemporaryDir>();
    const QString out = dir->filePath("out");
    return dir->isValid() && QDir().mkpath(out) ? out : QString();
}

ToolEnvironment::ToolEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values)
{
    // The variables are set for the whole process. Their names are kept so that the destructor can
    // unset them.
    for (const auto& [name, value] : values) {
        qputenv(name, value);
        mNames << name;
    }
}

ToolEnvironment::~ToolEnvironment()
{
    for (const QByteArray& name : std::as_const(mNames))
        qunsetenv(name.constData());
}

QStringList runFiles(const QString& folder)
{
    // Sorted as text, so bth-run-10 comes before bth-run-2.
    return QDir(folder).entryList({QStringLiteral("bth-run-*.kvxml")}, QDir::Files, QDir::Name);
}

QString logFilePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("kvbr_logfile.txt"));
}

QString failedLogPath(const QString& folder)
{
    return QDir(folder).filePath(kFailedLogFileName);
}

QString controlFilePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("controlfile.xml"));
}

QString loggedOutput(const RecordingDesktop& desktop)
{
    QString output;
    // The lines are joined with nothing between them.
    for (const QString& line : desktop.logLines)
        if (!line.startsWith(QLatin1String("checkRenderTaskStatus with code=")))
            output += line;
    return output;
}
