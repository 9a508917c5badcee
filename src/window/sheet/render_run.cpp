#include "window/batch_controller.h"

#include "core/batch/batch_writer.h"
#include "window/platform/desktop.h"
#include "window/sheet/progress_sheet.h"

namespace {

bool chosen(const std::optional<QString>& path)
{
    return path && !path->isEmpty();
}

} // namespace

void BatchController::startBatch()
{
    if (!chosen(mToolPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No Batch render tool choosen"));
        return;
    }
    if (!chosen(mOutputPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No output directory choosen"));
        return;
    }
    if (!mFilterDoc || !chosen(mFilterPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No filter choosen"));
        return;
    }

    BatchSetup setup = setupFromWindow();
    mRunner.resetLog();
    mSheet->ui.mLogViewField->setText(QStringLiteral("0% completed..."));
    if (setup.fixedSeed)
        mRandom.restore(setup.random);
    mLastBatch = setup;

    const BatchFiles files = writeBatch(setup, mRandom.generator());
    // The records keep their running values: the next batch goes on from them.
    mControlsArray = std::move(setup.records);
    mFilesToRemove = files.filesToRemove;
    seedModeChanged();
    noteSetupChange();
    for (const QString& line : files.logLines)
        mDesktop.log(line);
    if (files.error) {
        showProblem(*files.error);
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("Failed to create files in out directory"));
        return;
    }
    for (const Problem& warning : files.warnings)
        showProblem(warning);

    mSheet->runStarted(mFilterName.value_or(QString()), mAuthor.value_or(QString()));
    mSheet->open();

    RenderJob job;
    job.tool = *mToolPath;
    job.controlFile = files.controlFile;
    job.outputFolder = *mOutputPath;
    job.filesToRemove = files.filesToRemove;
    job.cleanup = setup.cleanup;
    job.logFile = setup.logFile;
    mRunner.start(job);
}

void BatchController::cancelBatch()
{
    mSheet->ui.mAbortButton->setEnabled(false);
    mRunner.abort();
}

void BatchController::batchEnded(const RunEnd& end)
{
    mSheet->runEnded();
    if (end.startFailure) {
        sheetClose();
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("Could not start the render tool %1: %2")
                                                                .arg(mToolPath.value_or(QString()), *end.startFailure));
        return;
    }
    if (end.status != 0) {
        mDesktop.beep();
        mSheet->offerClose();
        return;
    }
    if (end.logFailure)
        showProblem(*end.logFailure);
    sheetClose();
}

void BatchController::sheetClose()
{
    mSheet->accept();
}
