#include "cli/cluster_commands.h"

#include "cli/batch_events.h"
#include "cli/cli_commands.h"
#include "cli/cli_messages.h"
#include "cli/event_reporter.h"
#include "cli/exit_status.h"
#include "cli/terminal_progress.h"
#include "cluster/cluster_runner.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>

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
    const ClusterBatch batch = clusterBatchFor(started.setup, started.files);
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
    if (read.batch.scheduler == kThisComputer) {
        // Nothing runs on after such a batch ends: there is nothing to follow.
        if (!retryFailed) {
            printProblem(errorAlert(QStringLiteral("The batch in %1 was rendered on this computer, not on a "
                                                   "cluster; kvbatch-cli retry %1 renders its failed chunks again")
                                        .arg(folder)));
            return ExitBadSetup;
        }
        sendEvent(QStringLiteral("batch-started"),
                  QJsonObject{{QStringLiteral("folder"), folder},
                              {QStringLiteral("frames"), int(clusterImages(read.batch).size())},
                              {QStringLiteral("cluster"), false},
                              {QStringLiteral("attached"), true}});
        return retryOnThisComputer(read.batch, request.quiet);
    }
    ClusterRunner runner;
    sendEvent(QStringLiteral("batch-started"),
              QJsonObject{{QStringLiteral("folder"), folder},
                          {QStringLiteral("frames"), int(clusterImages(read.batch).size())},
                          {QStringLiteral("cluster"), true},
                          {QStringLiteral("attached"), true}});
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
