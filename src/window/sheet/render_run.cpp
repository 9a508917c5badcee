#include "window/batch_controller.h"

#include "core/batch/batch_outputs.h"
#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "core/filter/filter_nodes.h"
#include "core/platform/int_value.h"
#include "window/cluster/cluster_choice.h"
#include "window/platform/desktop.h"
#include "window/sheet/progress_sheet.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

bool chosen(const std::optional<QString>& path)
{
    return path && !path->isEmpty();
}

// A folder that is not there but could be made: the nearest part of its
// path that exists is a folder. Under a plain file no folder can be made,
// and the batch's own files say so.
bool missingButCouldBeMade(const QString& folder)
{
    QFileInfo part(folder);
    if (part.exists())
        return false;
    while (!part.exists() && !part.isRoot() && part.absoluteFilePath() != part.absolutePath())
        part = QFileInfo(part.absolutePath());
    return part.isDir();
}

// Where the choice between replacing an earlier batch's files and a new
// folder is remembered: "replace" or "newfolder".
constexpr char kExistingFilesKey[] = "EXISTINGFILES";
constexpr char kReplace[] = "replace";
constexpr char kNewFolder[] = "newfolder";

// Start, once the output folder is known to hold `taken`, files the batch
// would leave: removed first, or the whole batch in a new folder inside.
void goOnOverEarlierResults(BatchController& controller, BatchSetup setup, const QStringList& taken,
                            ExistingFilesAnswer answer)
{
    const QString folder = setup.outputFolder.value_or(QString());
    if (answer == ExistingFilesAnswer::Replace) {
        if (const std::optional<Problem> problem = removeEarlierResults(folder, taken)) {
            controller.showProblem(*problem);
            return;
        }
    } else {
        const NewBatchFolder made = makeNextBatchFolder(folder);
        if (made.error) {
            controller.showProblem(*made.error);
            return;
        }
        // The batch's own folder; the window's output folder stays.
        setup.outputFolder = made.path;
    }
    controller.writeAndRunBatch(std::move(setup));
}

} // namespace

void BatchController::startBatch()
{
    // A range typed on the editor page goes into the batch; one that cannot
    // be saved stops it, with the reason beside the fields.
    if (!saveRangeEdit())
        return;
    if (!chosen(mToolPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No Batch render tool choosen"));
        return;
    }
    if (!toolConfirmed()) {
        confirmSetupTool([this] { startBatch(); });
        return;
    }
    if (!chosen(mOutputPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No output directory choosen"));
        return;
    }
    if (!chosen(mFilterPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No filter choosen"));
        return;
    }
    if (!mFilterDoc) {
        showApplicationErrorAlert(QStringLiteral("Error:"),
                                  QStringLiteral("The filter %1 could not be loaded.").arg(*mFilterPath));
        return;
    }

    if (intValue(ui.mFrameCountField->text()) < 1) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("Frames must be at least 1"));
        return;
    }
    if (missingButCouldBeMade(*mOutputPath)) {
        askAboutMissingOutputFolder();
        return;
    }

    const BatchSetup setup = setupFromWindow();
    if (const std::optional<Problem> problem = batchReadsItsOwnFile(setup)) {
        showProblem(*problem);
        return;
    }
    const QStringList taken = takenNames(*mOutputPath, batchResultNames(setup));
    if (taken.isEmpty()) {
        writeAndRunBatch(setup);
        return;
    }
    const QString stored = QSettings().value(QLatin1String(kExistingFilesKey)).toString();
    if (stored == QLatin1String(kReplace) || stored == QLatin1String(kNewFolder)) {
        goOnOverEarlierResults(*this, setup, taken,
                               stored == QLatin1String(kReplace) ? ExistingFilesAnswer::Replace
                                                                 : ExistingFilesAnswer::NewFolder);
        return;
    }
    const qsizetype count = taken.size();
    const QString title = count == 1
        ? QStringLiteral("The output folder already holds a file this batch would write")
        : QStringLiteral("The output folder already holds %1 files this batch would write").arg(count);
    const QString message =
        (count == 1 ? QStringLiteral("It is %1. Replace removes it before the batch starts; ")
                    : QStringLiteral("The first is %1. Replace removes them before the batch starts; "))
            .arg(taken.first())
        + QStringLiteral("New Folder puts the whole batch into %1 inside the output folder.")
              .arg(nextBatchFolderName(*mOutputPath));
    // The question is window-modal: nothing the batch was read from changes
    // before it is answered.
    mDesktop.askAboutExistingFiles(this, title, message,
                                   [this, setup, taken](ExistingFilesAnswer answer, bool remember) {
        if (answer == ExistingFilesAnswer::Cancel)
            return;
        if (remember) {
            QSettings settings;
            settings.setValue(QLatin1String(kExistingFilesKey),
                              QLatin1String(answer == ExistingFilesAnswer::Replace ? kReplace : kNewFolder));
            syncSettings(settings);
        }
        goOnOverEarlierResults(*this, setup, taken, answer);
    });
}

void BatchController::writeAndRunBatch(BatchSetup setup)
{
    // Set before the files are written, so a failed write leaves it too.
    mSheet->ui.mLogViewField->setText(QStringLiteral("0% completed..."));
    if (setup.fixedSeed)
        mRandom.restore(setup.random);
    mLastBatch = setup;

    const BatchFiles files = writeBatch(setup, mRandom.generator(), clusterWriteOptions(setup));
    // The records keep their running values: the next batch goes on from them.
    mControlsArray = std::move(setup.records);
    showSweepPreview();
    mFilesToRemove = files.filesToRemove;
    mManifestFile = files.manifestFile;
    seedModeChanged();
    noteSetupChange();
    for (const QString& line : files.logLines)
        mDesktop.log(line);
    if (files.error) {
        // One failure, one alert: which file, then what it means for the
        // batch; what the system said of which path behind the details.
        showApplicationErrorAlert(
            files.error->title,
            files.error->message + u'\n' + QStringLiteral("Failed to create files in out directory"),
            files.logLines.join(u'\n'));
        return;
    }
    for (const Problem& warning : files.warnings)
        showApplicationErrorAlert(warning.title, warning.message, files.logLines.join(u'\n'));

    // On a cluster the batch is submitted and followed on a sheet of its own.
    if (startOnCluster(this, setup, files))
        return;

    runOnSheet(setup, files);
}

void BatchController::runOnSheet(const BatchSetup& setup, const BatchFiles& files)
{
    mSheetBatch = setup;
    mSheetFrames = files.frames;
    mSheet->ui.mLogViewField->setText(QStringLiteral("0% completed..."));
    // A name of megabytes would hold the sheet up as it would the info line.
    mSheet->runStarted(elidedText(mFilterName.value_or(QString()), kInfoLineLength),
                       elidedText(mAuthor.value_or(QString()), kInfoLineLength), int(files.frames.size()));
    mSheet->open();

    RenderJob job;
    job.tool = setup.toolPath.value_or(QString());
    job.controlFile = files.controlFile;
    job.outputFolder = setup.outputFolder.value_or(QString());
    job.filesToRemove = files.filesToRemove;
    job.cleanup = setup.cleanup;
    job.logFile = setup.logFile;
    mRunner.start(job);
}

void BatchController::askAboutMissingOutputFolder()
{
    const QString folder = *mOutputPath;
    mDesktop.askAboutMissingFolder(this, folder, [this, folder](MissingFolderAnswer answer) {
        if (answer == MissingFolderAnswer::ChooseAnother) {
            chooseOutputDirThen([this] { startBatch(); });
            return;
        }
        if (answer != MissingFolderAnswer::Create)
            return;
        if (!QDir().mkpath(folder)) {
            showApplicationErrorAlert(QStringLiteral("Error:"),
                                      QStringLiteral("Could not create the output folder %1").arg(folder));
            return;
        }
        startBatch();
    });
}

void BatchController::cancelBatch()
{
    mSheet->ui.mAbortButton->setEnabled(false);
    mRunner.abort();
}

void BatchController::batchEnded(const RunEnd& end)
{
    mSheet->runEnded();
    // The manifest was written before the run: it must not pass frames
    // that were never rendered off as pictures.
    if (!end.succeeded() && !mManifestFile.isEmpty()) {
        QString error;
        if (!markFramesWithImages(mManifestFile, mLastBatch, &error))
            mDesktop.log(error);
    }
    if (end.startFailure) {
        sheetClose();
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("Could not start the render tool %1: %2")
                                                                .arg(mSheetBatch.toolPath.value_or(QString()), *end.startFailure));
        return;
    }
    // Told on the desktop too when neither the window nor its sheet is in
    // front: a batch runs for long, and nobody watches it all the while.
    const QWidget* active = QApplication::activeWindow();
    const bool userAway = active != this && active != mSheet;
    WriteOptions run;
    run.onlyFrames = mSheetFrames;
    if (!end.succeeded()) {
        const ImagesWritten images = imagesWritten(mSheetBatch, run);
        const QString failure =
            QStringLiteral("Failed: the render tool exited with status %1 (%2 of %3 images written)")
                .arg(end.status)
                .arg(images.written)
                .arg(images.total);
        mSheet->showEnd(end.aborted
                            ? QStringLiteral("Aborted: %1 of %2 images written").arg(images.written).arg(images.total)
                            : failure);
        if (userAway && !end.aborted)
            mDesktop.notify(QStringLiteral("Batch failed"), failure);
        mDesktop.beep();
        mSheet->offerClose();
        // Frames rendered before the failure can be looked at.
        mSheet->offerResults(mLastBatch.manifest && mLastBatch.outputFolder
                             && QFileInfo::exists(QDir(*mLastBatch.outputFolder).filePath(kManifestFileName)));
        if (end.failedLog)
            mSheet->showFailedLog(QFileInfo(*end.failedLog).fileName());
        else if (end.logFailure)
            showProblem(*end.logFailure);
        return;
    }
    if (userAway) {
        const ImagesWritten images = imagesWritten(mSheetBatch, run);
        mDesktop.notify(QStringLiteral("Batch done"), QStringLiteral("%1 of %2 images written in %3")
                                                          .arg(images.written)
                                                          .arg(images.total)
                                                          .arg(mSheetBatch.outputFolder.value_or(QString())));
    }
    if (end.logFailure)
        showProblem(*end.logFailure);
    sheetClose();
}

void BatchController::sheetClose()
{
    mSheet->accept();
}
