#include "core/run/render_runner.h"

#include "core/platform/path_join.h"
#include "core/run/chunks_at_once.h"
#include "core/run/process_group.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// Whether `tail`, the last bytes of the output, ends in the first bytes of a
// character whose last ones never came: a lead byte followed by fewer
// continuation bytes than it announces.
bool endsInUnfinishedCharacter(QByteArrayView tail)
{
    for (qsizetype back = 1; back <= tail.size(); ++back) {
        const auto byte = uchar(tail[tail.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 && byte <= 0xF4   ? 4
                                 : byte >= 0xE0 && byte <= 0xEF ? 3
                                 : byte >= 0xC2 && byte <= 0xDF ? 2
                                                                : 1;
        return length > back;
    }
    return false;
}

// The pipe the tool writes into: a megabyte rather than the 64 kB a pipe
// starts with, so a tool that prints fast runs ahead of the reading instead
// of waiting for it at every write.
constexpr int kPipeBytes = 1 << 20;

}  // namespace

QString failedLogLine(const QString& log)
{
    return QStringLiteral("The render tool's output is in %1").arg(log);
}

RenderRunner::RenderRunner(QObject* parent)
    : QObject(parent)
{
    mKillTimer.setSingleShot(true);
    mKillTimer.setInterval(kAbortGraceMs);
    mPaceTimer.setSingleShot(true);
    mPaceTimer.setTimerType(Qt::PreciseTimer);
    mPaceTimer.setInterval(kReadPaceMs);
    connect(&mPaceTimer, &QTimer::timeout, this, [this] {
        if (mOutputNotifier)
            mOutputNotifier->setEnabled(true);
    });
    connect(&mKillTimer, &QTimer::timeout, this, &RenderRunner::killGroup);
    mGroupTimer.setInterval(50);
    connect(&mGroupTimer, &QTimer::timeout, this, &RenderRunner::waitForGroup);
}

RenderRunner::~RenderRunner()
{
    if (mRunning)
        signalProcessGroup(mGroup, SIGKILL);
    if (mProcess) {
        mProcess->disconnect(this);
        mProcess->kill();
        mProcess->waitForFinished(2000);
    }
    closeOutput();
}

void RenderRunner::start(const RenderJob& job)
{
    if (!job.chunks.empty()) {
        mJob = job;
        mOutputTail = QString();
        mProcess.reset();
        mChunks = std::make_unique<ChunksAtOnce>();
        connect(mChunks.get(), &ChunksAtOnce::output, this, &RenderRunner::output);
        connect(mChunks.get(), &ChunksAtOnce::progressLine, this, &RenderRunner::progressLine);
        connect(mChunks.get(), &ChunksAtOnce::trace, this, &RenderRunner::trace);
        connect(mChunks.get(), &ChunksAtOnce::finished, this, &RenderRunner::finished);
        mChunks->start(job);
        return;
    }
    mChunks.reset();
    mJob = job;
    mOutputTail = QString();
    mProgressLine = ProgressLineFinder();
    mLogFile.open(job.outputFolder);
    mGroup = 0;
    mRunning = true;
    mAborted = false;
    mExitCode = 0;
    mCrashed = false;
    mKilled.invalidate();
    mLastByteCount = 0;
    closeOutput();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    mProcess = std::make_unique<QProcess>();
    connect(mProcess.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        mCrashed = exitStatus == QProcess::CrashExit;
        toolEnded(exitCode);
    });
    connect(mProcess.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            toolFailedToStart();
    });

    // Started directly, never through a shell: the paths are passed as they
    // are, whatever characters they hold.
    mProcess->setProgram(job.tool);
    mProcess->setArguments({job.controlFile});
    environment.insert(QStringLiteral("NSUnbufferedIO"), QStringLiteral("YES"));
    mProcess->setProcessEnvironment(environment);

    mDecoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // Standard output and error both go into one pipe of the runner's own,
    // read straight into its buffer: QProcess would wake for every write of
    // the tool and copy the output once more on its way.
    int pipeEnds[2] = {-1, -1};
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        failToStart(
            QStringLiteral("Cannot make a pipe for its output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    mOutputFd = pipeEnds[0];
    const int writeEnd = pipeEnds[1];
    fcntl(mOutputFd, F_SETFL, O_NONBLOCK);
    // A system that refuses keeps the smaller pipe.
    fcntl(writeEnd, F_SETPIPE_SZ, kPipeBytes);
    // A child, not owned alone: the end of the output is found while the
    // notifier tells of it, and it is deleted later.
    mOutputNotifier = new QSocketNotifier(mOutputFd, QSocketNotifier::Read, this);
    connect(mOutputNotifier, &QSocketNotifier::activated, this, &RenderRunner::readToolOutput);
    mProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    mProcess->setInputChannelMode(QProcess::ForwardedInputChannel);
    mProcess->setChildProcessModifier([writeEnd] {
        // The leader of a group of its own, before it runs: every process it
        // starts is in the group, and an abort reaches them all.
        setpgid(0, 0);
        // Both streams into the one pipe, merged in the order written. The
        // copies are inherited; the pipe's own end closes on exec.
        dup2(writeEnd, STDOUT_FILENO);
        dup2(writeEnd, STDERR_FILENO);
    });

    mProcess->start();
    // The tool holds the writing end now: the pipe ends when the tool and
    // the workers it started have closed it.
    close(writeEnd);
    // Known from the fork on, so an abort before the tool has even run
    // reaches it.
    mGroup = pid_t(mProcess->processId());
}

void RenderRunner::abort()
{
    if (mChunks)
        return mChunks->abort();
    if (!mRunning || mAborted)
        return;
    mAborted = true;
    signalProcessGroup(mGroup, SIGTERM);
    // A stopped member could not act on the request.
    signalProcessGroup(mGroup, SIGCONT);
    mKillTimer.start();
}

void RenderRunner::kill()
{
    if (mChunks)
        return mChunks->kill();
    if (!mRunning)
        return;
    mAborted = true;
    killGroup();
}

void RenderRunner::killGroup()
{
    mKillTimer.stop();
    signalProcessGroup(mGroup, SIGKILL);
    if (!mKilled.isValid())
        mKilled.start();
}

bool RenderRunner::isRunning() const
{
    if (mChunks)
        return mChunks->isRunning();
    return mRunning;
}

void RenderRunner::readToolOutput()
{
    QObject* handle = sender();
    if (!handle || handle != mOutputNotifier) {
        emit trace(QStringLiteral("bad mojo, wrong Filehandle for pipePoll!"));
        if (handle)
            disconnect(handle, nullptr, this, nullptr);
        return;
    }
    // After a drain the pipe is looked at again kReadPaceMs later: meanwhile
    // the tool writes without waking anyone, which costs it less than a
    // wake-up at each write, and each read takes more at once. A drain that
    // found the pipe full looks again at once: the tool may be waiting.
    if (readAvailable() < kPipeBytes && mOutputNotifier) {
        mOutputNotifier->setEnabled(false);
        mPaceTimer.start();
    }
}

qint64 RenderRunner::readAvailable()
{
    qint64 total = 0;
    mReadBuffer.resize(kPipeBytes);
    // No more than a pipeful at a time: a tool that writes faster than it is
    // read must not keep the event loop, and with it Abort, from running.
    while (mOutputFd >= 0 && total < kPipeBytes) {
        const ssize_t read = ::read(mOutputFd, mReadBuffer.data(), size_t(mReadBuffer.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (read <= 0) {
            // The end of the output: the tool and every worker closed it.
            closeOutput();
            break;
        }
        total += read;
        takeBytes(read);
    }
    return total;
}

void RenderRunner::closeOutput()
{
    mPaceTimer.stop();
    if (mOutputNotifier) {
        mOutputNotifier->setEnabled(false);
        std::exchange(mOutputNotifier, nullptr)->deleteLater();
    }
    if (mOutputFd >= 0) {
        close(mOutputFd);
        mOutputFd = -1;
    }
}

void RenderRunner::takeBytes(qint64 read)
{
    for (qint64 i = std::max<qint64>(0, read - qint64(mLastBytes.size())); i < read; ++i) {
        if (mLastByteCount == int(mLastBytes.size()))
            std::rotate(mLastBytes.begin(), mLastBytes.begin() + 1, mLastBytes.end());
        else
            ++mLastByteCount;
        mLastBytes[size_t(mLastByteCount - 1)] = mReadBuffer[i];
    }

    // Bytes that are not UTF-8 on their own become U+FFFD; everything else
    // reaches the log, however the reads cut the stream.
    mChunk.resize(mDecoder.requiredSpace(read));
    const QChar* end = mDecoder.appendToBuffer(mChunk.data(), QByteArrayView(mReadBuffer.constData(), read));
    mChunk.resize(end - mChunk.constData());
    takeChunk();
}

void RenderRunner::flushDecoder()
{
    if (!endsInUnfinishedCharacter(QByteArrayView(mLastBytes.data(), mLastByteCount)))
        return;
    mChunk = QString(QChar::ReplacementCharacter);
    takeChunk();
}

void RenderRunner::takeChunk()
{
    if (mChunk.isEmpty())
        return;
    emit output(mChunk);
    mLogFile.append(mChunk);
    keepOutputTail(mChunk);
    if (std::optional<QString> line = mProgressLine.update(mChunk))
        emit progressLine(*line);
}

void RenderRunner::keepOutputTail(QStringView chunk)
{
    if (chunk.size() >= kOutputTail) {
        mOutputTail.resize(0);
        mOutputTail.append(chunk.last(kOutputTail));
    } else {
        mOutputTail.append(chunk);
        // Cut back now and then, not on every read.
        if (mOutputTail.size() > 2 * kOutputTail)
            mOutputTail.remove(0, mOutputTail.size() - kOutputTail);
    }
    if (!mOutputTail.isEmpty() && mOutputTail.front().isLowSurrogate())
        mOutputTail.remove(0, 1);
}

void RenderRunner::toolEnded(int exitCode)
{
    // On a crash QProcess reports the number of the signal that ended the
    // tool as its exit code.
    emit trace(QStringLiteral("checkRenderTaskStatus with code=%1").arg(exitCode));
    readAvailable();
    flushDecoder();
    // What workers write from now on is not followed.
    closeOutput();
    mExitCode = exitCode;
    if (!processGroupRunning(mGroup)) {
        finishRun();
        return;
    }
    // Workers the tool has left behind would go on writing into the output
    // folder after the run has ended: they are asked to end too, and killed
    // after the grace period, as an abort does.
    if (!mKillTimer.isActive() && !mKilled.isValid()) {
        signalProcessGroup(mGroup, SIGTERM);
        signalProcessGroup(mGroup, SIGCONT);
        mKillTimer.start();
    }
    mGroupTimer.start();
}

void RenderRunner::waitForGroup()
{
    if (processGroupRunning(mGroup)) {
        if (!mKilled.isValid() || mKilled.elapsed() < kKilledWaitMs)
            return;
        emit trace(QStringLiteral("the render tool's process group %1 did not end when killed").arg(mGroup));
    }
    finishRun();
}

void RenderRunner::finishRun()
{
    mKillTimer.stop();
    mGroupTimer.stop();
    mRunning = false;
    removeBatchFiles();

    RunEnd end;
    end.status = mExitCode;
    end.crashed = mCrashed;
    end.aborted = mAborted;
    if (end.succeeded() && !mJob.logFile) {
        mLogFile.discard();
    } else {
        const QString& name = end.succeeded() ? mJob.logName : mJob.failedLogName;
        if (const std::optional<QString> error = mLogFile.keep(name))
            end.logFailure = Problem{QStringLiteral("Error Writing Log:"), *error};
        else if (!end.succeeded())
            end.failedLog = joinPathComponent(mJob.outputFolder, name);
    }
    emit finished(end);
}

void RenderRunner::toolFailedToStart()
{
    mProcess->disconnect(this);
    failToStart(mProcess->errorString());
}

void RenderRunner::failToStart(const QString& why)
{
    closeOutput();
    RunEnd end;
    end.startFailure = why;
    mKillTimer.stop();
    mRunning = false;
    mLogFile.discard();
    removeBatchFiles();
    emit finished(end);
}

void RenderRunner::removeBatchFiles()
{
    if (!mJob.cleanup)
        return;
    for (const QString& path : std::as_const(mJob.filesToRemove))
        QFile::remove(path);
}
