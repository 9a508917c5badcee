#include "window/choosers.h"

#include "core/batch/setup_file.h"
#include "window/batch_controller.h"
#include "window/platform/desktop.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

QString deletingLastPathComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0)
        return QString();
    qsizetype folderEnd = slash;
    while (folderEnd > 0 && path[folderEnd - 1] == u'/')
        --folderEnd;
    return folderEnd == 0 ? QStringLiteral("/") : path.left(folderEnd);
}

OpenPanelRequest chooserRequest(const std::optional<QString>& path, bool canChooseFiles,
                                bool canChooseDirectories, const QStringList& types)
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

std::optional<QString> droppedFileWithSuffix(const QMimeData* mimeData, const QString& suffix)
{
    if (!mimeData)
        return std::nullopt;
    const QList<QUrl> urls = mimeData->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QFileInfo file(urls.first().toLocalFile());
    if (!file.isFile() || file.suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return file.absoluteFilePath();
}

} // namespace

std::optional<QString> droppedFilterPath(const QMimeData* mimeData)
{
    return droppedFileWithSuffix(mimeData, QStringLiteral("kvxml"));
}

std::optional<QString> droppedSetupPath(const QMimeData* mimeData)
{
    return droppedFileWithSuffix(mimeData, kSetupFileSuffix);
}

namespace {

// A chooser that ended with OK: its first path goes into the controller's
// field, the text field and the store. False when the user cancelled.
bool takeChosenPath(const QStringList& filenames, int returnCode, const char* key,
                    std::optional<QString>& field, QLineEdit* textField)
{
    if (returnCode != 1 || filenames.isEmpty())
        return false;
    field = filenames.first();
    textField->setText(*field);
    QSettings settings;
    settings.setValue(QLatin1String(key), *field);
    settings.sync();
    return true;
}

using PanelDidEnd = void (BatchController::*)(const QStringList&, int);

// The chooser sheet is a child of the window, so it cannot outlive the
// controller its completion calls.
void openChooser(BatchController& controller, const OpenPanelRequest& request, PanelDidEnd didEnd)
{
    controller.desktop().openPanel(&controller, request,
                                   [&controller, didEnd](const QStringList& filenames, int returnCode) {
                                       (controller.*didEnd)(filenames, returnCode);
                                   });
}

} // namespace

void BatchController::setRenderTool()
{
    openChooser(*this, chooserRequest(mToolPath, true, false), &BatchController::openToolPanelDidEnd);
}

void BatchController::setOutputDir()
{
    openChooser(*this, chooserRequest(mOutputPath, false, true), &BatchController::openOutputPanelDidEnd);
}

void BatchController::setImageFile()
{
    openChooser(*this, chooserRequest(mImagePath, true, false), &BatchController::openImagePanelDidEnd);
}

void BatchController::setFilter()
{
    openChooser(*this, chooserRequest(mFilterPath, true, false, {QStringLiteral("kvxml")}),
                &BatchController::openFilterPanelDidEnd);
}

void BatchController::clearImage()
{
    mImagePath.reset();
    ui.mInputImageField->setText(QString());
    QSettings settings;
    settings.remove(QLatin1String(kImagePathKey));
    settings.sync();
    noteSetupChange();
}

void BatchController::reloadFilter()
{
    loadFilterXML();
    showEditorForSelection();
    noteSetupChange();
}

void BatchController::donate()
{
    desktop().openUrl(QUrl(QStringLiteral(KVBATCH_DONATION_URL)));
    // Platforms without a speech command simply stay silent.
    const QString thanks = speechCommandLine();
    if (!thanks.isEmpty())
        desktop().runShellCommand(thanks);
}

void BatchController::openToolPanelDidEnd(const QStringList& filenames, int returnCode)
{
    takeChosenPath(filenames, returnCode, kToolPathKey, mToolPath, ui.mToolPathField);
    noteSetupChange();
}

void BatchController::openOutputPanelDidEnd(const QStringList& filenames, int returnCode)
{
    takeChosenPath(filenames, returnCode, kOutputPathKey, mOutputPath, ui.mOutputDirField);
    noteSetupChange();
}

void BatchController::openImagePanelDidEnd(const QStringList& filenames, int returnCode)
{
    takeChosenPath(filenames, returnCode, kImagePathKey, mImagePath, ui.mInputImageField);
    noteSetupChange();
}

void BatchController::openFilterPanelDidEnd(const QStringList& filenames, int returnCode)
{
    // Stored before loading, so a filter that fails to load stays chosen.
    if (takeChosenPath(filenames, returnCode, kFilterPathKey, mFilterPath, ui.mFilterField))
        loadFilterXML();
    noteSetupChange();
}
