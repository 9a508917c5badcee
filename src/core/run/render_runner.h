#pragma once
// Running the render tool on a written batch: started directly (never
// through a shell) on the control file, its standard output and error read
// merged and decoded as UTF-8 however the reads cut the stream, the progress
// line followed, the run log streamed to disk, an abort that asks first and
// kills after a grace period, and the end in its order: the status line, the
// cleanup, the log file. The tool runs in a process group of its own
// (process_group.h): the abort reaches the workers it starts, and the run
// ends when the last of them has ended. What it holds in memory does not grow with the
// output. It only reports; the window and the command line show what it
// says.

#include "core/batch/batch_chunks.h"
#include "core/problem.h"
#include "core/run/progress_line.h"
#include "core/run/run_log_file.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <sys/types.h>

// One chunk of a batch run several at once: its frames and control file.
struct RenderChunk {
    BatchChunk chunk;
    QString controlFile;
    // Rendered by an earlier run of the batch (a retry's chunks that had
    // not failed): not run again, its kept log goes into the batch's.
    bool rendered = false;
};

struct RenderJob {
    QString tool;
    QString controlFile;
    // When not empty: the tool is run on each chunk's control file in place
    // of `controlFile`, `atOnce` of them at a time (chunks_at_once.h).
    std::vector<RenderChunk> chunks;
    int atOnce = 1;
    QString outputFolder;
    QStringList filesToRemove;  // deleted at the end when `cleanup`
    bool cleanup = true;
    // The run log kept as kvbr_logfile.txt after a success. A run that
    // fails or is aborted keeps it as kvbr_logfile-failed.txt either way:
    // then it is what tells why.
    bool logFile = true;
    // The names the log is kept under; a partial render of a batch keeps
    // its own beside the batch's.
    QString logName = kLogFileName;
    QString failedLogName = kFailedLogFileName;
};

struct RunEnd {
    // The tool's exit code, or the number of the signal that ended it.
    int status = 0;
    // `status` is a signal's: the tool was killed (by the system when out
    // of memory, or by anyone else), or crashed.
    bool crashed = false;
    // Of a run in chunks, those that did not end with status 0, in chunk
    // order; `status` is then the first one's.
    std::vector<FailedChunk> failedChunks;
    // The tool could not be started at all: why, in words. No status then.
    std::optional<QString> startFailure;
    // The log file was asked for, or the run failed, and it could not be
    // written.
    std::optional<Problem> logFailure;
    // The run failed and its log was kept here.
    std::optional<QString> failedLog;
    // The run was aborted: whatever the tool's status, it did not finish
    // the batch.
    bool aborted = false;

    bool succeeded() const { return !startFailure && !aborted && status == 0; }
};

Q_DECLARE_METATYPE(RunEnd)

// "The render tool's output is in <log>": where a failed run's log was kept,
// by its path or its name.
QString failedLogLine(const QString& log);

class ChunksAtOnce;

class RenderRunner : public QObject {
    Q_OBJECT
public:
    // An aborted tool that has not ended this long after the request is killed.
    static constexpr int kAbortGraceMs = 3000;

    explicit RenderRunner(QObject* parent = nullptr);
    // A tool still running is killed: it must not outlive what follows it.
    ~RenderRunner() override;

    void start(const RenderJob& job);
    // Asks the tool and its workers to end (SIGTERM), and kills them if they
    // have not ended kAbortGraceMs later. The run then ends as aborted.
    void abort();
    // Kills the tool and its workers now; the run ends as aborted.
    void kill();
    // From the start until the end is reported.
    bool isRunning() const;

    // Once the tool has ended, workers it left behind are waited for this
    // long after they were killed. A process that cannot die (stuck in the
    // kernel) must not keep the run open for ever.
    static constexpr int kKilledWaitMs = 2000;

    // The tool's process while it runs and after; null before the first
    // start, and for a job in chunks.
    QProcess* process() const { return mProcess.get(); }
    // The end of what the tool has written in this run, decoded: its last
    // kOutputTail characters, enough for its last lines. The whole of it is
    // in the log file.
    const QString& outputTail() const { return mOutputTail; }
    static constexpr qsizetype kOutputTail = 4096;

    // Takes what the tool has written since the last read. Only the running
    // tool's process is read; any other sender is refused with a trace line.
    void readToolOutput();

signals:
    // Each piece of decoded output, once, as it arrives.
    void output(const QString& text);
    // The progress line has changed: the text after the last carriage return.
    void progressLine(const QString& line);
    // A line for the system log.
    void trace(const QString& line);
    void finished(const RunEnd& end);

private:
    // Reads what the pipe holds now, a pipeful at most; how many bytes that
    // was.
    qint64 readAvailable();
    void takeBytes(qint64 read);
    void closeOutput();
    // The bytes of a character the tool's output ended in the middle of
    // reach the log as one U+FFFD, as bytes that are not UTF-8 do.
    void flushDecoder();
    void takeChunk();
    void toolEnded(int exitCode);
    void killGroup();
    void waitForGroup();
    void finishRun();
    void toolFailedToStart();
    // The run ends before the tool ran, for `why`.
    void failToStart(const QString& why);
    void removeBatchFiles();
    void keepOutputTail(QStringView chunk);

    RenderJob mJob;
    // The run of a job in chunks, which runs a RenderRunner per chunk.
    std::unique_ptr<ChunksAtOnce> mChunks;
    std::unique_ptr<QProcess> mProcess;
    // The tool's process id, which is its group's; kept after it has ended.
    pid_t mGroup = 0;
    bool mRunning = false;
    bool mAborted = false;
    int mExitCode = 0;
    bool mCrashed = false;
    QTimer mKillTimer;
    // While workers outlive the tool: how often to look whether they are gone.
    QTimer mGroupTimer;
    QElapsedTimer mKilled;
    // Decodes across reads: a character split between two reads is kept
    // until its last byte arrives.
    QStringDecoder mDecoder;
    ProgressLineFinder mProgressLine;
    RunLogFile mLogFile;
    QString mOutputTail;
    // The reading end of the tool's output, watched while it runs.
    int mOutputFd = -1;
    QSocketNotifier* mOutputNotifier = nullptr;
    QTimer mPaceTimer;
    static constexpr int kReadPaceMs = 1;
    // Reused for every read, so following a long run allocates nothing per
    // read.
    QByteArray mReadBuffer;
    QString mChunk;
    // The last three bytes read: enough to tell, at the end, whether the
    // output stopped inside a character.
    std::array<char, 3> mLastBytes{};
    int mLastByteCount = 0;
};
