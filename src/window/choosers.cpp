#include "window/choosers.h"

#include "core/batch/batch_gate.h"
#include "core/batch/setup_file.h"
#include "window/batch_controller.h"
#include "window/editing/parameter_table_model.h"
#include "window/platform/desktop.h"
#include "window/settings_file.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>

// Works on the text alone, without asking the disk. "/a/b//" gives "/a", "/a" gives "/", and a
// bare "b" gives an empty string because it names no folder.
QString deletingLastPathComponent(const QString& path)
{
    qsizetype end = path.size();
    // Trailing slashes are skipped first, or "/a/b/" would yield "/a/b" instead of its parent.
    // Stopping at 1 keeps the root's own slash.
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0)
        return QString();
    // A run of slashes before the last component goes too, so "a//b" gives "a". Reaching 0 means
    // only slashes stood there, which is the root.
    qsizetype folderEnd = slash;
    while (folderEnd > 0 && path[folderEnd - 1] == u'/')
        --folderEnd;
    return folderEnd == 0 ? QStringLiteral("/") : path.left(folderEnd);
}

OpenPanelRequest chooserRequest(const std::optional<QString>& path, bool canChooseFiles, bool canChooseDirectories,
                                const QStringList& types)
{
    OpenPanelRequest request;
    request.canChooseFiles = canChooseFiles;
    request.canChooseDirectories = canChooseDirectories;
    request.types = types;
    if (path) {
        request.directory = deletingLastPathComponent(*path);
        request.file = *path;
    }
    return request;
}

// The first command found wins, so the order of the list is the preference. Empty search paths
// make Qt look in PATH; an empty result means no command was found.
QString speechCommandLine(const QStringList& searchPaths)
{
    for (const char* command : {"say", "spd-say", "espeak-ng"}) {
        const QString name = QLatin1String(command);
        if (!QStandardPaths::findExecutable(name, searchPaths).isEmpty())
            return name + QStringLiteral(" 'Thank You!'");
    }
    return QString();
}

namespace {

// A chosen path goes into the controller's field, the text field and the
// store.
void takeChosenPath(const QString& path, const char* key, std::optional<QString>& field, QLineEdit* textField)
{
    field = path;
    textField->setText(path);
    QSettings settings;
    settings.setValue(QLatin1String(key), path);
    syncSettings(settings, *textField);
}

// The user's own render tool: the one the chooser stored, if any.
std::optional<QString> storedTool()
{
    const QVariant value = QSettings().value(QLatin1String(kToolPathKey));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

void rememberConfirmedTool(BatchController& controller, const QString& tool)
{
    QSettings settings;
    QStringList tools = settings.value(QLatin1String(kConfirmedToolsKey)).toStringList();
    if (tools.contains(tool))
        return;
    tools << tool;
    settings.setValue(QLatin1String(kConfirmedToolsKey), tools);
    controller.syncSettings(settings);
}

using Chosen = void (BatchController::*)(const QString&);

// The chooser sheet is a child of the window, so it cannot outlive the
// controller its completion calls. OK calls `chosen` with the first path;
// Cancel does nothing.
void openChooser(BatchController& controller, OpenPanelRequest request, const QString& title, Chosen chosen)
{
    request.title = title;
    controller.desktop().openPanel(&controller, request,
                                   [&controller, chosen](const QStringList& filenames, int returnCode) {
                                       if (returnCode == 1 && !filenames.isEmpty())
                                           (controller.*chosen)(filenames.first());
                                   });
}

}  // namespace

QStringList imageNameFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        // Formats that differ only in case become the same pattern once lowered, so each pattern
        // is listed once.
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    return {QStringLiteral("Images (%1)").arg(patterns.join(u' ')), QStringLiteral("All files (*)")};
}

void BatchController::setRenderTool()
{
    openChooser(*this, chooserRequest(mToolPath, true, false), QStringLiteral("Choose the Render Tool"),
                &BatchController::toolChosen);
}

void BatchController::setOutputDir()
{
    chooseOutputDirThen({});
}

void BatchController::chooseOutputDirThen(std::function<void()> goOn)
{
    OpenPanelRequest request = chooserRequest(mOutputPath, false, true);
    request.title = QStringLiteral("Choose the Output Folder");
    desktop().openPanel(this, request, [this, goOn](const QStringList& filenames, int returnCode) {
        if (returnCode != 1 || filenames.isEmpty())
            return;
        outputFolderChosen(filenames.first());
        if (goOn)
            goOn();
    });
}

void BatchController::setImageFile()
{
    OpenPanelRequest request = chooserRequest(mImagePath, true, false);
    request.nameFilters = imageNameFilters();
    openChooser(*this, request, QStringLiteral("Choose the Input Image"), &BatchController::imageChosen);
}

void BatchController::setFilter()
{
    openChooser(*this, chooserRequest(mFilterPath, true, false, {QStringLiteral("kvxml")}),
                QStringLiteral("Choose the Filter"), &BatchController::filterChosen);
}

void BatchController::clearImage()
{
    // The key is removed rather than stored empty, matching a path that is none instead of an
    // empty string.
    mImagePath.reset();
    ui.mInputImageField->setText(QString());
    QSettings settings;
    settings.remove(QLatin1String(kImagePathKey));
    syncSettings(settings);
    noteSetupChange();
}

void BatchController::reloadFilter()
{
    // The rows keep what the user gave them wherever the file still has
    // their control: a reload is for a filter edited elsewhere, not a reset.
    saveRangeEdit();
    std::vector<ControlRecord> changed;
    for (size_t i = 0; i < mControlsArray.size(); ++i) {
        if (i >= mLoadedControls.size() || mControlsArray[i] != mLoadedControls[i])
            changed.push_back(mControlsArray[i]);
    }
    const int preset = ui.mPresetsPopup->currentIndex();
    loadFilterXML();
    if (mFilterDoc) {
        const QStringList lost = applyStoredRecords(mControlsArray, changed);
        if (preset >= 0 && preset < ui.mPresetsPopup->count())
            ui.mPresetsPopup->setCurrentIndex(preset);
        mTableModel->reloadData();
        if (!lost.isEmpty()) {
            mDesktop.warning(this, QFileInfo(mFilterPath.value_or(QString())).fileName(), missingControlsMessage(lost));
        }
    }
    showEditorForSelection();
    noteSetupChange();
}

bool BatchController::rowsCarrySettings() const
{
    return mControlsArray != mLoadedControls;
}

// Cancel matches neither answer below, so goOn never runs and the rows stay. With Save, goOn is
// passed along and waits until the setup has been written.
void BatchController::askBeforeReplacingRows(std::function<void()> goOn)
{
    // With a setup file the rows' settings are in it, or the question about
    // its unsaved changes covers them.
    if (mSetupPath || !rowsCarrySettings()) {
        askToSaveChanges(std::move(goOn));
        return;
    }
    const QString name = QFileInfo(mFilterPath.value_or(QStringLiteral("kvbatch"))).completeBaseName();
    mDesktop.askToSave(this, name, [this, goOn](SaveAnswer answer) {
        if (answer == SaveAnswer::Discard)
            goOn();
        else if (answer == SaveAnswer::Save)
            saveSetupAsThen(goOn);
    });
}

void BatchController::donate()
{
    if (!mDonationUrl.isValid())
        return;
    // No thanks for a page that did not open; the alert says why.
    if (!desktop().openOnDesktop(this, mDonationUrl))
        return;
    // Platforms without a speech command simply stay silent.
    const QString thanks = speechCommandLine();
    if (!thanks.isEmpty())
        desktop().runShellCommand(thanks);
}

void BatchController::toolChosen(const QString& path)
{
    // A tool chosen by hand stays confirmed after another is chosen.
    takeChosenPath(path, kToolPathKey, mToolPath, ui.mToolPathField);
    rememberConfirmedTool(*this, path);
    showStartHint();
    noteSetupChange();
}

void BatchController::outputFolderChosen(const QString& path)
{
    takeChosenPath(path, kOutputPathKey, mOutputPath, ui.mOutputDirField);
    showStartHint();
    noteSetupChange();
}

void BatchController::imageChosen(const QString& path)
{
    takeChosenPath(path, kImagePathKey, mImagePath, ui.mInputImageField);
    noteSetupChange();
}

void BatchController::filterChosen(const QString& path)
{
    // Asked before anything changes: Cancel leaves the filter and its rows.
    askBeforeReplacingRows([this, path] {
        // Stored before loading, so a filter that fails to load stays chosen.
        takeChosenPath(path, kFilterPathKey, mFilterPath, ui.mFilterField);
        loadFilterXML();
        noteSetupChange();
    });
}

void BatchController::showStartHint()
{
    QStringList missing;
    if (!mToolPath || mToolPath->isEmpty())
        missing << QStringLiteral("a render tool");
    else if (const QString problem = renderToolProblem(*mToolPath); !problem.isEmpty())
        missing << QStringLiteral("a render tool that runs (%1)").arg(problem);
    if (!mOutputPath || mOutputPath->isEmpty())
        missing << QStringLiteral("an output folder");
    if (!mFilterDoc)
        missing << QStringLiteral("a filter");

    // The tool's own problem also shows at its field; so does a tool that
    // came with a setup and has never run here: Start asks about it first.
    QString toolWarning = mToolPath && !mToolPath->isEmpty() ? renderToolProblem(*mToolPath) : QString();
    if (toolWarning.isEmpty() && mToolPath && !mToolPath->isEmpty() && !toolConfirmed())
        toolWarning = QStringLiteral("This setup runs %1 as its render tool").arg(*mToolPath);
    mToolWarning->setVisible(!toolWarning.isEmpty());
    mToolWarning->setToolTip(toolWarning);

    if (missing.isEmpty()) {
        ui.mStartHintField->hide();
        return;
    }
    QString list = missing.takeLast();
    if (!missing.isEmpty())
        list = missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    ui.mStartHintField->setText(QStringLiteral("To start: choose ") + list);
    ui.mStartHintField->show();
}

bool BatchController::toolConfirmed(const QString& tool) const
{
    if (storedTool() == tool || mToolAnswers.value(tool, SetupToolAnswer::Cancel) == SetupToolAnswer::RunIt)
        return true;
    return QSettings().value(QLatin1String(kConfirmedToolsKey)).toStringList().contains(tool);
}

void BatchController::confirmSetupTool(std::function<void()> goOn)
{
    std::optional<QString> tool = mToolPath;
    if (!confirmBatchTool(tool, goOn))
        return;
    if (tool != mToolPath) {
        mToolPath = tool;
        ui.mToolPathField->setText(tool.value_or(QString()));
        showStartHint();
        noteSetupChange();
    }
    goOn();
}

bool BatchController::confirmBatchTool(std::optional<QString>& tool, std::function<void()> again)
{
    if (!tool || tool->isEmpty() || toolConfirmed(*tool))
        return true;
    const std::optional<QString> own = storedTool();
    if (own && mToolAnswers.value(*tool, SetupToolAnswer::Cancel) == SetupToolAnswer::KeepMyTool) {
        tool = own;
        return true;
    }
    const QString asked = *tool;
    mDesktop.askAboutSetupTool(this, asked, [this, asked, again](SetupToolAnswer answer) {
        if (answer == SetupToolAnswer::Cancel)
            return;
        // Without a tool of their own there is nothing to keep: the batch
        // stops as it does before any tool is chosen.
        if (answer == SetupToolAnswer::KeepMyTool && !storedTool()) {
            showProblem(noToolChosen());
            return;
        }
        // Kept for this window even when the store cannot be written, so
        // that `again` does not ask once more.
        mToolAnswers.insert(asked, answer);
        if (answer == SetupToolAnswer::RunIt) {
            rememberConfirmedTool(*this, asked);
            showStartHint();
        }
        again();
    });
    return false;
}
