#include "app/batch_controller.h"

#include "platform/atomic_file.h"
#include "platform/button_state.h"
#include "platform/desktop.h"
#include "platform/int_value.h"
#include "platform/path_join.h"
#include "run/progress_line.h"

#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QProcessEnvironment>

#include <utility>

namespace {

// While the tool runs the sheet is the only way to reach it, so it must not
// vanish under the user: Escape asks the tool to stop, like the abort button,
// and the window manager's close button does nothing. Once the run has
// failed, both close the sheet like its close button.
class SheetGuard final : public QObject {
public:
    SheetGuard(BatchController& controller, QObject* parent)
        : QObject(parent)
        , mController(controller)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape = event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (!escape && event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);

        event->ignore();
        if (!mController.mCloseButton->isHidden())
            mController.sheetClose();
        else if (escape && mController.mAbortButton->isEnabled())
            mController.cancelBatch();
        return true;
    }

private:
    BatchController& mController;
};

bool chosen(const std::optional<QString>& path)
{
    return path && !path->isEmpty();
}

void removeBatchFiles(const BatchController& controller)
{
    if (buttonState(controller.mOS_Cleanup) != OnState)
        return;
    for (const QString& path : controller.mFilesToRemove)
        QFile::remove(path);
}

// A determinate bar that does not move: it keeps the last percentage shown.
void stopAnimation(QProgressBar* bar)
{
    if (bar->maximum() == 0) {
        bar->setRange(0, 100);
        bar->reset();
    }
}

} // namespace

void BatchController::lauchBatchRenderer()
{
    if (!chosen(mToolPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No Batch render tool choosen"));
        return;
    }
    if (!chosen(mOutputPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No output directory choosen"));
        return;
    }
    if (!mFilterDoc || !chosen(mFilterPath)) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("No filter choosen"));
        return;
    }

    mLastFrame = intValue(mFrameCountField->text());
    if (mLastFrame == 0)
        mLastFrame = 1;
    mLogMessages = QString();
    mProgressLine = ProgressLineFinder();
    mPendingLine.reset();
    mLogViewField->setText(QStringLiteral("0% completed..."));

    if (!createBatchFiles()) {
        showApplicationErrorAlert(QStringLiteral("Error:"), QStringLiteral("Failed to create files in out directory"));
        return;
    }

    mAbortButton->setEnabled(true);
    mAbortButton->show();
    mCloseButton->hide();
    mProgressbar->setRange(0, 0);
    mAuthorField->setText(mAuthor.value_or(QString()));
    mFilternameField->setText(mFilterName.value_or(QString()));

    if (!mSheetGuard) {
        mSheetGuard = new SheetGuard(*this, mSheet);
        mSheet->installEventFilter(mSheetGuard);
    }
    mSheet->open();

    launchRenderTask();
}

void BatchController::launchRenderTask()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    mTask = std::make_unique<QProcess>();
    connect(mTask.get(), &QProcess::finished, this, &BatchController::checkRenderTaskStatus);
    connect(mTask.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            renderTaskFailedToStart();
    });

    // Started directly, never through a shell: the paths are passed as they
    // are, whatever characters they hold.
    mTask->setProgram(*mToolPath);
    mTask->setArguments({mControlFilepath});
    environment.insert(QStringLiteral("NSUnbufferedIO"), QStringLiteral("YES"));
    mTask->setProcessEnvironment(environment);

    mOutputDecoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    connect(mTask.get(), &QProcess::readyReadStandardOutput, this, &BatchController::pipePoll);
    mTask->setProcessChannelMode(QProcess::MergedChannels);
    mTask->setInputChannelMode(QProcess::ForwardedInputChannel);

    mKillTimer.setSingleShot(true);
    mKillTimer.setInterval(kAbortGraceMs);
    mKillTimer.disconnect();
    connect(&mKillTimer, &QTimer::timeout, mTask.get(), &QProcess::kill);

    mTask->start();
}

void BatchController::pipePoll()
{
    auto* handle = qobject_cast<QProcess*>(sender());
    if (!handle || handle != mTask.get()) {
        mDesktop.log(QStringLiteral("bad mojo, wrong Filehandle for pipePoll!"));
        if (handle)
            disconnect(handle, &QProcess::readyReadStandardOutput, this, &BatchController::pipePoll);
        return;
    }

    const qint64 available = mTask->bytesAvailable();
    if (available <= 0)
        return;
    mReadBuffer.resize(available);
    const qint64 read = mTask->read(mReadBuffer.data(), available);
    if (read <= 0)
        return;

    // Decoded straight onto the end of the run log. Bytes that are not UTF-8
    // on their own become U+FFFD; everything else reaches the log, however
    // the reads cut the stream.
    const qsizetype before = mLogMessages.size();
    const qsizetype room = mOutputDecoder.requiredSpace(read);
    if (mLogMessages.capacity() < before + room)
        mLogMessages.reserve(std::max(2 * mLogMessages.capacity(), before + room));
    mLogMessages.resize(before + room);
    const QChar* end = mOutputDecoder.appendToBuffer(mLogMessages.data() + before,
                                                     QByteArrayView(mReadBuffer.constData(), read));
    mLogMessages.truncate(end - mLogMessages.constData());
    if (mLogMessages.size() == before)
        return;

    // Each piece of output reaches the system log once, as it arrives.
    mLogChunk.resize(0);
    mLogChunk.append(QStringView(mLogMessages).sliced(before));
    mDesktop.log(mLogChunk);
    showLastMessageLine();
}

void BatchController::showLastMessageLine()
{
    std::optional<QString> line = mProgressLine.update(mLogMessages);
    if (!line)
        return;
    if (mPendingLine) {
        mPendingLine = std::move(line);
        return;
    }
    const qint64 since = mLineShown.isValid() ? mLineShown.elapsed() : kProgressIntervalMs;
    if (since >= kProgressIntervalMs) {
        showProgressLine(*line);
        return;
    }
    mPendingLine = std::move(line);
    QTimer::singleShot(int(kProgressIntervalMs - since), this, &BatchController::showPendingLine);
}

void BatchController::showPendingLine()
{
    if (mPendingLine)
        showProgressLine(*std::exchange(mPendingLine, std::nullopt));
}

void BatchController::showProgressLine(const QString& line)
{
    mLineShown.start();
    mLogViewField->setText(line);
    if (const std::optional<int> percent = progressPercent(line)) {
        mProgressbar->setRange(0, 100);
        mProgressbar->setValue(*percent);
    } else {
        mProgressbar->setRange(0, 0);
    }
}

void BatchController::cancelBatch()
{
    mAbortButton->setEnabled(false);
    if (!mTask || mTask->state() == QProcess::NotRunning)
        return;
    mTask->terminate();
    mKillTimer.start();
}

void BatchController::checkRenderTaskStatus(int exitCode, QProcess::ExitStatus)
{
    // On a crash QProcess reports the number of the signal that ended the
    // tool as its exit code.
    mDesktop.log(QStringLiteral("checkRenderTaskStatus with code=%1").arg(exitCode));
    if (mTask)
        disconnect(mTask.get(), &QProcess::readyReadStandardOutput, this, &BatchController::pipePoll);
    endRun();

    if (exitCode != 0) {
        mDesktop.beep();
        mAbortButton->hide();
        mCloseButton->show();
        return;
    }
    if (buttonState(mOS_Logfile) == OnState)
        writeLogFile();
    sheetClose();
}

void BatchController::endRun()
{
    mKillTimer.stop();
    showPendingLine();
    stopAnimation(mProgressbar);
    removeBatchFiles(*this);
}

void BatchController::renderTaskFailedToStart()
{
    const QString reason = mTask ? mTask->errorString() : QString();
    if (mTask)
        disconnect(mTask.get(), nullptr, this, nullptr);
    endRun();
    sheetClose();
    showApplicationErrorAlert(QStringLiteral("Error:"),
                              QStringLiteral("Could not start the render tool %1: %2").arg(*mToolPath, reason));
}

void BatchController::sheetClose()
{
    mSheet->accept();
}

void BatchController::writeLogFile()
{
    const QString path = joinPathComponent(*mOutputPath, QStringLiteral("kvbr_logfile.txt"));
    QString error;
    // UTF-8, so a tool that prints an accented letter keeps its whole log;
    // plain ASCII output gives the same bytes either way.
    if (!writeFileAtomically(path, mLogMessages.toUtf8(), &error, true))
        showApplicationErrorAlert(QStringLiteral("Error Writing Log:"), error);
}
