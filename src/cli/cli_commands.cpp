#include "cli/cli_commands.h"

#include "cli/batch_events.h"
#include "cli/cli_messages.h"
#include "cli/cluster_commands.h"
#include "cli/event_reporter.h"
#include "cli/exit_status.h"
#include "cli/row_changes.h"
#include "cli/signal_abort.h"
#include "cli/terminal_progress.h"
#include "cluster/cluster_check.h"
#include "cluster/cluster_files.h"
#include "cluster/scheduler.h"
#include "core/batch/batch_chunks.h"
#include "core/batch/batch_gate.h"
#include "core/batch/batch_outputs.h"
#include "core/batch/batch_writer.h"
#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"
#include "core/batch/random_source.h"
#include "core/batch/rerender.h"
#include "core/batch/setup_file.h"
#include "core/filter/filter_loader.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"
#include "core/platform/regular_file.h"
#include "core/run/progress_line.h"
#include "core/run/render_runner.h"
#include "core/run/run_pace.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

// The window keeps the tool's output and the run's trace in the system log;
// here they go to the "kvbatch" category, shown with
// QT_LOGGING_RULES=kvbatch.info=true, so standard error keeps to progress
// and problems.
Q_LOGGING_CATEGORY(lcKvbatch, "kvbatch", QtWarningMsg)

// Says on standard error what opening the setup found beyond what the gate
// checks: the controls it no longer finds, a changed filter used anyway.
void warnAboutSetup(const BatchSetup& setup, const QStringList& missingControls, bool filterChanged,
                    bool allowChangedFilter)
{
    if (!missingControls.isEmpty())
        printMessage(QStringLiteral("warning: ") + missingControlsMessage(missingControls));
    if (filterChanged && allowChangedFilter)
        printMessage(QStringLiteral("warning: the filter %1 has changed since the setup was saved")
                         .arg(setup.filterPath.value_or(QString())));
}

// Where this batch's random draws start when no --seed says: the setup's
// fixed seed, else the clock, as a window just started would.
RandomState startState(const BatchSetup& setup)
{
    if (setup.fixedSeed)
        return RandomState{*setup.fixedSeed, 0};
    return RandomState{RandomSource::clockSeed(), 0};
}

// The values given on the command line in place of the setup's own. What
// only the setup can bound (a frame count within its suffix style's
// limit, a frame within the batch) is checked here; the status is bad
// usage when it fails.
int applyOverrides(const CommandRequest& request, BatchSetup& setup)
{
    const BatchOverrides& given = request.overrides;
    if (const std::optional<int64_t> grid = gridFrameCount(setup.records)) {
        if (given.frameCount)
            return usageError(request.command,
                              QStringLiteral("--frames cannot be given: the setup's Grid rows make its %1 frames, "
                                             "every combination of them")
                                  .arg(*grid));
        // --start and the frames given count in the grid's frames; a grid
        // past the suffix's limit the gate refuses, as it refuses the window's.
        applyGridFrameCount(setup);
    }
    if (given.frameCount) {
        const int32_t limit = frameLimitForSuffixStyle(setup.suffixStyle).value_or(INT32_MAX);
        if (*given.frameCount > limit)
            return usageError(request.command,
                              QStringLiteral("--frames can be at most %1 with this setup's file name suffix, not %2")
                                  .arg(limit)
                                  .arg(*given.frameCount));
        setup.frameCount = *given.frameCount;
    }
    if (given.start && *given.start >= setup.frameCount)
        return usageError(
            request.command,
            QStringLiteral("--start must be below the frame count %1, not %2").arg(setup.frameCount).arg(*given.start));
    for (const int32_t frame : request.frames) {
        if (frame >= setup.frameCount)
            return usageError(request.command, QStringLiteral("frame %1 is not in this batch, whose frames are 0 to %2")
                                                   .arg(frame)
                                                   .arg(setup.frameCount - 1));
    }
    // Where the batch's random draws start.
    if (given.seed)
        setup.random = RandomState{*given.seed, 0};
    // Absolute, as the window's choosers give them: the control file names
    // the images by this folder, and the tool need not share our folder.
    if (given.out)
        setup.outputFolder = QFileInfo(*given.out).absoluteFilePath();
    if (given.tool)
        setup.toolPath = *given.tool;
    if (given.width && given.height) {
        setup.width = *given.width;
        setup.height = *given.height;
    }

    ClusterSettings& cluster = setup.cluster;
    cluster.jobs = given.jobs.value_or(cluster.jobs);
    if (given.slurm)
        cluster.renderOn = RenderOn::Slurm;
    const std::pair<const std::optional<QString>*, QString*> texts[] = {
        {&given.partition, &cluster.partition},
        {&given.timeLimit, &cluster.timeLimit},
        {&given.memory, &cluster.memory},
        {&given.account, &cluster.account},
        {&given.qos, &cluster.qos},
        {&given.sbatchArguments, &cluster.extraArguments},
    };
    for (const auto& [text, value] : texts) {
        if (*text)
            *value = **text;
    }
    cluster.framesPerTask = given.chunk.value_or(cluster.framesPerTask);
    cluster.maxRunning = given.maxRunning.value_or(cluster.maxRunning);
    cluster.cpusPerTask = given.cpus.value_or(cluster.cpusPerTask);
    if (const QString refused = applyRowChanges(setup, given); !refused.isEmpty()) {
        printProblem(errorAlert(refused));
        return ExitBadSetup;
    }
    return ExitSuccess;
}

int refusalStatus(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Setup: return ExitBadSetup;
    case Refusal::Tool:
    case Refusal::Cluster: return ExitToolFailed;
    case Refusal::Folder: return ExitWriteFailed;
    }
    return ExitBadSetup;
}

void printWithDetail(const Problem& problem)
{
    printProblem(problem);
    if (!problem.detail.isEmpty())
        printMessage(problem.detail);
}

// A setup whose filter changed since it was saved is used only when
// --allow-changed-filter says so.
int changedFilter(const QString& filter, const QString& setup)
{
    printProblem(
        Problem{QStringLiteral("Error:"), QStringLiteral("The filter %1 has changed since the setup %2 was saved "
                                                         "(--allow-changed-filter uses it as it is now).")
                                              .arg(filter, setup)});
    return ExitBadSetup;
}

// The gate's plan for `gate`, its questions answered from the options: an
// earlier batch's files are replaced or
// moved from with --replace or --new-folder, and rerender replaces the
// images of its frames, saying so. Anything else ends the command.
int planFromOptions(const CommandRequest& request, BatchRequest& gate, BatchPlan& plan)
{
    for (;;) {
        plan = planBatch(gate);
        if (plan.refused) {
            printWithDetail(*plan.refused);
            return refusalStatus(plan.refusedBy);
        }
        switch (plan.question) {
        case GateQuestion::None: return ExitSuccess;
        case GateQuestion::ChangedFilter: return changedFilter(plan.taken.value(0), plan.taken.value(1));
        case GateQuestion::MissingFolder:
            // A setup's folder that is gone may be a drive not mounted: a
            // folder made in its place would take the batch unseen.
            printProblem(errorAlert(QStringLiteral("The output folder %1 does not exist.").arg(plan.folder())));
            printProblem(errorAlert(filesNotCreated()));
            return ExitWriteFailed;
        case GateQuestion::EarlierFiles:
            if (!request.replace && !request.newFolder)
                return usageError(request.command,
                                  QStringLiteral("the output folder %1 already holds %2 of the files this batch would "
                                                 "write (%3 first): --replace removes them first, --new-folder writes "
                                                 "the batch into %4 inside it")
                                      .arg(plan.folder())
                                      .arg(plan.taken.size())
                                      .arg(plan.taken.first(), plan.nextFolder));
            gate.earlier = request.replace ? EarlierFiles::Replace : EarlierFiles::NewFolder;
            break;
        case GateQuestion::ReplaceImages:
            if (request.command != Command::Rerender && !request.replace)
                return usageError(request.command,
                                  QStringLiteral("the output folder %1 already holds %2 of the images these frames "
                                                 "would write (%3 first): --replace renders them again in their place")
                                      .arg(plan.folder())
                                      .arg(plan.taken.size())
                                      .arg(plan.taken.first()));
            gate.replaceImages = true;
            break;
        }
    }
}

// --dry-run: the plan on standard output.
int printPlan(const BatchPlan& plan)
{
    return printOutput(planLines(plan).join(u'\n') + u'\n') ? ExitSuccess : ExitWriteFailed;
}

// Carries out the plan, saying on standard error what went wrong: the
// batch's files, then what it means for the batch, as the window's alert.
int startBatch(const BatchPlan& plan, RandomSource& random, StartedBatch& started)
{
    started = startPlannedBatch(plan, random);
    for (const QString& line : std::as_const(started.logLines))
        printMessage(line);
    if (started.error) {
        if (started.files.error) {
            printProblem(*started.error);
            printProblem(errorAlert(filesNotCreated()));
        } else {
            printWithDetail(*started.error);
        }
        return ExitWriteFailed;
    }
    if (plan.newFolder)
        printMessage(QStringLiteral("the batch goes into %1").arg(started.setup.outputFolder.value_or(QString())));
    for (const Problem& warning : started.warnings)
        printProblem(warning);
    return ExitSuccess;
}

// The batch was aborted before the tool started: its files go as the run's
// cleanup would take them.
int abortedBeforeRun(StartedBatch& started)
{
    if (started.setup.cleanup)
        undoBatch(started);
    else
        started.lock.release();
    printAborted();
    sendBatchEnded(BatchEnd::Aborted, ExitAborted);
    return ExitAborted;
}

QJsonArray jsonTexts(const QStringList& texts)
{
    return QJsonArray::fromStringList(texts);
}

// batch-started: where the batch goes, which frames, where its draws
// start, and what it writes, replaces and removes there.
void sendBatchStarted(const BatchPlan& plan, const StartedBatch& started)
{
    sendEvent(QStringLiteral("batch-started"),
              QJsonObject{
                  {QStringLiteral("folder"), started.setup.outputFolder.value_or(QString())},
                  {QStringLiteral("frames"), qint64(started.files.frames.size())},
                  {QStringLiteral("frameCount"), started.setup.frameCount},
                  {QStringLiteral("firstFrame"), started.files.frames.empty() ? 0 : started.files.frames.front()},
                  {QStringLiteral("seed"), qint64(plan.setup.random.seed)},
                  {QStringLiteral("draws"), qint64(plan.setup.random.draws)},
                  {QStringLiteral("cluster"), started.setup.cluster.renderOn != RenderOn::ThisComputer},
                  {QStringLiteral("plan"), QJsonObject{{QStringLiteral("writes"), jsonTexts(plan.writes)},
                                                       {QStringLiteral("replaces"), jsonTexts(plan.replaces)},
                                                       {QStringLiteral("removes"), jsonTexts(plan.removes)}}},
              });
}

// What run and write do first: the setup opened with its filter, the
// options applied, and the draws started where this batch's start; then
// the gate's request for it.
struct OpenedBatch {
    int status = ExitSuccess;  // anything else: said on standard error
    BatchSetup saved;          // as the setup file holds it
    BatchRequest gate;
    RandomSource random;
};

OpenedBatch openBatch(const CommandRequest& request)
{
    OpenedBatch batch;
    OpenedSetup opened = openSetupFile(request.path);
    if (opened.error) {
        printProblem(*opened.error);
        batch.status = ExitBadSetup;
        return batch;
    }
    warnAboutSetup(opened.setup, opened.missingControls, opened.filterChanged, request.allowChangedFilter);
    batch.saved = std::move(opened.setup);
    BatchRequest& gate = batch.gate;
    gate.setup = batch.saved;
    gate.filterChanged = opened.filterChanged;
    gate.renderChangedFilter = request.allowChangedFilter;
    gate.setupPath = request.path;
    gate.clusterCheck = checkClusterBatch;
    gate.jobListed = clusterJobListed;
    // The draws start here unless --seed says where.
    gate.setup.random = startState(gate.setup);
    batch.status = applyOverrides(request, gate.setup);
    if (batch.status != ExitSuccess)
        return batch;
    batch.random.restore(gate.setup.random);
    gate.setup.random = batch.random.state();
    return batch;
}

// Runs the render tool on the written batch until it ends, showing its
// progress, and ends the run as the window does: cleanup, log file. A batch
// in chunks whose failed chunks are rendered again (`retried`) has its
// record already.
int renderFiles(StartedBatch& started, SignalAbort& abort, bool quiet, bool retried = false)
{
    const BatchSetup& setup = started.setup;
    const BatchFiles& files = started.files;
    const RenderJob& job = started.job;

    RenderRunner runner;
    TerminalProgress progress(int(files.frames.size()), isatty(STDERR_FILENO) == 1, quiet);
    EventReporter events(
        eventsEnabled() ? frameImages(setup, started.options) : std::vector<std::pair<int32_t, QString>>{}, true);
    QObject::connect(&runner, &RenderRunner::progressLine, &events, [&events, &files](const QString& line) {
        if (const std::optional<int> percent = progressPercent(line))
            events.progress(framesDone(int(files.frames.size()), *percent), *percent);
    });
    QEventLoop loop;
    std::optional<RunEnd> end;
    QObject::connect(&runner, &RenderRunner::output, &runner,
                     [](const QString& text) { qCInfo(lcKvbatch).noquote() << text; });
    QObject::connect(&runner, &RenderRunner::trace, &runner,
                     [](const QString& line) { qCInfo(lcKvbatch).noquote() << line; });
    QObject::connect(&runner, &RenderRunner::progressLine, &progress, &TerminalProgress::showLine);
    QObject::connect(&runner, &RenderRunner::finished, &loop, [&](const RunEnd& ended) {
        end = ended;
        loop.quit();
    });
    QObject::connect(&abort, &SignalAbort::requested, &runner, [&](int count) {
        if (count == 1) {
            progress.message(QStringLiteral("aborting: the render tool is asked to stop"));
            runner.abort();
        } else {
            runner.kill();
        }
    });

    if (!retried)
        forgetThisComputerBatch(job.outputFolder);
    printMessage(QStringLiteral("starting the render tool %1").arg(job.tool));
    progress.start();
    events.start();
    runner.start(job);
    // A tool that cannot be started at all may say so within start().
    if (!end)
        loop.exec();
    progress.finish(abort.received() == 0 && end->succeeded());
    // Full when every frame was rendered, as the bar: the tool's last lines
    // may have come in one read, of which only the very last one is seen.
    if (abort.received() == 0 && end->succeeded())
        events.progress(int(files.frames.size()), 100);
    events.finish();
    // The manifest was written before the run: it must not pass frames
    // that were never rendered off as pictures.
    if (const std::optional<QString> error = finishBatch(started, abort.received() == 0 && end->succeeded()))
        printMessage(*error);

    // A run that failed or was aborted keeps its log under a name of its own.
    auto sayWhereTheLogIs = [&] {
        if (end->failedLog)
            printMessage(failedLogLine(*end->failedLog));
        else if (end->logFailure)
            printProblem(*end->logFailure);
    };
    WriteOptions written = started.options;
    written.onlyFrames = files.frames;
    const ImagesWritten images = imagesWritten(setup, written);
    const QJsonObject imageFields{{QStringLiteral("imagesWritten"), images.written},
                                  {QStringLiteral("frames"), images.total}};
    if (abort.received() > 0) {
        printMessage(abortedLine(images));
        sayWhereTheLogIs();
        sendBatchEnded(BatchEnd::Aborted, ExitAborted, imageFields);
        return ExitAborted;
    }
    if (end->startFailure) {
        printProblem(toolDidNotStart(job.tool, *end->startFailure));
        sendBatchEnded(BatchEnd::Failed, ExitToolFailed, imageFields);
        return ExitToolFailed;
    }
    if (!end->failedChunks.empty()) {
        for (const QString& line : failedChunkLines(end->failedChunks))
            printMessage(line);
        printProblem(errorAlert(QStringLiteral("The batch failed in %1 of %2 chunks (%3 of %4 images written)")
                                    .arg(end->failedChunks.size())
                                    .arg(job.chunks.size())
                                    .arg(images.written)
                                    .arg(images.total)));
        // The failed chunks' files stay, and the record says what they are.
        QString error;
        if (retried || writeClusterBatch(thisComputerBatch(setup, files, job), &error))
            printMessage(QStringLiteral("kvbatch-cli retry %1 renders the failed chunks again").arg(job.outputFolder));
        else
            printMessage(error);
        sayWhereTheLogIs();
        QJsonObject fields = imageFields;
        fields.insert(QStringLiteral("toolStatus"), end->status);
        sendBatchEnded(BatchEnd::Failed, ExitToolFailed, fields);
        return ExitToolFailed;
    }
    if (end->status != 0) {
        QString message = QStringLiteral("The render tool ended with status %1").arg(end->status);
        if (const QString said = lastOutputLine(runner.outputTail()); !said.isEmpty())
            message += QStringLiteral(": ") + said;
        printProblem(errorAlert(message));
        sayWhereTheLogIs();
        QJsonObject fields = imageFields;
        fields.insert(QStringLiteral("toolStatus"), end->status);
        sendBatchEnded(BatchEnd::Failed, ExitToolFailed, fields);
        return ExitToolFailed;
    }
    if (end->logFailure) {
        printProblem(*end->logFailure);
        sendBatchEnded(BatchEnd::Done, ExitWriteFailed, imageFields);
        return ExitWriteFailed;
    }
    sendBatchEnded(BatchEnd::Done, ExitSuccess, imageFields);
    return ExitSuccess;
}

// Writes `setup` into the setup file `path` as the window's Save Setup
// does, saying on standard error when it cannot.
bool writeSetupFile(const QString& path, const BatchSetup& setup)
{
    QString error;
    if (writeFileAtomically(path, setupFileBytes(setup, QFileInfo(path).absolutePath()), &error))
        return true;
    printMessage(error);
    printProblem(errorAlert(QStringLiteral("Could not save the setup %1").arg(path)));
    return false;
}

// --save-as and new: the setup with the options applied, written instead
// of a batch. --seed is kept as the setup's fixed seed, so each batch of
// it starts where this one would; the random state is where the window's
// Save Setup would leave it: a fixed seed's start, else where it stands.
int saveSetupAs(const CommandRequest& request, BatchSetup setup)
{
    if (const int status = applyOverrides(request, setup); status != ExitSuccess)
        return status;
    if (request.overrides.seed)
        setup.fixedSeed = *request.overrides.seed;
    // Absolute, as the window's chooser gives it: the setup is run from
    // wherever its user is.
    if (request.overrides.tool)
        setup.toolPath = QFileInfo(*request.overrides.tool).absoluteFilePath();
    if (setup.fixedSeed)
        setup.random = RandomState{*setup.fixedSeed, 0};
    return writeSetupFile(*request.saveAs, setup) ? ExitSuccess : ExitWriteFailed;
}

// run --save-as, write --save-as: the opened setup with the options
// applied, saved. Its filter's changes are taken only when
// --allow-changed-filter says so, as a batch's are.
int saveOpenedSetupAs(const CommandRequest& request, const OpenedBatch& batch)
{
    if (batch.gate.filterChanged && !request.allowChangedFilter)
        return changedFilter(batch.saved.filterPath.value_or(QString()), request.path);
    return saveSetupAs(request, batch.saved);
}

// Stores the running values the batch has left in its records into the
// setup file, and the random state the next batch would go on from, as the
// window's Save Setup after the batch would.
bool saveState(const QString& path, BatchSetup saved, const BatchSetup& written, const RandomSource& random)
{
    saved.records = written.records;
    saved.random = saved.fixedSeed ? RandomState{*saved.fixedSeed, 0} : random.state();
    return writeSetupFile(path, saved);
}

}  // namespace

int runBatch(const CommandRequest& request)
{
    // From before the first write: a Ctrl+C amid the writes must not leave
    // a temporary file behind.
    SignalAbort abort;
    OpenedBatch batch = openBatch(request);
    if (batch.status != ExitSuccess)
        return batch.status;
    if (request.saveAs)
        return saveOpenedSetupAs(request, batch);

    BatchRequest& gate = batch.gate;
    const std::optional<int32_t> start = request.overrides.start;
    gate.resume = start && *start > 0;
    if (gate.resume) {
        for (int32_t k = *start; k < gate.setup.frameCount; ++k)
            gate.options.onlyFrames.push_back(k);
    }
    const bool onCluster = gate.setup.cluster.renderOn != RenderOn::ThisComputer;
    if (request.overrides.writeOnNodes && !onCluster)
        return usageError(request.command,
                          QStringLiteral("--write-on-nodes needs a batch that renders on a cluster (--slurm)"));
    gate.options.runFiles = !request.overrides.writeOnNodes;
    gate.options.framesPerChunk = framesPerChunkFor(gate.setup, gate.options);
    BatchPlan plan;
    if (const int status = planFromOptions(request, gate, plan); status != ExitSuccess)
        return status;
    if (request.dryRun)
        return printPlan(plan);

    StartedBatch started;
    if (const int status = startBatch(plan, batch.random, started); status != ExitSuccess)
        return status;
    sendBatchStarted(plan, started);
    if (abort.received() > 0)
        return abortedBeforeRun(started);
    // The setup as it was, for a cluster that takes no job.
    const RegularFileBytes setupBefore = readRegularFile(request.path, 64 << 20, QStringLiteral("a setup"));
    if (request.saveState && !saveState(request.path, batch.saved, started.setup, batch.random)) {
        if (started.setup.cleanup)
            undoBatch(started);
        return ExitWriteFailed;
    }
    if (onCluster) {
        // A job the scheduler did not take leaves the setup as it was.
        return renderOnCluster(started, abort, request.leaveRunning, request.quiet, [&] {
            if (request.saveState && !setupBefore.error)
                writeFileAtomically(request.path, setupBefore.bytes);
        });
    }
    return renderFiles(started, abort, request.quiet);
}

int retryOnThisComputer(const ClusterBatch& batch, bool quiet)
{
    SignalAbort abort;
    StartedBatch started;
    if (const std::optional<Problem> held = FolderLock::take(batch.outputFolder, started.lock, clusterJobListed)) {
        printProblem(*held);
        return ExitBadSetup;
    }
    if (const std::optional<ClusterImageNaming> images = clusterImageNaming(batch)) {
        started.setup = images->naming;
        started.options = images->frames;
    }
    started.setup.outputFolder = batch.outputFolder;
    started.setup.toolPath = batch.tool;
    started.setup.cleanup = batch.cleanup;
    started.setup.logFile = batch.logFile;
    started.files.frames = clusterFrames(batch);
    const QString manifest = joinPathComponent(batch.outputFolder, kManifestFileName);
    if (batch.manifest && QFileInfo::exists(manifest))
        started.manifest = manifest;
    started.job = thisComputerRetry(batch);
    return renderFiles(started, abort, quiet, true);
}

int writeBatchFiles(const CommandRequest& request)
{
    SignalAbort abort;
    OpenedBatch batch = openBatch(request);
    if (batch.status != ExitSuccess)
        return batch.status;
    if (request.saveAs)
        return saveOpenedSetupAs(request, batch);
    batch.gate.needsTool = false;

    BatchPlan plan;
    if (const int status = planFromOptions(request, batch.gate, plan); status != ExitSuccess)
        return status;
    if (request.dryRun)
        return printPlan(plan);
    StartedBatch started;
    if (const int status = startBatch(plan, batch.random, started); status != ExitSuccess)
        return status;
    // Asked to stop: a batch nobody wanted any more is not left behind.
    if (abort.received() > 0) {
        undoBatch(started);
        printAborted();
        return ExitAborted;
    }
    // Written: the folder is free for whoever runs it.
    started.lock.release();
    if (!printOutput(started.files.controlFile + u'\n'))
        return ExitWriteFailed;
    // Written, but without its manifest.
    return started.warnings.empty() ? ExitSuccess : ExitWriteFailed;
}

int rerenderFrames(const CommandRequest& request)
{
    SignalAbort abort;
    // The batch's setup as it stood before its first frame: its random
    // state and running values give every frame the values it had.
    const Rerender rerender = openRerender(request.path);
    if (rerender.error) {
        printProblem(*rerender.error);
        return ExitBadSetup;
    }
    BatchRequest gate;
    gate.setup = rerender.setup;
    gate.partial = true;
    gate.filterChanged = rerender.filterChanged;
    gate.renderChangedFilter = request.allowChangedFilter;
    gate.setupPath = rerender.setupPath;
    gate.jobListed = clusterJobListed;
    warnAboutSetup(gate.setup, rerender.missingControls, rerender.filterChanged, request.allowChangedFilter);
    if (const int status = applyOverrides(request, gate.setup); status != ExitSuccess)
        return status;
    // Another size goes beside the frames' images; the batch's own size
    // makes them again in their place.
    gate.options.imageTag = imageSizeTag(rerender.setup, gate.setup.width, gate.setup.height);
    // The frames are rendered here, whatever the batch rendered on.
    gate.setup.cluster.renderOn = RenderOn::ThisComputer;
    gate.options.onlyFrames = request.frames;

    BatchPlan plan;
    if (const int status = planFromOptions(request, gate, plan); status != ExitSuccess)
        return status;
    if (!plan.replaces.isEmpty())
        printMessage(QStringLiteral("replacing %1").arg(plan.replaces.join(u", ")));
    RandomSource random;
    random.restore(plan.setup.random);
    StartedBatch started;
    if (const int status = startBatch(plan, random, started); status != ExitSuccess)
        return status;
    if (abort.received() > 0)
        return abortedBeforeRun(started);
    return renderFiles(started, abort, request.quiet);
}

int newSetup(const CommandRequest& request)
{
    const QString filterPath = QFileInfo(request.path).absoluteFilePath();
    LoadedFilter loaded = loadFilter(filterPath);
    if (loaded.error) {
        printProblem(*loaded.error);
        return ExitBadSetup;
    }
    // What the window holds right after loading the filter: its rows, none
    // on but the Variations row, the first preset chosen (none without
    // presets), the draws starting from the clock.
    BatchSetup setup;
    setup.filterPath = filterPath;
    setup.filter = std::move(loaded.document);
    setup.filterHash = loaded.hash;
    setup.records = loaded.controls ? std::move(*loaded.controls) : std::vector{generateVariationsSettings()};
    setup.presetIndex = loaded.presetCount.value_or(0) > 0 ? 0 : -1;
    setup.random = RandomState{RandomSource::clockSeed(), 0};
    return saveSetupAs(request, std::move(setup));
}
