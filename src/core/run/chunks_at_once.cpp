#include "core/run/chunks_at_once.h"

#include "core/platform/path_join.h"
#include "core/run/progress_line.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

RenderJob retryChunks(RenderJob job)
{
    for (RenderChunk& chunk : job.chunks)
        chunk.rendered = chunkStatus(job.outputFolder, chunk.chunk.chunk) == 0;
    return job;
}

ChunksAtOnce::ChunksAtOnce(QObject* parent)
    : QObject(parent)
{
}

// Each chunk's runner kills its own tool when it goes.
ChunksAtOnce::~ChunksAtOnce() = default;

void ChunksAtOnce::start(const RenderJob& job)
{
    mJob = job;
    mChunks.clear();
    mChunks.resize(job.chunks.size());
    mNext = 0;
    mActive = 0;
    mRunning = true;
    mAborted = false;
    for (size_t i = 0; i < mChunks.size(); ++i) {
        if (job.chunks[i].rendered) {
            mChunks[i].end = RunEnd();
            mChunks[i].percent = 100;
        }
    }
    const size_t atOnce = size_t(std::max(job.atOnce, 1));
    while (size_t(mActive) < atOnce && !mAborted && startNext()) {
    }
    // Nothing left to render: every chunk had been.
    if (mActive == 0)
        QMetaObject::invokeMethod(this, &ChunksAtOnce::finish, Qt::QueuedConnection);
}

bool ChunksAtOnce::startNext()
{
    while (mNext < mChunks.size() && mJob.chunks[mNext].rendered)
        ++mNext;
    if (mNext == mChunks.size())
        return false;
    const size_t index = mNext++;
    Chunk& chunk = mChunks[index];
    forgetChunkEnd(mJob.outputFolder, mJob.chunks[index].chunk.chunk);
    RenderJob part;
    part.tool = mJob.tool;
    part.controlFile = mJob.chunks[index].controlFile;
    part.outputFolder = mJob.outputFolder;
    // The batch's files go at its end, those of chunks never started too.
    part.cleanup = false;
    // Kept whatever the end: the batch's log is made of them.
    part.logFile = true;
    part.logName = part.failedLogName = taskLogName(QString::number(mJob.chunks[index].chunk.chunk));
    chunk.runner = std::make_unique<RenderRunner>();
    RenderRunner* runner = chunk.runner.get();
    connect(runner, &RenderRunner::output, this, &ChunksAtOnce::output);
    connect(runner, &RenderRunner::trace, this, &ChunksAtOnce::trace);
    connect(runner, &RenderRunner::progressLine, this, [this, index](const QString& line) {
        if (const std::optional<int> percent = progressPercent(line)) {
            mChunks[index].percent = *percent;
            showProgress();
        }
    });
    // Queued: a tool that cannot start says so within start(), and the
    // next chunk must not start from inside this one's start.
    connect(
        runner, &RenderRunner::finished, this, [this, index](const RunEnd& end) { chunkEnded(index, end); },
        Qt::QueuedConnection);
    ++mActive;
    runner->start(part);
    return true;
}

void ChunksAtOnce::abort()
{
    if (!mRunning || mAborted)
        return;
    mAborted = true;
    for (Chunk& chunk : mChunks) {
        if (chunk.runner)
            chunk.runner->abort();
    }
}

void ChunksAtOnce::kill()
{
    if (!mRunning)
        return;
    mAborted = true;
    for (Chunk& chunk : mChunks) {
        if (chunk.runner)
            chunk.runner->kill();
    }
}

void ChunksAtOnce::showProgress()
{
    int frames = 0;
    int done = 0;
    for (size_t i = 0; i < mChunks.size(); ++i) {
        const int count = mJob.chunks[i].chunk.frameCount;
        frames += count;
        done += count * mChunks[i].percent / 100;
    }
    const int percent = frames > 0 ? 100 * done / frames : 0;
    // Once the last chunk has ended, none is rendering.
    if (mActive == 0)
        emit progressLine(QStringLiteral("%1 of %2 frames rendered %3%").arg(done).arg(frames).arg(percent));
    else
        emit progressLine(
            QStringLiteral("%1 of %2 frames rendered, %3 at once %4%").arg(done).arg(frames).arg(mActive).arg(percent));
}

void ChunksAtOnce::chunkEnded(size_t index, const RunEnd& end)
{
    Chunk& chunk = mChunks[index];
    chunk.end = end;
    if (end.succeeded())
        chunk.percent = 100;
    // As a cluster task's job script writes it: a signal's number as the
    // shell gives it.
    int status = 0;
    if (end.startFailure)
        status = 127;
    else if (end.crashed)
        status = 128 + end.status;
    else if (!end.succeeded())
        status = std::max(end.status, 1);
    QString error;
    if (!writeChunkStatus(mJob.outputFolder, mJob.chunks[index].chunk.chunk, status, &error))
        emit trace(error);
    --mActive;
    if (!mAborted)
        startNext();
    showProgress();
    if (mActive == 0)
        finish();
}

namespace {

QString endReason(const RunEnd& end, const QString& said)
{
    QString reason;
    if (end.startFailure)
        reason = QStringLiteral("the render tool could not be started: %1").arg(*end.startFailure);
    else if (end.crashed)
        reason = QStringLiteral("the render tool was killed by signal %1").arg(end.status);
    else
        reason = QStringLiteral("the render tool ended with status %1").arg(end.status);
    if (!said.isEmpty())
        reason += QStringLiteral(": ") + said;
    return reason;
}

}  // namespace

QString ChunksAtOnce::logPath(size_t index) const
{
    return joinPathComponent(mJob.outputFolder, taskLogName(QString::number(mJob.chunks[index].chunk.chunk)));
}

std::optional<Problem> ChunksAtOnce::writeLog(const QString& name)
{
    RunLogFile log;
    log.open(mJob.outputFolder);
    // Read a piece at a time: the chunks' output may be far larger than
    // what the batch should hold in memory.
    constexpr qint64 kPiece = 1 << 20;
    for (size_t i = 0; i < mChunks.size(); ++i) {
        log.append(chunkLogHeading(mJob.chunks[i].chunk));
        QFile file(logPath(i));
        QStringDecoder decoder(QStringDecoder::Utf8);
        bool endsInLineBreak = true;
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.atEnd()) {
                const QByteArray bytes = file.read(kPiece);
                if (bytes.isEmpty())
                    break;
                log.append(QString(decoder.decode(bytes)));
                endsInLineBreak = bytes.endsWith('\n');
            }
        }
        if (!endsInLineBreak)
            log.append(u"\n");
    }
    if (const std::optional<QString> error = log.keep(name))
        return Problem{QStringLiteral("Error Writing Log:"), *error};
    return std::nullopt;
}

void ChunksAtOnce::finish()
{
    mRunning = false;
    RunEnd end;
    end.aborted = mAborted;
    for (size_t i = 0; i < mChunks.size(); ++i) {
        const Chunk& chunk = mChunks[i];
        // Not started, after an abort.
        if (!chunk.end)
            continue;
        const RunEnd& ended = *chunk.end;
        if (ended.succeeded() || (mAborted && ended.aborted))
            continue;
        if (ended.startFailure && !end.startFailure)
            end.startFailure = ended.startFailure;
        if (end.failedChunks.empty()) {
            end.status = ended.status;
            end.crashed = ended.crashed;
        }
        end.failedChunks.push_back(
            FailedChunk{mJob.chunks[i].chunk, endReason(ended, lastOutputLine(chunk.runner->outputTail()))});
    }
    // A tool that cannot start at all cannot start for any chunk: said once.
    if (end.startFailure)
        end.failedChunks.clear();

    if (!end.startFailure && (!end.succeeded() || mJob.logFile)) {
        const QString& name = end.succeeded() ? mJob.logName : mJob.failedLogName;
        end.logFailure = writeLog(name);
        if (!end.logFailure && !end.succeeded())
            end.failedLog = joinPathComponent(mJob.outputFolder, name);
    }
    // Failed chunks can be rendered again: what they need stays, and every
    // chunk's status and log, for the retry to know which rendered and to
    // make the whole batch's log once they all have.
    const bool keptForRetry = !end.aborted && !end.failedChunks.empty();
    if (!keptForRetry) {
        for (const RenderChunk& chunk : mJob.chunks)
            forgetChunkEnd(mJob.outputFolder, chunk.chunk.chunk);
    }
    if (mJob.cleanup && keptForRetry) {
        for (size_t i = 0; i < mChunks.size(); ++i) {
            if (mChunks[i].end && mChunks[i].end->succeeded()) {
                for (const QString& path : chunkFiles(mJob.outputFolder, mJob.chunks[i].chunk))
                    QFile::remove(path);
            }
        }
    } else if (mJob.cleanup) {
        for (const QString& path : std::as_const(mJob.filesToRemove))
            QFile::remove(path);
    }
    emit finished(end);
}
