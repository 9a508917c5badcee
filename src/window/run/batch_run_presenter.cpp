#include "window/run/batch_run_presenter.h"

#include "cluster/cluster_check.h"
#include "cluster/cluster_files.h"
#include "cluster/cluster_runner.h"
#include "cluster/scheduler.h"
#include "core/batch/batch_outputs.h"
#include "core/batch/manifest.h"
#include "core/filter/filter_nodes.h"
#include "window/cluster/cluster_choice.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/platform/desktop.h"
#include "window/run/batch_end_line.h"
#include "window/run/progress_sheet.h"
#include "window/setup/settings_file.h"
#include "window/setup/setup_document.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Where the choice between replacing an earlier batch's files and a new
// folder is remembered: "replace" or "newfolder".
constexpr char kExistingFilesKey[] = "EXISTINGFILES";
constexpr char kReplace[] = "replace";
constexpr char kNewFolder[] = "newfolder";

// Show Results is offered for a batch whose manifest is there.
bool hasResults(const QString& manifest)
{
    return !manifest.isEmpty() && QFileInfo::exists(manifest);
}

QString imagesText(int images)
{
    return images == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(images);
}

// How a batch of `frames` frames on the cluster ended, for the line beside
// Start; its sheet says more.
QString clusterEndText(const ClusterEnd& end, int frames)
{
    switch (end.kind) {
    case ClusterEnd::Kind::Succeeded:
        return QStringLiteral("Done: ") + imagesText(end.images ? end.images->written : frames);
    case ClusterEnd::Kind::Failed: {
        const QString chunks = end.failed.size() == 1 ? QStringLiteral("1 chunk")
                                                      : QStringLiteral("%1 chunks").arg(end.failed.size());
        if (!end.images)
            return QStringLiteral("Failed in %1").arg(chunks);
        return QStringLiteral("Failed in %1 (%2 of %3 images written)")
            .arg(chunks)
            .arg(end.images->written)
            .arg(end.images->total);
    }
    case ClusterEnd::Kind::Aborted: return end.images ? abortedLine(*end.images) : QStringLiteral("Aborted");
    case ClusterEnd::Kind::Detached: return QStringLiteral("Left running on the cluster");
    case ClusterEnd::Kind::NotSubmitted: break;
    }
    return QString();
}

}  // namespace

BatchRunPresenter::BatchRunPresenter(QWidget& window, Desktop& desktop, RandomSource& random, Parts parts,
                                     std::function<BatchSetup()> setupFromWindow)
    : mWindow(window)
    , mDesktop(desktop)
    , mParts(parts)
    , mSetupFromWindow(std::move(setupFromWindow))
    , mRandom(random)
    , mSheet(new ProgressSheet(window, desktop, *this))
{
    connect(&mRunner, &RenderRunner::output, this, [this](const QString& text) { mDesktop.log(text); });
    connect(&mRunner, &RenderRunner::trace, this, [this](const QString& line) { mDesktop.log(line); });
    connect(&mRunner, &RenderRunner::progressLine, mSheet, &ProgressSheet::showProgressLine);
    connect(&mRunner, &RenderRunner::finished, this, &BatchRunPresenter::batchEnded);
    // What the last batch did stops being news once the batch changes.
    connect(&parts.setup, &SetupDocument::changed, &parts.endLine, &BatchEndLine::clearEnd);
}

BatchRunPresenter::~BatchRunPresenter() = default;

void BatchRunPresenter::showProblem(const Problem& problem)
{
    mDesktop.showProblem(&mWindow, problem);
}

void BatchRunPresenter::startBatch()
{
    // A range typed on the editor page goes into the batch; one that cannot
    // be saved stops it, with the reason beside the fields.
    if (!mParts.controls.saveRangeEdit())
        return;
    // A tool that came with an opened setup is asked about once, before
    // anything else: it is a program someone else chose.
    const std::optional<QString>& tool = mParts.paths.toolPath();
    if (tool && !tool->isEmpty() && !mParts.paths.toolConfirmed()) {
        mParts.paths.confirmSetupTool([this] { startBatch(); });
        return;
    }
    BatchRequest request;
    request.setup = mSetupFromWindow();
    request.options = clusterWriteOptions(request.setup);
    request.clusterCheck = checkClusterBatch;
    request.jobListed = clusterJobListed;
    planBatchFromWindow(std::move(request));
}

void BatchRunPresenter::planBatchFromWindow(BatchRequest request)
{
    const BatchPlan plan = planBatch(request);
    if (plan.refused) {
        showProblem(*plan.refused);
        return;
    }
    switch (plan.question) {
    case GateQuestion::None: break;
    case GateQuestion::ChangedFilter:
        // The question is window-modal: nothing the batch was read from
        // changes before it is answered.
        mDesktop.confirm(&mWindow, QStringLiteral("Render anyway?"),
                         QStringLiteral("The filter %1 has changed since the batch was written: its images may not "
                                        "come out as they did.")
                             .arg(plan.taken.value(0)),
                         QStringLiteral("Render Anyway"), [this, request](bool goOn) mutable {
                             if (!goOn)
                                 return;
                             request.renderChangedFilter = true;
                             planBatchFromWindow(std::move(request));
                         });
        return;
    case GateQuestion::MissingFolder: askAboutMissingOutputFolder(std::move(request)); return;
    case GateQuestion::ReplaceImages: {
        const QString first = plan.taken.value(0);
        mDesktop.confirm(&mWindow,
                         plan.taken.size() == 1 ? QStringLiteral("Replace %1?").arg(first)
                                                : QStringLiteral("Replace %1 images?").arg(plan.taken.size()),
                         QStringLiteral("Render Again at the batch's size renders the frame in place of its image "
                                        "%1; at another size it goes beside it.")
                             .arg(first),
                         QStringLiteral("Replace"), [this, request](bool goOn) mutable {
                             if (!goOn)
                                 return;
                             request.replaceImages = true;
                             planBatchFromWindow(std::move(request));
                         });
        return;
    }
    case GateQuestion::EarlierFiles: askAboutEarlierFiles(std::move(request), plan); return;
    }

    if (plan.partial) {
        // Frames of a batch made again draw from its own recorded state; the
        // window's generator is put back where it stood after.
        const RandomState window = mRandom.state();
        mRandom.restore(plan.setup.random);
        std::optional<StartedBatch> started = startPlan(plan, mRandom);
        mRandom.restore(window);
        if (started)
            runOnSheet(std::move(*started));
        return;
    }

    // Set before the files are written, so a failed write leaves it too.
    mSheet->showStarting();
    if (plan.setup.fixedSeed)
        mRandom.restore(plan.setup.random);
    mLastBatch = plan.setup;
    std::optional<StartedBatch> started = startPlan(plan, mRandom);
    if (!started)
        return;
    mLastBatch = started->before;
    // On a cluster the batch is submitted and followed on a sheet of its
    // own; a submission that fails leaves the window as before the batch.
    const BatchSetup before = started->before;
    const QString folder = started->setup.outputFolder.value_or(QString());
    const QString manifest = started->manifest;
    const int frames = int(started->files.frames.size());
    mParts.endLine.clearEnd();
    if (startOnCluster(&mWindow, mDesktop, *started, [this, before, folder, manifest, frames](const ClusterEnd& end) {
            if (end.kind == ClusterEnd::Kind::NotSubmitted) {
                mRandom.restore(before.random);
                takeRunningValues(before.records);
                return;
            }
            mParts.endLine.showEnd(clusterEndText(end, frames), folder, hasResults(manifest));
        }))
        return;
    runOnSheet(std::move(*started));
}

std::optional<StartedBatch> BatchRunPresenter::startPlan(const BatchPlan& plan, RandomSource& random)
{
    StartedBatch started = startPlannedBatch(plan, random);
    for (const QString& line : std::as_const(started.logLines))
        mDesktop.log(line);
    // The records keep their running values: the next batch goes on from
    // them, also after a write that failed part way.
    if (!plan.partial && (started.ok() || started.files.error))
        takeRunningValues(started.setup.records);
    if (started.error) {
        if (started.files.error) {
            // One failure, one alert: which file, then what it means for
            // the batch; what the system said of which path behind the
            // details.
            showProblem({started.error->title, started.error->message + u'\n' + filesNotCreated(),
                         started.logLines.join(u'\n')});
        } else {
            showProblem(*started.error);
        }
        return std::nullopt;
    }
    for (const Problem& warning : started.warnings)
        showProblem({warning.title, warning.message, started.logLines.join(u'\n')});
    return started;
}

void BatchRunPresenter::takeRunningValues(std::vector<ControlRecord> records)
{
    mParts.filter.setRecords(std::move(records));
    mParts.controls.reloadTable();
    mParts.controls.showSweepPreview();
    mParts.options.showRandomState(mRandom.state());
    mParts.setup.noteBatchValues();
}

void BatchRunPresenter::askAboutEarlierFiles(BatchRequest request, const BatchPlan& plan)
{
    const auto goOn = [this, request](ExistingFilesAnswer answer) {
        BatchRequest answered = request;
        answered.earlier = answer == ExistingFilesAnswer::Replace ? EarlierFiles::Replace : EarlierFiles::NewFolder;
        planBatchFromWindow(std::move(answered));
    };
    const QString stored = QSettings().value(QLatin1String(kExistingFilesKey)).toString();
    if (stored == QLatin1String(kReplace) || stored == QLatin1String(kNewFolder)) {
        goOn(stored == QLatin1String(kReplace) ? ExistingFilesAnswer::Replace : ExistingFilesAnswer::NewFolder);
        return;
    }
    const QStringList& taken = plan.taken;
    const qsizetype count = taken.size();
    const QString title =
        count == 1 ? QStringLiteral("The output folder already holds a file this batch would write")
                   : QStringLiteral("The output folder already holds %1 files this batch would write").arg(count);
    QString message =
        (count == 1 ? QStringLiteral("It is %1. Replace removes it before the batch starts; ")
                    : QStringLiteral("The first is %1. Replace removes them before the batch starts; "))
            .arg(taken.first())
        + QStringLiteral("New Folder puts the whole batch into %1 inside the output folder.").arg(plan.nextFolder);
    // What Replace would take beyond these names: the earlier batch's other
    // images, its renders at other sizes, its partial renders' logs.
    qsizetype more = 0;
    for (const QString& name : plan.removes)
        more += taken.contains(name) ? 0 : 1;
    if (more > 0)
        message += more == 1 ? QStringLiteral(" Replace also removes 1 more file of the earlier batch.")
                             : QStringLiteral(" Replace also removes %1 more files of the earlier batch.").arg(more);
    mDesktop.askAboutExistingFiles(&mWindow, title, message, [this, goOn](ExistingFilesAnswer answer, bool remember) {
        if (answer == ExistingFilesAnswer::Cancel)
            return;
        if (remember) {
            QSettings settings;
            settings.setValue(QLatin1String(kExistingFilesKey),
                              QLatin1String(answer == ExistingFilesAnswer::Replace ? kReplace : kNewFolder));
            syncSettings(settings, mWindow);
        }
        goOn(answer);
    });
}

void BatchRunPresenter::runOnSheet(StartedBatch started)
{
    mRun = std::move(started);
    showRunStarting(0);
    mSheet->open();
    forgetThisComputerBatch(mRun.job.outputFolder);
    mRunner.start(mRun.job);
}

void BatchRunPresenter::askAboutMissingOutputFolder(BatchRequest request)
{
    const QString folder = request.setup.outputFolder.value_or(QString());
    mDesktop.askAboutMissingFolder(&mWindow, folder, [this, request](MissingFolderAnswer answer) mutable {
        if (answer == MissingFolderAnswer::ChooseAnother) {
            mParts.paths.chooseOutputDirThen([this] { startBatch(); });
            return;
        }
        if (answer != MissingFolderAnswer::Create)
            return;
        request.createFolder = true;
        planBatchFromWindow(std::move(request));
    });
}

void BatchRunPresenter::retryFailedChunks()
{
    if (mRunner.isRunning() || mRun.job.chunks.empty())
        return;
    // The folder is the batch's again while its chunks render.
    if (const std::optional<Problem> held = FolderLock::take(mRun.job.outputFolder, mRun.lock, clusterJobListed)) {
        showProblem(*held);
        return;
    }
    // As kvbatch-cli retry renders them, from what the batch's record keeps.
    const RenderJob retry = thisComputerRetry(thisComputerBatch(mRun.setup, mRun.files, mRun.job));
    int rendered = 0;
    for (const RenderChunk& chunk : retry.chunks)
        rendered += chunk.rendered ? chunk.chunk.frameCount : 0;
    showRunStarting(rendered);
    mRunner.start(retry);
}

void BatchRunPresenter::showRunStarting(int framesBefore)
{
    mParts.endLine.clearEnd();
    mSheet->showStarting();
    // A name of megabytes would hold the sheet up as it would the info line.
    mSheet->runStarted(elidedText(mParts.filter.name().value_or(QString()), kInfoLineLength),
                       elidedText(mParts.filter.author().value_or(QString()), kInfoLineLength),
                       int(mRun.files.frames.size()), framesBefore);
}

void BatchRunPresenter::cancelBatch()
{
    mSheet->abortStarted();
    mRunner.abort();
}

void BatchRunPresenter::batchEnded(const RunEnd& end)
{
    mSheet->runEnded();
    // The manifest was written before the run: it must not pass frames
    // that were never rendered off as pictures.
    if (const std::optional<QString> error = finishBatch(mRun, end.succeeded()))
        mDesktop.log(*error);
    const QString& folder = mRun.job.outputFolder;
    const bool results = hasResults(mRun.manifest);
    if (end.startFailure) {
        sheetClose();
        mParts.endLine.showEnd(QStringLiteral("Failed: the render tool did not start"), folder, results);
        showProblem(toolDidNotStart(mRun.job.tool, *end.startFailure));
        return;
    }
    // Told on the desktop too when neither the window nor its sheet is in
    // front: a batch runs for long, and nobody watches it all the while.
    const QWidget* active = QApplication::activeWindow();
    const bool userAway = active != &mWindow && active != mSheet;
    WriteOptions run = mRun.options;
    run.onlyFrames = mRun.files.frames;
    if (!end.succeeded()) {
        const ImagesWritten images = imagesWritten(mRun.setup, run);
        QString failure = QStringLiteral("Failed: the render tool exited with status %1 (%2 of %3 images written)")
                              .arg(end.status)
                              .arg(images.written)
                              .arg(images.total);
        // Rendered in chunks at once: which frames failed, and how.
        for (const QString& line : failedChunkLines(end.failedChunks))
            failure += u'\n' + line;
        mSheet->showEnd(end.aborted ? abortedLine(images) : failure);
        mParts.endLine.showEnd(end.aborted ? abortedLine(images) : failure, folder, results);
        if (userAway && !end.aborted)
            mDesktop.notify(QStringLiteral("Batch failed"), failure);
        mDesktop.beep();
        mSheet->offerClose();
        // Frames rendered before the failure can be looked at.
        mSheet->offerResults(results);
        const bool retry = !end.aborted && !end.failedChunks.empty();
        mSheet->offerRetry(retry);
        // What kvbatch-cli retry needs too, should the window close first.
        QString error;
        if (retry && !writeClusterBatch(thisComputerBatch(mRun.setup, mRun.files, mRun.job), &error))
            mDesktop.log(error);
        if (end.failedLog)
            mSheet->showFailedLog(QFileInfo(*end.failedLog).fileName());
        else if (end.logFailure)
            showProblem(*end.logFailure);
        return;
    }
    const ImagesWritten images = imagesWritten(mRun.setup, run);
    mParts.endLine.showEnd(QStringLiteral("Done: ") + imagesText(images.written), folder, results);
    if (userAway) {
        mDesktop.notify(QStringLiteral("Batch done"), QStringLiteral("%1 of %2 images written in %3")
                                                          .arg(images.written)
                                                          .arg(images.total)
                                                          .arg(mRun.job.outputFolder));
    }
    if (end.logFailure)
        showProblem(*end.logFailure);
    sheetClose();
}

void BatchRunPresenter::sheetClose()
{
    mSheet->accept();
}
