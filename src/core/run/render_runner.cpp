#include "core/run/render_runner.h"

#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"

#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>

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
    mLog = QString();
    mProgressLine = ProgressLineFinder();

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

    // Decoded straight onto the end of the run log. Bytes that are not UTF-8
    // on their own become U+FFFD; everything else reaches the log, however
    // the reads cut the stream.
    const qsizetype before = mLog.size();
    const qsizetype room = mDecoder.requiredSpace(read);
    if (mLog.capacity() < before + room)
        mLog.reserve(std::max(2 * mLog.capacity(), before + room));
    mLog.resize(before + room);
    const QChar* end = mDecoder.appendToBuffer(mLog.data() + before, QByteArrayView(mReadBuffer.constData(), read));
    mLog.truncate(end - mLog.constData());
    if (mLog.size() == before)
        return;

    mChunk.resize(0);
    mChunk.append(QStringView(mLog).sliced(before));
    emit output(mChunk);
    if (std::optional<QString> line = mProgressLine.update(mLog))
        emit progressLine(*line);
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
    if (exitCode == 0 && mJob.logFile) {
        const QString path = joinPathComponent(mJob.outputFolder, kLogFileName);
        QString error;
        // UTF-8, so a tool that prints an accented letter keeps its whole
        // log; plain ASCII output gives the same bytes either way.
        if (!writeFileAtomically(path, mLog.toUtf8(), &error, true))
            end.logFailure = Problem{QStringLiteral("Error Writing Log:"), error};
    }
    emit finished(end);
}

void RenderRunner::toolFailedToStart()
{
    RunEnd end;
    end.startFailure = mProcess->errorString();
    mProcess->disconnect(this);
    mKillTimer.stop();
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
