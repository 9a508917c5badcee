#include "cli/cluster_commands.h"

#include "cli/batch_events.h"
#include "cli/cli_commands.h"
#include "cli/cli_messages.h"
#include "cli/event_reporter.h"
#include "cli/exit_status.h"
#include "cli/terminal_progress.h"
#include "cluster/cluster_runner.h"

#include "core/batch/random_source.h"
#include "core/batch/setup_file.h"
#include "core/platform/path_join.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcCluster, "kvbatch", QtWarningMsg)

// What `start` sets going, followed until it ends, with its progress on
// standard error; Ctrl+C cancels the job, or leaves it running when asked.
// Each frame of the cluster batch and where its image goes; none for a
// record that does not say how its images are named.
std::vector<std::pair<int32_t, QString>> clusterImages(const ClusterBatch& batch)
{
    const std::optional<ClusterImageNaming> images = clusterImageNaming(batch);
    return images ? frameImages(images->naming, images->frames) : std::vector<std::pair<int32_t, QString>>{};
}

// The cluster's events of `runner`'s batch, once it is known.
void sendClusterEvents(ClusterRunner& runner, EventReporter& events)
{
    QObject::connect(&runner, &ClusterRunner::countsChanged, &events, [&events](const ClusterCounts& counts) {
        events.progress(counts.framesDone, counts.frames > 0 ? 100 * counts.framesDone / counts.frames : 0);
    });
    QObject::connect(&runner, &ClusterRunner::chunkEnded, &events,
                     [](const ClusterChunk& chunk, std::optional<int> status, const QString& failure) {
                         QJsonObject fields{{QStringLiteral("chunk"), chunk.chunk},
                                            {QStringLiteral("firstFrame"), chunk.firstFrame},
                                            {QStringLiteral("frames"), chunk.frameCount},
                                            {QStringLiteral("succeeded"), failure.isEmpty()},
                                            {QStringLiteral("status"), status ? QJsonValue(*status) : QJsonValue()}};
                         if (!failure.isEmpty())
                             fields.insert(QStringLiteral("failure"), failure);
                         sendEvent(QStringLiteral("chunk-ended"), fields);
                     });
}

// What the end of a followed batch says on standard error, and the status
// it exits with.
int endOfFollow(const ClusterEnd& end, ClusterRunner& runner)
{
    switch (end.kind) {
    case ClusterEnd::Kind::Succeeded:
        if (end.logFailure) {
            printProblem(*end.logFailure);
            return ExitWriteFailed;
        }
        return ExitSuccess;
    case ClusterEnd::Kind::Failed:
        for (const QString& line : failedChunkLines(end.failed))
            printMessage(line);
        printProblem(errorAlert(
            QStringLiteral("The cluster batch failed in %1 of %2 chunks%3; "
                           "kvbatch-cli retry %4 resubmits them")
                .arg(end.failed.size())
                .arg(runner.batch().chunks.size())
                .arg(end.images
                         ? QStringLiteral(" (%1 of %2 images written)").arg(end.images->written).arg(end.images->total)
                         : QString())
                .arg(runner.batch().outputFolder)));
        return ExitToolFailed;
    case ClusterEnd::Kind::Aborted:
        if (end.error)
            printProblem(errorAlert(*end.error));
        if (end.images)
            printMessage(abortedLine(*end.images));
        else
            printAborted();
        return ExitAborted;
    case ClusterEnd::Kind::Detached: return ExitLeftRunning;
    case ClusterEnd::Kind::NotSubmitted:
        printProblem(errorAlert(notSubmittedLine(end)));
        if (!end.detail.isEmpty())
            printMessage(end.detail);
        return ExitToolFailed;
    }
    return ExitToolFailed;
}

int follow(ClusterRunner& runner, const ClusterBatch& batch, SignalAbort& abort, bool leaveRunning, bool quiet,
           const std::function<void()>& start)
{
    int frames = 0;
    for (const ClusterChunk& chunk : batch.chunks)
        frames += chunk.frameCount;
    TerminalProgress progress(frames, isatty(STDERR_FILENO) == 1, quiet);
    EventReporter events(eventsEnabled() ? clusterImages(batch) : std::vector<std::pair<int32_t, QString>>{}, false);
    sendClusterEvents(runner, events);
    QEventLoop loop;
    std::optional<ClusterEnd> end;
    QString folder;
    QObject::connect(&runner, &ClusterRunner::trace, &runner,
                     [](const QString& line) { qCInfo(lcCluster).noquote() << line; });
    QObject::connect(&runner, &ClusterRunner::submitted, &progress,
                     [&](const QString& jobId, const QStringList& command) {
                         progress.message(QStringLiteral("submitted job %1: %2").arg(jobId, command.join(u' ')));
                     });
    QObject::connect(&runner, &ClusterRunner::progressLine, &progress, &TerminalProgress::showLine);
    QObject::connect(&runner, &ClusterRunner::finished, &loop, [&](const ClusterEnd& ended) {
        end = ended;
        loop.quit();
    });
    QObject::connect(&abort, &SignalAbort::requested, &runner, [&](int count) {
        if (count > 1 || !runner.isRunning())
            return;
        // Ctrl+C while sbatch has not yet answered acts once it has.
        const QString jobs = runner.jobIds().join(u',');
        const QString job = jobs.isEmpty() ? QStringLiteral("the job being submitted") : QStringLiteral("job ") + jobs;
        const QString attach = QStringLiteral("kvbatch-cli attach ") + runner.batch().outputFolder;
        if (leaveRunning) {
            progress.message(QStringLiteral("leaving %1 running; follow it again with: %2").arg(job, attach));
            runner.detach();
        } else {
            progress.message(QStringLiteral("cancelling %1 (with --leave-running, Ctrl+C leaves it running "
                                            "to attach to later)")
                                 .arg(job));
            runner.abort();
        }
    });

    progress.start();
    events.start();
    start();
    if (!end)
        loop.exec();
    progress.finish(end->succeeded());
    events.finish();
    const int status = endOfFollow(*end, runner);
    QJsonObject fields;
    if (end->images) {
        fields.insert(QStringLiteral("imagesWritten"), end->images->written);
        fields.insert(QStringLiteral("frames"), end->images->total);
    } else if (end->succeeded()) {
        fields.insert(QStringLiteral("imagesWritten"), frames);
        fields.insert(QStringLiteral("frames"), frames);
    }
    if (end->kind == ClusterEnd::Kind::Failed)
        fields.insert(QStringLiteral("failedChunks"), qint64(end->failed.size()));
    BatchEnd how = BatchEnd::Failed;
    if (end->kind == ClusterEnd::Kind::Succeeded)
        how = BatchEnd::Done;
    else if (end->kind == ClusterEnd::Kind::Aborted)
        how = BatchEnd::Aborted;
    else if (end->kind == ClusterEnd::Kind::Detached)
        how = BatchEnd::LeftRunning;
    sendBatchEnded(how, status, fields);
    return status;
}

}  // namespace

int renderOnCluster(StartedBatch& started, SignalAbort& abort, bool leaveRunning, bool quiet,
                    const std::function<void()>& notSubmitted)
{
    ClusterBatch batch = clusterBatchFor(started.setup, started.files);
    if (!started.options.runFiles) {
        // The tasks run this very program, so their bytes are this version's.
        batch.taskWriter = TaskWriter{QCoreApplication::applicationFilePath(), QStringLiteral(KVBATCH_VERSION)};
        QString error;
        if (!writeTaskSetup(started.before, &error)) {
            printProblem(
                errorAlert(QStringLiteral("Could not write the setup the cluster tasks start from: %1").arg(error)));
            undoBatch(started);
            if (notSubmitted)
                notSubmitted();
            return ExitWriteFailed;
        }
        printMessage(
            QStringLiteral("the cluster tasks write their own run files with %1").arg(batch.taskWriter->program));
    }
    printMessage(QStringLiteral("the cluster tasks run the render tool %1").arg(batch.tool));
    ClusterRunner runner;
    QObject::connect(&runner, &ClusterRunner::finished, &runner, [&notSubmitted](const ClusterEnd& end) {
        if (end.kind == ClusterEnd::Kind::NotSubmitted && notSubmitted)
            notSubmitted();
    });
    return follow(runner, batch, abort, leaveRunning, quiet, [&] { runner.start(batch, std::move(started.lock)); });
}

namespace {

// Follows the batch left in the request's folder again: as it stands, or
// with its failed chunks resubmitted first.
int followLeftBatch(const CommandRequest& request, bool retryFailed)
{
    SignalAbort abort;
    const QString folder = QFileInfo(request.path).absoluteFilePath();
    const ReadClusterBatch read = readClusterBatch(folder);
    if (read.error) {
        printProblem(errorAlert(*read.error));
        return ExitBadSetup;
    }
    const bool thisComputer = read.batch.scheduler == kThisComputer;
    // Nothing runs on after such a batch ends: there is nothing to follow.
    if (thisComputer && !retryFailed) {
        printProblem(errorAlert(QStringLiteral("The batch in %1 was rendered on this computer, not on a "
                                               "cluster; kvbatch-cli retry %1 renders its failed chunks again")
                                    .arg(folder)));
        return ExitBadSetup;
    }
    sendEvent(QStringLiteral("batch-started"),
              QJsonObject{{QStringLiteral("folder"), folder},
                          {QStringLiteral("frames"), int(clusterImages(read.batch).size())},
                          {QStringLiteral("cluster"), !thisComputer},
                          {QStringLiteral("attached"), true}});
    if (thisComputer)
        return retryOnThisComputer(read.batch, request.quiet);
    ClusterRunner runner;
    return follow(runner, read.batch, abort, request.leaveRunning, request.quiet, [&] {
        if (retryFailed)
            runner.retryFailed(folder);
        else
            runner.attach(folder);
    });
}

}  // namespace

int attachBatch(const CommandRequest& request)
{
    return followLeftBatch(request, false);
}

int retryBatch(const CommandRequest& request)
{
    return followLeftBatch(request, true);
}

int renderChunk(const CommandRequest& request)
{
    // The task reads only what the submit wrote before sbatch took the job:
    // it may start before the batch record holds the job.
    const QString folder = QFileInfo(request.path).absoluteFilePath();
    // Another version may draw or write a frame otherwise: its files would
    // not be the ones the batch's manifest lists.
    if (request.submittedBy != QLatin1String(KVBATCH_VERSION)) {
        printProblem(
            errorAlert(QStringLiteral("This is kvbatch-cli %1, but the batch in %2 was submitted by kvbatch-cli "
                                      "%3: its run files are written by that version only.")
                           .arg(QStringLiteral(KVBATCH_VERSION), folder,
                                request.submittedBy.value_or(QStringLiteral("(no --submitted-by)")))));
        return ExitBadSetup;
    }
    OpenedSetup opened = openSetupFile(joinPathComponent(folder, kTaskSetupName));
    if (opened.error) {
        printProblem(*opened.error);
        return ExitBadSetup;
    }
    if (opened.filterChanged) {
        printProblem(errorAlert(QStringLiteral("The filter %1 is not the one the batch was submitted with: its hash "
                                               "differs from the one the batch's setup holds.")
                                    .arg(joinPathComponent(folder, kTaskFilterName))));
        return ExitBadSetup;
    }
    BatchSetup& setup = opened.setup;
    WriteOptions options;
    options.manifest = false;
    options.framesPerChunk = framesPerChunkFor(setup, WriteOptions{});
    // The chunk's frames as the submit's chunks have them: from the batch's
    // first frame on, within the frame count.
    const int64_t chunkStart = int64_t(request.chunk) * options.framesPerChunk;
    const int64_t from = std::max<int64_t>(chunkStart, request.overrides.start.value_or(0));
    const int64_t to = std::min<int64_t>(chunkStart + options.framesPerChunk, setup.frameCount);
    for (int64_t frame = from; frame < to; ++frame)
        options.onlyFrames.push_back(int32_t(frame));
    if (options.onlyFrames.empty()) {
        printProblem(
            errorAlert(QStringLiteral("The batch in %1 has no frames in chunk %2.").arg(folder).arg(request.chunk)));
        return ExitBadSetup;
    }
    // The frames before the chunk's are drawn, not written: each frame gets
    // the draws and running values the whole batch gives it.
    RandomSource random;
    random.restore(setup.random);
    const BatchFiles files = writeBatch(setup, random.generator(), options);
    for (const QString& line : files.logLines)
        printMessage(line);
    if (files.error) {
        printProblem(*files.error);
        return ExitWriteFailed;
    }

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NSUnbufferedIO"), QStringLiteral("YES"));
    tool.setProcessEnvironment(environment);
    // Straight into the task's log, as the tool's output goes in a task
    // that was given its files.
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    std::fflush(stderr);
    const QString toolPath = setup.toolPath.value_or(QString());
    tool.start(toolPath, {files.chunkControlFiles.front().second});
    int status = 0;
    if (!tool.waitForStarted(-1)) {
        printProblem(toolDidNotStart(toolPath, tool.errorString()));
        status = ExitToolFailed;
    } else {
        tool.waitForFinished(-1);
        // A tool killed by a signal ends with 128 and its number, as the
        // shell of a task that runs the tool itself says it.
        status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : 128 + tool.exitCode();
    }
    if (setup.cleanup) {
        for (const QString& path : files.filesToRemove)
            QFile::remove(path);
    }
    return status;
}
