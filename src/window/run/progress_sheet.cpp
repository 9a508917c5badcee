/*
 * Shows a batch's run on a dialog and passes the person's wishes to BatchRunPresenter, which
 * stops, retries or closes. The presenter calls runStarted, output lines arrive through
 * showProgressLine, and runEnded freezes the figures before the end text and buttons are offered.
 * The buttons double as the run's state, which closeAsked reads: Abort enabled while it can be
 * stopped, Abort disabled once that was asked, Close shown when it is over.
 */
#include "window/run/progress_sheet.h"

#include "core/run/progress_line.h"
#include "core/run/render_runner.h"
#include "core/run/run_pace.h"
#include "window/platform/announce.h"
#include "window/platform/desktop.h"
#include "window/run/batch_run_presenter.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <utility>

ProgressSheet::ProgressSheet(QWidget& window, Desktop& desktop, BatchRunPresenter& presenter)
    : QDialog(&window)
    , mDesktop(desktop)
    , mPresenter(presenter)
{
    ui.setupUi(this);
    ui.mRunEndField->hide();
    ui.mFailedLogField->hide();
    ui.mRetryButton->hide();
    // Ticks each second, so the elapsed time moves on even while the tool prints nothing.
    mPaceTimer.setInterval(1000);
    connect(&mPaceTimer, &QTimer::timeout, this, &ProgressSheet::showPace);
    connect(ui.mAbortButton, &QPushButton::clicked, &presenter, &BatchRunPresenter::cancelBatch);
    connect(ui.mCloseButton, &QPushButton::clicked, &presenter, &BatchRunPresenter::sheetClose);
    connect(ui.mRetryButton, &QPushButton::clicked, &presenter, &BatchRunPresenter::retryFailedChunks);
    connect(ui.mShowResultsButton, &QPushButton::clicked, &presenter, [&presenter] {
        presenter.sheetClose();
        emit presenter.resultsAsked();
    });
}

void ProgressSheet::runStarted(const QString& filterName, const QString& author, int frames, int framesBefore)
{
    // Called for a retry too, on the same sheet: a line held back from the earlier run must not
    // show up in this one.
    mPendingLine.reset();
    mFrames = frames;
    mFramesBefore = framesBefore;
    mPercent = 0;
    mRunClock.start();
    mPaceTimer.start();
    ui.mPaceField->clear();
    ui.mAbortButton->setEnabled(true);
    ui.mAbortButton->show();
    ui.mCloseButton->hide();
    ui.mRunEndField->hide();
    ui.mFailedLogField->hide();
    ui.mShowResultsButton->hide();
    ui.mRetryButton->hide();
    // An empty range makes the bar a busy indicator until a line brings a percentage.
    ui.mProgressbar->setRange(0, 0);
    ui.mAuthorField->setText(author);
    ui.mFilternameField->setText(filterName);
}

// Limits repaints when the tool prints fast: within the interval only the newest line is kept, and
// one timer shows it. With an interval of 100 ms and a line shown 30 ms ago, the next waits 70 ms,
// and later ones replace it without a second timer.
void ProgressSheet::showProgressLine(const QString& line)
{
    if (mPendingLine) {
        mPendingLine = line;
        return;
    }
    const qint64 since = mLineShown.isValid() ? mLineShown.elapsed() : kProgressIntervalMs;
    if (since >= kProgressIntervalMs) {
        showLine(line);
        return;
    }
    mPendingLine = line;
    QTimer::singleShot(int(kProgressIntervalMs - since), this, &ProgressSheet::showPendingLine);
}

void ProgressSheet::showPendingLine()
{
    // Emptied as it is taken, so a timer that fires after runEnded has shown the line finds
    // nothing to do.
    if (mPendingLine)
        showLine(*std::exchange(mPendingLine, std::nullopt));
}

void ProgressSheet::showLine(const QString& line)
{
    mLineShown.start();
    ui.mLogViewField->setText(line);
    if (const std::optional<int> percent = progressPercent(line)) {
        ui.mProgressbar->setRange(0, 100);
        ui.mProgressbar->setValue(*percent);
        mPercent = *percent;
        showPace();
    } else {
        ui.mProgressbar->setRange(0, 0);
    }
}

// The percentage covers the whole batch, so frames from an earlier run are taken off both counts:
// with 10 frames, 4 of them rendered before, 7 done counts as 3 of 6.
void ProgressSheet::showPace()
{
    ui.mPaceField->setText(
        runPace(mRunClock.elapsed(), framesDone(mFrames, mPercent) - mFramesBefore, mFrames - mFramesBefore));
}

void ProgressSheet::runEnded()
{
    // Comes first, as the held line may carry the last percentage, which the final pace is worked
    // out from.
    showPendingLine();
    mPaceTimer.stop();
    // The time the run took and its pace; nothing is left to wait for.
    const int done = std::max(framesDone(mFrames, mPercent) - mFramesBefore, 0);
    ui.mPaceField->setText(runPace(mRunClock.elapsed(), done, done));
    // A determinate bar that does not move: it keeps the last percentage shown.
    if (ui.mProgressbar->maximum() == 0) {
        ui.mProgressbar->setRange(0, 100);
        ui.mProgressbar->reset();
    }
}

void ProgressSheet::offerClose()
{
    // Focus moves with the button, so Return and Space still reach the sheet.
    const bool hadFocus = ui.mAbortButton->hasFocus();
    // Focus is read before this, since hiding a focused button moves the focus away.
    ui.mAbortButton->hide();
    ui.mCloseButton->show();
    if (hadFocus || !focusWidget() || !focusWidget()->isVisible())
        ui.mCloseButton->setFocus(Qt::OtherFocusReason);
}

void ProgressSheet::showFailedLog(const QString& fileName)
{
    ui.mFailedLogField->setText(failedLogLine(fileName));
    ui.mFailedLogField->show();
    fitHeight();
}

void ProgressSheet::offerResults(bool shown)
{
    ui.mShowResultsButton->setVisible(shown);
}

void ProgressSheet::offerRetry(bool shown)
{
    ui.mRetryButton->setVisible(shown);
}

void ProgressSheet::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close on Escape, with the run still going.
    if (event->key() != Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    closeAsked(true);
}

void ProgressSheet::closeEvent(QCloseEvent* event)
{
    event->ignore();
    closeAsked(false);
}

void ProgressSheet::closeAsked(bool escape)
{
    if (!ui.mCloseButton->isHidden()) {
        mPresenter.sheetClose();
        return;
    }
    if (!ui.mAbortButton->isEnabled())
        return;
    if (escape) {
        mPresenter.cancelBatch();
        return;
    }
    // Closing the sheet would leave the tool running out of reach: it asks.
    mDesktop.askToAbortBatch(this, [this](bool abort) {
        // The run may have ended, or been aborted, while the question was open.
        if (abort && ui.mCloseButton->isHidden() && ui.mAbortButton->isEnabled())
            mPresenter.cancelBatch();
    });
}

void ProgressSheet::showStarting()
{
    ui.mLogViewField->setText(QStringLiteral("0% completed..."));
}

void ProgressSheet::abortStarted()
{
    // Also makes closeAsked ignore further tries to close until offerClose; runStarted enables it
    // again.
    ui.mAbortButton->setEnabled(false);
}

void ProgressSheet::showEnd(const QString& text)
{
    ui.mRunEndField->setText(text);
    ui.mRunEndField->show();
    // Needs the field shown already: a layout leaves hidden widgets out of its height.
    fitHeight();
    announce(ui.mRunEndField);
}

void ProgressSheet::fitHeight()
{
    // A dialog does not grow by itself for lines that wrap: the failed
    // chunks' lines would be cut off.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}
