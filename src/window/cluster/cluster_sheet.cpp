/*
 * Shows the course of one ClusterRunner and passes the user's choices on to it. start, attach and
 * Retry first put the sheet into its running state, then call the runner; from there the runner's
 * signals fill the fields, and finished leads to showEnd. Abort and Leave Running act on the
 * runner only, so the sheet changes when the runner reports back. Closing while a job is followed
 * goes through a question, whose answer ends in the same two runner calls.
 */
#include "window/cluster/cluster_sheet.h"

#include "ui_cluster_sheet.h"

#include "core/run/run_pace.h"
#include "window/cluster/cluster_close_question.h"

#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>

ClusterSheet::ClusterSheet(Desktop& desktop, QWidget* parent)
    : QDialog(parent)
    , mUi(std::make_unique<Ui::ClusterSheet>())
    , mDesktop(desktop)
{
    mUi->setupUi(this);
    // The command is kept as well as shown, so that queueRead can put it back once an error has
    // passed.
    connect(&mRunner, &ClusterRunner::submitted, this, [this](const QString& jobId, const QStringList& command) {
        mUi->mJobField->setText(jobId);
        mCommand = command.join(u' ');
        mUi->mStatusField->setText(mCommand);
    });
    // A scheduler that does not answer is said while it lasts; the job is
    // still followed.
    connect(&mRunner, &ClusterRunner::queueRead, this, [this](const std::optional<QString>& error) {
        mUi->mStatusField->setText(error ? QStringLiteral("The scheduler does not answer: %1").arg(*error) : mCommand);
    });
    connect(&mRunner, &ClusterRunner::countsChanged, this, &ClusterSheet::showCounts);
    connect(&mRunner, &ClusterRunner::finished, this, &ClusterSheet::showEnd);
    connect(mUi->mAbortButton, &QPushButton::clicked, &mRunner, &ClusterRunner::abort);
    connect(mUi->mLeaveRunningButton, &QPushButton::clicked, &mRunner, &ClusterRunner::detach);
    connect(mUi->mRetryButton, &QPushButton::clicked, this, [this] {
        running();
        mRunner.retryFailed(mRunner.batch().outputFolder);
    });
    connect(mUi->mCloseButton, &QPushButton::clicked, this, &QDialog::accept);
    mUi->mRetryButton->hide();
    mUi->mCloseButton->hide();
}

ClusterSheet::~ClusterSheet() = default;

// Comes before the runner is called: an end reported during that call would otherwise be wiped by
// the reset.
void ClusterSheet::running()
{
    mEnd.reset();
    mCommand.clear();
    mUi->mRetryButton->hide();
    mUi->mCloseButton->hide();
    mUi->mAbortButton->show();
    mUi->mLeaveRunningButton->show();
    // An empty range makes the bar a busy indicator until the first counts arrive.
    mUi->mProgressbar->setRange(0, 0);
    mUi->mPaceField->clear();
    mFollowed.start();
    mFramesAtStart.reset();
}

void ClusterSheet::start(const ClusterBatch& batch, FolderLock lock)
{
    running();
    mRunner.start(batch, std::move(lock));
}

void ClusterSheet::attach(const QString& folder)
{
    running();
    mRunner.attach(folder);
    // The ids show at once, without waiting for the first counts. If the runner is not following
    // anything after the call, the field is left alone.
    if (mRunner.isRunning())
        mUi->mJobField->setText(mRunner.jobIds().join(u','));
}

void ClusterSheet::showCounts(const ClusterCounts& counts)
{
    mUi->mJobField->setText(mRunner.jobIds().join(u','));
    mUi->mTasksField->setText(QStringLiteral("%1 pending, %2 running, %3 done, %4 failed")
                                  .arg(counts.pending)
                                  .arg(counts.running)
                                  .arg(counts.done)
                                  .arg(counts.failed));
    mUi->mFramesField->setText(QStringLiteral("%1 of %2").arg(counts.framesDone).arg(counts.frames));
    // At least 1, since a range of 0 to 0 would turn the bar back into a busy indicator.
    mUi->mProgressbar->setRange(0, std::max(counts.frames, 1));
    mUi->mProgressbar->setValue(counts.framesDone);
    // The first counts after a start set the baseline. Attached at 40 of 100 frames, a later count
    // of 55 gives runPace 15 frames done of 60.
    if (!mFramesAtStart)
        mFramesAtStart = counts.framesDone;
    mUi->mPaceField->setText(
        runPace(mFollowed.elapsed(), counts.framesDone - *mFramesAtStart, counts.frames - *mFramesAtStart));
}

void ClusterSheet::showEnd(const ClusterEnd& end)
{
    // Kept before ended is emitted, so a listener that calls end() gets this run's result.
    mEnd = end;
    mUi->mAbortButton->hide();
    mUi->mLeaveRunningButton->hide();
    mUi->mCloseButton->show();
    QString status;
    switch (end.kind) {
    case ClusterEnd::Kind::Succeeded:
        // A run can succeed and still carry a log failure, which then takes the place of the plain
        // success line.
        status = end.logFailure ? end.logFailure->title + u' ' + end.logFailure->message
                                : QStringLiteral("Every chunk rendered.");
        break;
    case ClusterEnd::Kind::Failed:
        status = failedChunkLines(end.failed).join(u'\n');
        mUi->mRetryButton->show();
        break;
    case ClusterEnd::Kind::Aborted:
        // An error is shown first of all; without one the line tells of the images, and with
        // neither it is the bare word.
        status = end.error.value_or(end.images ? abortedLine(*end.images) : QStringLiteral("Aborted."));
        break;
    case ClusterEnd::Kind::Detached:
        status = QStringLiteral("Left running; File > Attach to Cluster Batch… follows it again.");
        break;
    case ClusterEnd::Kind::NotSubmitted: status = notSubmittedLine(end); break;
    }
    mUi->mStatusField->setText(status);
    // Set on every end, so an empty detail also clears the tooltip of the run before.
    mUi->mStatusField->setToolTip(end.detail);
    // How far it got is what is in the folder: a failed chunk may have
    // rendered some of its frames, a running one left others half done.
    if (end.images) {
        mUi->mFramesField->setText(
            QStringLiteral("%1 of %2 images written").arg(end.images->written).arg(end.images->total));
        mUi->mProgressbar->setRange(0, std::max(end.images->total, 1));
        mUi->mProgressbar->setValue(end.images->written);
    }
    // Emitted last, when buttons, status and bar already show the end.
    emit ended(end);
}

void ClusterSheet::closeEvent(QCloseEvent* event)
{
    // QDialog's handler calls reject(), which lets the sheet go because the runner is idle.
    if (!mRunner.isRunning()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    // One question at a time: quitting closes the window and this sheet
    // alike, and whichever asks first asks for both.
    if (mAskingAboutClose || (parentWidget() && windowAsksAboutClusterJobs(parentWidget())))
        return;
    // Raised before asking, so another close event, or the window through isAskingAboutClose, sees
    // that a question is open.
    mAskingAboutClose = true;
    // The answer may come after the sheet is gone; the guarded pointer is null then and the answer
    // is dropped.
    const QPointer<ClusterSheet> sheet(this);
    mDesktop.askAboutClusterJobOnSheetClose(this, mRunner.jobIds(), mRunner.batch().outputFolder,
                                            [sheet](ClusterJobAnswer answer) {
                                                if (sheet)
                                                    sheet->closeQuestionAnswered(answer);
                                            });
}

void ClusterSheet::closeQuestionAnswered(ClusterJobAnswer answer)
{
    // Cleared whatever the answer, or the sheet could not ask again at the next close.
    mAskingAboutClose = false;
    // The job may have ended while the question was open.
    if (!mRunner.isRunning())
        return;
    // Any other answer changes nothing and the job stays followed. The sheet is not closed here
    // either: after abort or detach it stays for the end that showEnd puts up.
    if (answer == ClusterJobAnswer::CancelJob)
        mRunner.abort();
    else if (answer == ClusterJobAnswer::LeaveRunning)
        mRunner.detach();
}

void ClusterSheet::reject()
{
    // Escape must not walk away from a job still running: it leaves it
    // running, as the button says, and keeps the sheet for the end.
    if (mRunner.isRunning())
        return;
    QDialog::reject();
}
