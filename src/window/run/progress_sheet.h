#pragma once
// The progress sheet: the filter's name and author, the render tool's latest
// progress line and a bar that follows its percentage, Abort while the tool
// runs and Close once it has failed, with where its output was kept. A new
// line shows at once, then at most once per interval: repainting it for
// every read would cost more than the reading. While the tool runs the sheet
// is the only way to reach it, so it does not vanish under the user: Escape
// aborts like the Abort button, and the window manager's close button asks
// whether to abort; once the run has ended, both close the sheet like its
// Close button.

#include "ui_progress_sheet.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <optional>

class BatchRunPresenter;
class Desktop;

class ProgressSheet : public QDialog {
    Q_OBJECT
public:
    ProgressSheet(QWidget& window, Desktop& desktop, BatchRunPresenter& presenter);

    // A new run of `frames` frames: Abort enabled and shown, Close hidden,
    // the bar moving, the clock started. `framesBefore` of them were
    // rendered by an earlier run (a retry's chunks that had not failed):
    // they count on the bar, not in the pace.
    void runStarted(const QString& filterName, const QString& author, int frames, int framesBefore = 0);
    // The tool's new progress line; a percentage at its end moves the bar.
    void showProgressLine(const QString& line);
    // The tool has ended: the last line shown, the bar stopped where it stood.
    void runEnded();
    // The run failed: Close in place of Abort.
    void offerClose();
    // Show Results beside Close when the run left a manifest to show.
    void offerResults(bool shown);
    // Retry Failed beside Close when chunks of a run several at once failed.
    void offerRetry(bool shown);
    // The failed run's output was kept in the output folder, in `fileName`.
    void showFailedLog(const QString& fileName);
    // How a run that did not succeed ended, below the tool's last line.
    void showEnd(const QString& text);

    // A batch is being written: the line a run starts with, which a write
    // that fails leaves standing.
    void showStarting();
    // Abort was pressed: it cannot be pressed again while the tool stops.
    void abortStarted();

    static constexpr int kProgressIntervalMs = 40;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showLine(const QString& line);
    // The pace beside the bar, from the last percentage shown.
    void showPace();
    void showPendingLine();
    // Tall enough for its lines at its width.
    void fitHeight();
    // Escape or the window manager's close button.
    void closeAsked(bool escape);

    Ui::ProgressSheet ui;
    Desktop& mDesktop;
    BatchRunPresenter& mPresenter;
    QElapsedTimer mLineShown;
    // A line waiting for the interval to pass; its showing is on its way.
    std::optional<QString> mPendingLine;
    int mFrames = 0;
    int mFramesBefore = 0;
    int mPercent = 0;
    QElapsedTimer mRunClock;
    // The elapsed time goes on between progress lines.
    QTimer mPaceTimer;
};
