/*
 * Submits a batch as a job array, follows it to its end and reports how each chunk fared. start()
 * and retryFailed() go through submitChunks(), while attach() goes straight to follow(); mPhase
 * then tells the poll timer whether to judge the chunks or to wait for a cancelled job to vanish.
 * Scheduler commands run asynchronously through runEach(), so the work continues in callbacks, and
 * a new command list drops the one before. followed() combines the scheduler's listing with the
 * status files and logs in the output folder. Whatever the outcome, end() stops the activity,
 * returns to Idle and emits finished.
 */
#include "cluster/cluster_runner.h"

#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"
#include "core/run/render_runner.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString notSubmittedLine(const ClusterEnd& end)
{
    return QStringLiteral("Could not submit the batch: %1").arg(end.error.value_or(QString()));
}

// Wires the three event sources: the poll timer, the folder watch and the running scheduler
// command. None of them acts until a run sets a phase or starts a command.
ClusterRunner::ClusterRunner(QObject* parent)
    : QObject(parent)
{
    mPoll.setInterval(kPollIntervalMs);
    connect(&mPoll, &QTimer::timeout, this, [this] {
        // One poll at a time: a scheduler slower than the interval is
        // waited for, not asked again on top.
        if (mDone)
            return;
        if (mPhase == Phase::Aborting)
            pollAbort();
        else if (mPhase == Phase::Following)
            poll();
    });
    connect(&mFolderWatch, &QFileSystemWatcher::directoryChanged, this, &ClusterRunner::folderChanged);
    connect(&mCall, &SchedulerCall::finished, this, [this](const CommandResult& result) {
        // Results arrive in command order, so their number is the index of the next command: with
        // three commands, the first result makes the size 1 and starts mCommands[1].
        mResults.push_back(result);
        if (mResults.size() < mCommands.size())
            return mCall.start(mCommands[mResults.size()], mCommandTimeoutMs);
        // Results, commands and callback are all taken out of the members before the callback
        // runs, because it may call runEach() or end() itself, which refill or clear those same
        // members.
        const std::vector<CommandResult> results = std::exchange(mResults, {});
        mCommands.clear();
        std::exchange(mDone, {})(results);
    });
}

// The distinct jobs of the chunks, in chunk order. There is more than one after a partial retry:
// if chunks 1 to 4 ran in job 12 and 2 and 4 were resubmitted as 15, this gives 12, 15.
// Cancelling, listing and the lock's job name all go by this list.
QStringList ClusterRunner::jobIds() const
{
    QStringList ids;
    for (const ClusterChunk& chunk : mBatch.chunks) {
        if (!ids.contains(chunk.jobId))
            ids << chunk.jobId;
    }
    return ids;
}

bool ClusterRunner::writeRecord(QString* error)
{
    return writeClusterBatch(mBatch, error);
}

// Runs the commands one after another and hands `done` all results at once, in the same order.
// Commands still pending from an earlier call are dropped and their callback is never called,
// which abort() relies on to silence a waiting poll.
void ClusterRunner::runEach(std::vector<SchedulerCommand> commands,
                            std::function<void(const std::vector<CommandResult>&)> done)
{
    stopCommands();
    // With nothing to run, `done` is called before this returns, with no results.
    if (commands.empty())
        return done({});
    mCommands = std::move(commands);
    mDone = std::move(done);
    mCall.start(mCommands.front(), mCommandTimeoutMs);
}

void ClusterRunner::stopCommands()
{
    mCall.stop();
    mCommands.clear();
    mResults.clear();
    mDone = nullptr;
}

void ClusterRunner::start(const ClusterBatch& batch, FolderLock lock)
{
    mBatch = batch;
    mLock = std::move(lock);
    mRetried = false;
    mScheduler = schedulerNamed(mBatch.scheduler);
    if (!mScheduler)
        return notSubmitted(QStringLiteral("There is no scheduler back end named \"%1\".").arg(mBatch.scheduler));
    QString error;
    const QString script = joinPathComponent(mBatch.outputFolder, kJobScriptName);
    if (!writeFileAtomically(script, jobScriptBytes(mBatch, mScheduler->taskIndexVariable()), &error))
        return notSubmitted(QStringLiteral("Could not write the job script: %1").arg(error));
    // Adds the owner's execute bit to whatever permissions the written file already has.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    std::vector<int32_t> chunks;
    for (const ClusterChunk& chunk : mBatch.chunks) {
        // An earlier batch's status in the folder would end the chunk at once.
        forgetChunkEnd(mBatch.outputFolder, chunk.chunk);
        chunks.push_back(chunk.chunk);
    }
    submitChunks(chunks);
}

void ClusterRunner::notSubmitted(const QString& error, const QString& detail)
{
    // A new batch that could not be submitted leaves nothing behind, not even
    // a manifest that would claim its frames; a refused retry keeps the
    // failed chunks' files for the next try.
    if (!mRetrying) {
        // Cleaning happens before end(), which lets go of the folder lock.
        removeAll();
        QFile::remove(joinPathComponent(mBatch.outputFolder, kManifestFileName));
        QFile::remove(joinPathComponent(mBatch.outputFolder, kManifestSetupFileName));
    }
    // Reset here too, so that a refused retry does not make a later failed start() keep its files.
    mRetrying = false;
    ClusterEnd ended;
    ended.kind = ClusterEnd::Kind::NotSubmitted;
    ended.error = error;
    ended.detail = detail;
    end(ended);
}

// Submits the given chunks as one array. The phase stays Submitting until the answer has been
// dealt with; abort() and detach() asked meanwhile only leave their wish in mAfterSubmit.
void ClusterRunner::submitChunks(const std::vector<int32_t>& chunks)
{
    const ArraySubmission submission = batchSubmission(mBatch.outputFolder, mBatch.settings, chunks);
    mPhase = Phase::Submitting;
    // A wish left from an earlier submission must not act on this one.
    mAfterSubmit = AfterSubmit::Follow;
    const SchedulerCommand command = mScheduler->submitCommand(submission);
    // `command` and `chunks` are captured by value, since the answer comes after this method has
    // returned.
    runEach({command}, [this, command, chunks](const std::vector<CommandResult>& results) {
        submissionAnswered(command, results.front(), chunks);
    });
}

// Turns the scheduler's answer into a followed job. The order matters: the new job id goes into
// the chunks, then into the record on disk, then into the lock, and only then is the job announced
// and followed. An abort or detach asked during the submission is carried out last.
void ClusterRunner::submissionAnswered(const SchedulerCommand& command, const CommandResult& answer,
                                       const std::vector<int32_t>& chunks)
{
    Submitted result = mScheduler->submittedBy(answer);
    if (!command.error)
        result.command = command.shown();
    emit trace(result.command.join(u' '));
    if (result.error)
        return notSubmitted(*result.error, result.detail);

    // Only the chunks just submitted move to the new job; after a retry the others keep the id of
    // the job they finished in.
    const std::set<int32_t> resubmitted(chunks.begin(), chunks.end());
    for (ClusterChunk& chunk : mBatch.chunks) {
        if (resubmitted.count(chunk.chunk))
            chunk.jobId = result.jobId;
    }
    QString error;
    // Without its record the job could not be attached to again: cancel it.
    if (!writeRecord(&error)) {
        const QString why = QStringLiteral("Could not write %1: %2").arg(kClusterBatchFileName, error);
        return runEach({mScheduler->cancelCommand(result.jobId)},
                       [this, why](const std::vector<CommandResult>&) { notSubmitted(why); });
    }
    // Cleared only once the record is written: until then notSubmitted() needs it to know whether
    // the chunks' files must be kept.
    mRetrying = false;
    mLock.setJob(jobIds().join(u','));
    emit submitted(result.jobId, result.command);
    // follow() has to come first, as it leaves the Submitting phase; abort() and detach() would
    // otherwise just note the wish again.
    follow();
    if (mAfterSubmit == AfterSubmit::Abort)
        abort();
    else if (mAfterSubmit == AfterSubmit::Detach)
        detach();
}

// Starts following from scratch: logs are read again from their first byte and chunks that have
// already ended are reported anew. The first poll goes out at once instead of after the first
// timer interval.
void ClusterRunner::follow()
{
    mPhase = Phase::Following;
    mLogs.clear();
    mCounts = ClusterCounts();
    // Until the scheduler has answered once, folderChanged() has nothing to judge a chunk against
    // and stays quiet.
    mLastQueued.reset();
    if (!mFolderWatch.directories().contains(mBatch.outputFolder))
        mFolderWatch.addPath(mBatch.outputFolder);
    mPoll.start();
    poll();
}

// Loads the record and its scheduler for attach() and retryFailed(). On false the run has already
// ended and finished has been emitted, so the caller must just return.
bool ClusterRunner::open(const QString& folder)
{
    ReadClusterBatch read = readClusterBatch(folder);
    if (!read.error) {
        mScheduler = schedulerNamed(read.batch.scheduler);
        if (!mScheduler)
            read.error = QStringLiteral("There is no scheduler back end named \"%1\".").arg(read.batch.scheduler);
    }
    if (read.error) {
        // Nothing of an earlier batch is marked or counted at this end.
        mBatch = ClusterBatch();
        mBatch.outputFolder = folder;
        ClusterEnd ended;
        ended.kind = ClusterEnd::Kind::NotSubmitted;
        ended.error = read.error;
        end(ended);
        return false;
    }
    mBatch = read.batch;
    // The job's follower: a lock left naming one of its jobs is ours to take.
    FolderLock::take(mBatch.outputFolder, mLock, clusterJobListed, jobIds().join(u','));
    return true;
}

void ClusterRunner::attach(const QString& folder)
{
    mRetried = false;
    if (open(folder))
        follow();
}

void ClusterRunner::retryFailed(const QString& folder)
{
    mRetried = true;
    if (!open(folder))
        return;
    std::vector<int32_t> chunks;
    for (const ClusterChunk& chunk : mBatch.chunks) {
        // An empty optional also differs from 0, so chunks without a status are taken too: with
        // statuses 0, 1 and none, the second and third chunk are resubmitted.
        if (statusOf(chunk.chunk) != 0)
            chunks.push_back(chunk.chunk);
    }
    // Every chunk ended with status 0, so there is nothing to submit; following finds them all
    // done and ends the batch as succeeded, and mRetried still has the manifest marked again.
    if (chunks.empty())
        return follow();
    // An old nonzero status left in place would make followed() count the resubmitted chunk as
    // failed while its new task is still queued.
    for (int32_t chunk : chunks)
        forgetChunkEnd(mBatch.outputFolder, chunk);
    mRetrying = true;
    submitChunks(chunks);
}

// During a submission the request is only noted, because the job's id is not yet in the record
// that attach() reads.
void ClusterRunner::detach()
{
    if (mPhase == Phase::Idle)
        return;
    if (mPhase == Phase::Submitting) {
        mAfterSubmit = AfterSubmit::Detach;
        return;
    }
    ClusterEnd ended;
    ended.kind = ClusterEnd::Kind::Detached;
    end(ended);
}

void ClusterRunner::abort()
{
    if (mPhase == Phase::Idle || mPhase == Phase::Aborting)
        return;
    if (mPhase == Phase::Submitting) {
        mAfterSubmit = AfterSubmit::Abort;
        return;
    }
    // A poll still waiting for its answer is of no use any more.
    stopCommands();
    mPhase = Phase::Aborting;
    // The wait is measured from here, so the time the cancel commands take counts towards it.
    mAbortDeadline.setRemainingTime(kAbortWaitMs);
    const QStringList ids = jobIds();
    std::vector<SchedulerCommand> cancels;
    for (const QString& id : ids)
        cancels.push_back(mScheduler->cancelCommand(id));
    emit progressLine(QStringLiteral("cancelling job %1").arg(ids.join(u',')));
    // A refused cancel is only traced. Whether the job is gone is decided by the listing in
    // pollAbort(), which the poll timer, still running since follow(), repeats.
    runEach(cancels, [this, ids, cancels](const std::vector<CommandResult>& results) {
        for (size_t i = 0; i < results.size(); ++i) {
            if (const std::optional<QString> error = mScheduler->cancelErrorIn(results[i]))
                emit trace(QStringLiteral("%1 %2: %3").arg(cancels[i].program, ids[qsizetype(i)], *error));
        }
        pollAbort();
    });
}

// Lists each of the batch's jobs and merges the answers into one Queued. Results pair with `ids`
// by index. One job whose listing fails sets the error for the whole answer, though the other jobs
// are still read.
void ClusterRunner::askQueue(std::function<void(const Queued&)> then)
{
    const QStringList ids = jobIds();
    std::vector<SchedulerCommand> lists;
    for (const QString& id : ids)
        lists.push_back(mScheduler->listCommand(id));
    runEach(lists, [this, ids, lists, then](const std::vector<CommandResult>& results) {
        Queued queued;
        for (size_t i = 0; i < results.size(); ++i) {
            const QueueListing listing = mScheduler->listingIn(results[i]);
            if (listing.error) {
                emit trace(QStringLiteral("%1: %2").arg(lists[i].program, *listing.error));
                queued.error = listing.error;
                continue;
            }
            // Any listed task counts here, even one of a job its chunk has since left. The loop
            // below is stricter: if chunk 3 moved from job 12 to 15, a task 3 listed under 12 sets
            // anyListed but does not make chunk 3 queued.
            queued.anyListed = queued.anyListed || !listing.tasks.empty();
            for (const ClusterChunk& chunk : mBatch.chunks) {
                const auto task = listing.tasks.find(chunk.chunk);
                if (chunk.jobId == ids[qsizetype(i)] && task != listing.tasks.end())
                    queued.chunks[chunk.chunk] = task->second;
            }
        }
        emit queueRead(queued.error);
        then(queued);
    });
}

void ClusterRunner::pollAbort()
{
    askQueue([this](const Queued& queued) {
        // An empty listing only proves the job gone when every listing succeeded; a scheduler that
        // does not answer means waiting on. Files are removed only after that, as running tasks
        // may still use them.
        if (!queued.anyListed && !queued.error) {
            if (mBatch.cleanup)
                removeAll();
            ClusterEnd ended;
            ended.kind = ClusterEnd::Kind::Aborted;
            return end(ended);
        }
        // Past the deadline the run ends with an error and leaves the files in place, even with
        // cleanup on, since tasks may still be running. Before it, the next timer tick asks again.
        if (mAbortDeadline.hasExpired()) {
            ClusterEnd ended;
            ended.kind = ClusterEnd::Kind::Aborted;
            ended.error = queued.error
                              ? *queued.error
                              : QStringLiteral("The scheduler still lists tasks of job %1 after it was cancelled.")
                                    .arg(jobIds().join(u','));
            end(ended);
        }
    });
}

namespace {

// A task's status or log file, opened without blocking: a pipe put in its
// place in a shared folder must not hold up attach or retry. No descriptor
// (-1) when it is not there or no regular file.
int openTaskFile(const QString& path, qint64* size)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    // The check is made on the open descriptor, not the path, so the file that was checked is the
    // one that gets read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -2;
    }
    *size = status.st_size;
    return fd;
}

// Reads up to `count` bytes from `offset`. Short reads are continued and interrupted ones
// repeated; at end of file or on an error the result is cut to what was read, so it may be shorter
// than asked for, or empty.
QByteArray readAt(int fd, qint64 offset, qint64 count)
{
    QByteArray bytes(count, '\0');
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, bytes.data() + got, size_t(count - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

}  // namespace

std::optional<int> ClusterRunner::statusOf(int32_t chunk) const
{
    return chunkStatus(mBatch.outputFolder, chunk);
}

// Takes in only what the task has appended since the last look: with 1000 bytes read and a size of
// 1400, it reads 400 from offset 1000. A missing or unchanged log leaves the earlier text and
// percentage as they were.
void ClusterRunner::readTaskLog(int32_t chunk)
{
    TaskLog& log = mLogs[chunk];
    qint64 size = 0;
    const int fd = openTaskFile(joinPathComponent(mBatch.outputFolder, taskLogName(QString::number(chunk))), &size);
    if (fd < 0)
        return;
    const QByteArray bytes = size > log.read ? readAt(fd, log.read, size - log.read) : QByteArray();
    close(fd);
    if (bytes.isEmpty())
        return;
    log.read += bytes.size();
    // The decoder lives as long as the log because a read may end inside a multi-byte UTF-8
    // character; it keeps the first part until the rest arrives.
    log.text += log.decoder.decode(bytes);
    if (std::optional<QString> line = log.finder.update(log.text)) {
        mLastLine = *line;
        if (const std::optional<int> percent = progressPercent(*line))
            log.percent = *percent;
    }
}

void ClusterRunner::poll()
{
    askQueue([this](const Queued& queued) {
        // A failed answer does not replace the last good listing, which folderChanged() goes on
        // using.
        if (!queued.error)
            mLastQueued = queued;
        followed(queued);
    });
}

void ClusterRunner::folderChanged()
{
    if (mPhase != Phase::Following || !mLastQueued)
        return;
    // Every image a task writes changes the folder: only a new status counts.
    const bool newEnd = std::any_of(mBatch.chunks.begin(), mBatch.chunks.end(), [this](const ClusterChunk& chunk) {
        const auto log = mLogs.find(chunk.chunk);
        return (log == mLogs.end() || !log->second.ended) && statusOf(chunk.chunk);
    });
    // An older listing will do, because followed() lets a status file outweigh it: a chunk with a
    // status has ended even if the listing still names it.
    if (newEnd)
        followed(*mLastQueued);
}

// Judges every chunk afresh from its status file and the listing. Status 0 is done; no status but
// still listed is pending or running; all else has failed, be it a nonzero status or a task gone
// without one. The batch ends only when no chunk is pending or running, so a failure does not cut
// the others short.
void ClusterRunner::followed(const Queued& queued)
{
    if (queued.error) {
        // The controller may be back at the next poll; nothing has ended.
        emit progressLine(QStringLiteral("the scheduler does not answer: %1").arg(*queued.error));
        return;
    }
    ClusterCounts counts;
    std::vector<FailedChunk> failed;
    bool allEnded = true;
    for (const ClusterChunk& chunk : mBatch.chunks) {
        counts.frames += chunk.frameCount;
        readTaskLog(chunk.chunk);
        TaskLog& log = mLogs[chunk.chunk];
        // The status file first: a task writes it just before it leaves the queue.
        const std::optional<int> status = statusOf(chunk.chunk);
        const auto task = queued.chunks.find(chunk.chunk);
        if (status && *status == 0) {
            ++counts.done;
            counts.framesDone += chunk.frameCount;
            // The exchange makes the signal fire once per chunk, though this loop runs at every
            // poll.
            if (!std::exchange(log.ended, true))
                emit chunkEnded(chunk, status, QString());
        } else if (task != queued.chunks.end() && !status) {
            allEnded = false;
            if (task->second == QueuedState::Pending) {
                ++counts.pending;
            } else {
                ++counts.running;
                // A running chunk counts by its log's percentage, rounded down: 10 frames at 45%
                // add 4.
                counts.framesDone += chunk.frameCount * log.percent / 100;
            }
        } else {
            ++counts.failed;
            QString reason;
            // The time limit first: the task's shell may live on just long
            // enough to write the status of the tool killed under it.
            if (log.text.contains(QLatin1String("DUE TO TIME LIMIT")))
                reason = QStringLiteral("killed for its time limit");
            else if (status)
                reason = QStringLiteral("the render tool ended with status %1").arg(*status);
            else
                reason = QStringLiteral(
                    "the task ended without a status (killed, or the output folder is not visible "
                    "from its node)");
            // The last output line usually tells more than the status, so it is added to whichever
            // reason was chosen.
            if (const QString said = lastOutputLine(log.text); !said.isEmpty())
                reason += QStringLiteral(": ") + said;
            if (!std::exchange(log.ended, true))
                emit chunkEnded(chunk, status, reason);
            failed.push_back(FailedChunk{chunk, reason});
        }
    }
    if (counts != mCounts) {
        mCounts = counts;
        emit countsChanged(counts);
    }
    // A batch without frames shows 0% instead of dividing by zero.
    const int percent = counts.frames > 0 ? 100 * counts.framesDone / counts.frames : 0;
    emit progressLine(QStringLiteral("job %1: %2 pending, %3 running, %4 done, %5 failed; %6 of %7 frames %8%")
                          .arg(jobIds().join(u','))
                          .arg(counts.pending)
                          .arg(counts.running)
                          .arg(counts.done)
                          .arg(counts.failed)
                          .arg(counts.framesDone)
                          .arg(counts.frames)
                          .arg(percent));
    if (!allEnded)
        return;

    ClusterEnd ended;
    // Nothing is removed after a failure, even with cleanup on: retryFailed() needs the record and
    // the chunks' files.
    if (!failed.empty()) {
        ended.kind = ClusterEnd::Kind::Failed;
        ended.failed = std::move(failed);
        return end(ended);
    }
    // Joins the task logs, already in memory from the loop above, into one log in chunk order,
    // each under its heading and ending in a newline. If it cannot be written, the batch still
    // counts as succeeded and the problem travels in logFailure.
    if (mBatch.logFile) {
        QByteArray log;
        for (const ClusterChunk& chunk : mBatch.chunks) {
            log += chunkLogHeading(chunk).toUtf8();
            log += mLogs[chunk.chunk].text.toUtf8();
            if (!log.endsWith('\n'))
                log += '\n';
        }
        QString error;
        if (!writeFileAtomically(joinPathComponent(mBatch.outputFolder, kLogFileName), log, &error, true))
            ended.logFailure = Problem{QStringLiteral("Error Writing Log:"), error};
    }
    if (mBatch.cleanup)
        removeAll();
    end(ended);
}

void ClusterRunner::removeAll()
{
    const QString& folder = mBatch.outputFolder;
    for (const ClusterChunk& chunk : mBatch.chunks) {
        for (const QString& path : chunkFiles(folder, chunk))
            QFile::remove(path);
        forgetChunkEnd(folder, chunk.chunk);
    }
    QFile::remove(joinPathComponent(folder, kJobScriptName));
    if (mBatch.taskWriter) {
        QFile::remove(joinPathComponent(folder, kTaskSetupName));
        QFile::remove(joinPathComponent(folder, kTaskFilterName));
    }
    // The record goes last, so while other files are still being removed it still names the
    // batch's chunks.
    QFile::remove(joinPathComponent(folder, kClusterBatchFileName));
}

// Brings the manifest in line with the images in the folder and, for an end without success, fills
// in `ended.images`. Does nothing for a batch recorded without its image names.
void ClusterRunner::markImages(ClusterEnd& ended)
{
    const std::optional<ClusterImageNaming> images = clusterImageNaming(mBatch);
    if (!images)
        return;
    if (!ended.succeeded())
        ended.images = imagesWritten(images->naming, images->frames);
    const QString manifest = joinPathComponent(mBatch.outputFolder, kManifestFileName);
    QString error;
    // Only a manifest the record claims as the batch's own is touched, and only if it still
    // exists. Failing to mark it is traced and does not change how the batch ended.
    if (mBatch.manifest && QFileInfo::exists(manifest) && !markFramesWithImages(manifest, images->naming, &error))
        emit trace(error);
}

// The common end of a run. Timer, watch and commands are stopped and the phase is Idle before
// finished is emitted, so a receiver sees isRunning() as false and can start another run. Often
// called from inside a command callback, which is why runEach()'s callback is moved out of mDone
// before it is called.
void ClusterRunner::end(ClusterEnd ended)
{
    // A job left running keeps its folder; the lock names it.
    if (ended.kind == ClusterEnd::Kind::Detached)
        mLock.leave();
    else
        mLock.release();
    mPoll.stop();
    if (!mFolderWatch.directories().isEmpty())
        mFolderWatch.removePaths(mFolderWatch.directories());
    stopCommands();
    mPhase = Phase::Idle;
    // The manifest must not describe frames that were never rendered as if
    // they were; after a retry, whatever its end, the earlier marks are
    // out of date. A batch left running has not ended.
    if (ended.kind != ClusterEnd::Kind::Detached && (!ended.succeeded() || mRetried))
        markImages(ended);
    emit finished(ended);
}
