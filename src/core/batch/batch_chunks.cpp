#include "core/batch/batch_chunks.h"

#include "core/batch/frame_task.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"
#include "core/platform/regular_file.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>

int32_t framesPerChunkFor(const BatchSetup& setup, const WriteOptions& options)
{
    const ClusterSettings& cluster = setup.cluster;
    if (cluster.renderOn != RenderOn::ThisComputer)
        return std::max(cluster.framesPerTask, 1);
    const int32_t frames = options.onlyFrames.empty() ? setup.frameCount : int32_t(options.onlyFrames.size());
    if (cluster.jobs <= 1 || frames <= 1)
        return 0;
    // As many chunks as processes, each as long as the others: frames of
    // one filter take about as long each, so no process waits for another.
    return (frames + cluster.jobs - 1) / cluster.jobs;
}

std::vector<BatchChunk> batchChunks(const BatchFiles& files, int32_t framesPerChunk)
{
    std::vector<BatchChunk> chunks;
    if (framesPerChunk <= 0)
        return chunks;
    // The frames come in increasing order, so a chunk's are consecutive.
    for (const int32_t frame : files.frames) {
        const int32_t chunk = frame / framesPerChunk;
        if (chunks.empty() || chunks.back().chunk != chunk)
            chunks.push_back(BatchChunk{chunk, frame, 0});
        ++chunks.back().frameCount;
    }
    return chunks;
}

QStringList chunkFiles(const QString& folder, const BatchChunk& chunk)
{
    QStringList files;
    for (int32_t frame = chunk.firstFrame; frame < chunk.firstFrame + chunk.frameCount; ++frame)
        files << joinPathComponent(folder, runFileName(frame));
    files << joinPathComponent(folder, chunkControlFileName(chunk.chunk));
    return files;
}

QString framesText(const BatchChunk& chunk)
{
    if (chunk.frameCount == 1)
        return QStringLiteral("frame %1").arg(chunk.firstFrame);
    return QStringLiteral("frames %1 to %2").arg(chunk.firstFrame).arg(chunk.firstFrame + chunk.frameCount - 1);
}

QString chunkLogHeading(const BatchChunk& chunk)
{
    return QStringLiteral("== chunk %1 (%2) ==\n").arg(chunk.chunk).arg(framesText(chunk));
}

QStringList failedChunkLines(const std::vector<FailedChunk>& failed)
{
    QStringList lines;
    for (const FailedChunk& chunk : failed)
        lines << QStringLiteral("chunk %1 (%2) failed: %3")
                     .arg(chunk.chunk.chunk)
                     .arg(framesText(chunk.chunk), chunk.reason);
    return lines;
}

QString taskLogName(const QString& index)
{
    return QStringLiteral("kvbatch_task-%1.log").arg(index);
}

QString taskStatusName(int32_t chunk)
{
    return QStringLiteral("kvbatch_task-%1.status").arg(chunk);
}

std::optional<int> chunkStatus(const QString& folder, int32_t chunk)
{
    const QString path = joinPathComponent(folder, taskStatusName(chunk));
    // Looked for before it is read: a task renames its status into place,
    // so one there is whole, and one that was not there a moment ago and is
    // now must not read as a failed open.
    struct stat there;
    if (lstat(QFile::encodeName(path).constData(), &there) != 0)
        return std::nullopt;
    // A status is a number and a line break; anything far larger is none.
    const RegularFileBytes read = readRegularFile(path, 32, QStringLiteral("a task status"));
    if (read.error)
        return 255;
    bool ok = false;
    const int status = QString::fromLatin1(read.bytes).trimmed().toInt(&ok);
    return ok ? status : 255;
}

bool writeChunkStatus(const QString& folder, int32_t chunk, int status, QString* error)
{
    return writeFileAtomically(joinPathComponent(folder, taskStatusName(chunk)), QByteArray::number(status) + '\n',
                               error);
}

void forgetChunkEnd(const QString& folder, int32_t chunk)
{
    QFile::remove(joinPathComponent(folder, taskStatusName(chunk)));
    QFile::remove(joinPathComponent(folder, taskLogName(QString::number(chunk))));
}
