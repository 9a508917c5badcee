#include "core/run/render_runner.h"

#include "core/platform/path_join.h"

#include <QFile>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <unistd.h>


RenderRunner::RenderRunner(QObject* parent)
    : QObject(parent)
{
    mKillTimer.setSingleShot(true);
    mKillTimer.setInterval(kAbortGraceMs);
}

RenderRunner::~RenderRunner()
{
    if (mProcess) {
        mProcess->disconnect(this);
        mProcess->kill();
        mProcess->waitForFinished(2000);
    }
}

void RenderRunner::start(const RenderJob& job)
{
    mJob = job;
    mOutputTail = QString();
    mProgressLine = ProgressLineFinder();
    mLogFile.open(job.outputFolder);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    mProcess = std::make_unique<QProcess>();
    connect(mProcess.get(), &QProcess::finished, this, [this](int exitCode) { toolEnded(exitCode); });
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
    connect(mProcess.get(), &QProcess::readyReadStandardOutput, this, &RenderRunner::readToolOutput);
    mProcess->setProcessChannelMode(QProcess::MergedChannels);
    mProcess->setInputChannelMode(QProcess::ForwardedInputChannel);
    // A megabyte of pipe, not the 64 kB a pipe starts with: a tool that
    // prints fast then runs ahead of the reading instead of waiting for it
    // at every write. In the tool, before it runs, where its output is
    // already the pipe; a system that refuses keeps the smaller pipe.
    mProcess->setChildProcessModifier([] { fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20); });

    mKillTimer.disconnect();
    connect(&mKillTimer, &QTimer::timeout, mProcess.get(), &QProcess::kill);

    mProcess->start();
}

void RenderRunner::abort()
{
    if (!isRunning())
        return;
    mProcess->terminate();
    mKillTimer.start();
}

bool RenderRunner::isRunning() const
{
    return mProcess && mProcess->state() != QProcess::NotRunning;
}

void RenderRunner::readToolOutput()
{
    auto* handle = qobject_cast<QProcess*>(sender());
    if (!handle || handle != mProcess.get()) {
        emit trace(QStringLiteral("bad mojo, wrong Filehandle for pipePoll!"));
        if (handle)
            disconnect(handle, &QProcess::readyReadStandardOutput, this, &RenderRunner::readToolOutput);
        return;
    }

    const qint64 available = mProcess->bytesAvailable();
    if (available <= 0)
        return;
    mReadBuffer.resize(available);
    const qint64 read = mProcess->read(mReadBuffer.data(), available);
    if (read <= 0)
        return;

    // Bytes that are not UTF-8 on their own become U+FFFD; everything else
    // reaches the log, however the reads cut the stream.
    mChunk.resize(mDecoder.requiredSpace(read));
    const QChar* end = mDecoder.appendToBuffer(mChunk.data(), QByteArrayView(mReadBuffer.constData(), read));
    mChunk.resize(end - mChunk.constData());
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
    disconnect(mProcess.get(), &QProcess::readyReadStandardOutput, this, &RenderRunner::readToolOutput);
    mKillTimer.stop();
    removeBatchFiles();

    RunEnd end;
    end.status = exitCode;
    if (exitCode == 0 && !mJob.logFile) {
        mLogFile.discard();
    } else {
        const QString& name = exitCode == 0 ? kLogFileName : kFailedLogFileName;
        if (const std::optional<QString> error = mLogFile.keep(name))
            end.logFailure = Problem{QStringLiteral("Error Writing Log:"), *error};
        else if (exitCode != 0)
            end.failedLog = joinPathComponent(mJob.outputFolder, name);
    }
    emit finished(end);
}

void RenderRunner::toolFailedToStart()
{
    RunEnd end;
    end.startFailure = mProcess->errorString();
    mProcess->disconnect(this);
    mKillTimer.stop();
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
