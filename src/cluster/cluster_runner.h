#pragma once
// A batch rendered as a cluster job array: submitted chunk by chunk task,
// followed by polling the scheduler at a calm interval and reading each
// task's log as it grows, and by watching the output folder for the status
// files the tasks leave (where the file system says so: on a shared disk
// written from other nodes only the poll sees them), aborted by cancelling the array and waiting until
// the scheduler lists none of its tasks, ended when every task has a status
// file or has left the queue. It reports as the local RenderRunner does
// (progress line, trace, finished) plus the task counts, so the window and
// the command line can show either. The scheduler's commands run in the
// background, one at a time: a slow or silent controller never holds up the
// event loop, and Abort or Leave Running act at once, also while a poll
// still waits for its answer.

#include "cluster/cluster_files.h"
#include "cluster/scheduler.h"
#include "core/batch/batch_chunks.h"
#include "core/batch/batch_outputs.h"
#include "core/batch/folder_lock.h"
#include "core/problem.h"
#include "core/run/progress_line.h"

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringDecoder>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

struct ClusterCounts {
    int pending = 0;
    int running = 0;
    int done = 0;
    int failed = 0;
    int framesDone = 0;  // frames finished across all tasks, from their progress lines
    int frames = 0;
    bool operator==(const ClusterCounts&) const = default;
};

struct ClusterEnd {
    enum class Kind { Succeeded, Failed, Aborted, Detached, NotSubmitted };
    Kind kind = Kind::Succeeded;
    std::optional<QString> error;     // NotSubmitted, or an abort that could not be confirmed
    QString detail;                   // NotSubmitted: all the scheduler said, when it refused the job
    std::vector<FailedChunk> failed;  // Failed
    // How far a batch that did not succeed got: of its images, those in its
    // folder. None for a record that does not say how its images are named.
    std::optional<ImagesWritten> images;
    std::optional<Problem> logFailure;
    bool succeeded() const { return kind == Kind::Succeeded; }
};

// "Could not submit the batch: ...", with the error of an end that is
// NotSubmitted.
QString notSubmittedLine(const ClusterEnd& end);

class ClusterRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 1000;
    // After a cancel, how long the scheduler may go on listing tasks of the job.
    static constexpr int kAbortWaitMs = 60000;

    explicit ClusterRunner(QObject* parent = nullptr);

    // Writes the job script and the batch record into the batch's folder
    // (its run and control files are already there), submits every chunk
    // and follows the job. A submission that fails ends the run at once
    // (finished, NotSubmitted) with the files removed, the manifest too.
    // `lock`, the batch's hold on its folder, is let go at the end, and kept
    // on disk, naming the job, when the job is left running.
    void start(const ClusterBatch& batch, FolderLock lock = FolderLock());
    // Follows a batch left running, from its record in `folder`.
    void attach(const QString& folder);
    // Resubmits the chunks of the batch in `folder` that have not ended with
    // status 0, and follows the batch.
    void retryFailed(const QString& folder);
    // Cancels the job, waits until none of its tasks is listed, cleans up.
    // Asked while the job is being submitted, it cancels the job as soon as
    // the scheduler has accepted it.
    void abort();
    // Stops following; the job runs on and the record stays for attach.
    // Asked while the job is being submitted, it stops once the record holds
    // the job.
    void detach();
    // From start, attach or retryFailed until finished.
    bool isRunning() const { return mPhase != Phase::Idle; }
    // How long one scheduler command may take before it counts as not
    // answering.
    void setCommandTimeout(int timeoutMs) { mCommandTimeoutMs = timeoutMs; }

    const ClusterBatch& batch() const { return mBatch; }
    QStringList jobIds() const;
    const ClusterCounts& counts() const { return mCounts; }

signals:
    // The job was accepted: its id and the command that submitted it.
    void submitted(const QString& jobId, const QStringList& command);
    void countsChanged(const ClusterCounts& counts);
    // A chunk has ended, once per chunk while the batch is followed (one
    // that had ended before it was attached to, at the first look): its
    // tool's exit status (none when the task left no status) and, for one
    // that failed, why.
    void chunkEnded(const ClusterChunk& chunk, std::optional<int> status, const QString& failure);
    // "job 12: 2 pending, 3 running, 1 done, 0 failed; 17 of 40 frames 42%".
    void progressLine(const QString& line);
    // After each poll: nothing when the scheduler answered, else why not
    // (the job goes on being followed).
    void queueRead(const std::optional<QString>& error);
    void trace(const QString& line);
    void finished(const ClusterEnd& end);

private:
    struct TaskLog {
        qint64 read = 0;
        QString text;
        QStringDecoder decoder{QStringDecoder::Utf8};
        ProgressLineFinder finder;
        int percent = 0;
        bool ended = false;  // chunkEnded said so
    };

    enum class Phase { Idle, Submitting, Following, Aborting };
    enum class AfterSubmit { Follow, Abort, Detach };
    // What the scheduler lists of the batch's jobs.
    struct Queued {
        std::map<int32_t, QueuedState> chunks;  // the chunks still queued, in the job each was last submitted in
        bool anyListed = false;                 // any task of the jobs at all
        std::optional<QString> error;
    };

    bool open(const QString& folder);
    void submitChunks(const std::vector<int32_t>& chunks);
    void submissionAnswered(const SchedulerCommand& command, const CommandResult& result,
                            const std::vector<int32_t>& chunks);
    void follow();
    void poll();
    void pollAbort();
    void askQueue(std::function<void(const Queued&)> then);
    void runEach(std::vector<SchedulerCommand> commands, std::function<void(const std::vector<CommandResult>&)> done);
    void stopCommands();
    void followed(const Queued& queued);
    // A file came or went in the output folder: a task that has just ended
    // ends its chunk now, not at the next poll.
    void folderChanged();
    void readTaskLog(int32_t chunk);
    std::optional<int> statusOf(int32_t chunk) const;
    void end(ClusterEnd end);
    void markImages(ClusterEnd& end);
    void removeAll();
    bool writeRecord(QString* error);
    void notSubmitted(const QString& error, const QString& detail = QString());

    ClusterBatch mBatch;
    FolderLock mLock;
    std::unique_ptr<Scheduler> mScheduler;
    QTimer mPoll;
    QFileSystemWatcher mFolderWatch;
    // The scheduler's last answer while following: which chunks it still
    // listed. A chunk's status file that appears between polls is judged
    // against it.
    std::optional<Queued> mLastQueued;
    Phase mPhase = Phase::Idle;
    AfterSubmit mAfterSubmit = AfterSubmit::Follow;
    bool mRetrying = false;
    // Followed since a retry: the manifest's marks of the earlier end are
    // out of date whatever this one's end.
    bool mRetried = false;
    QDeadlineTimer mAbortDeadline;
    int mCommandTimeoutMs = kSchedulerCommandTimeoutMs;
    // The commands still to run, one after another, and what to do with
    // their results; `mDone` is set while any runs.
    SchedulerCall mCall;
    std::vector<SchedulerCommand> mCommands;
    std::vector<CommandResult> mResults;
    std::function<void(const std::vector<CommandResult>&)> mDone;
    std::map<int32_t, TaskLog> mLogs;
    ClusterCounts mCounts;
    QString mLastLine;
};
