#pragma once
// The sheet of a batch rendered on a cluster: the job id, the tasks
// pending, running, done and failed, the frames finished across all task
// logs on the bar with the pace beside it, and the end. Abort cancels the job and cleans up; Leave
// Running stops following it (File > Attach to Cluster Batch… or
// `kvbatch-cli attach` follow it again); after a failure the failed chunks
// are named and Retry Failed resubmits only those. The scheduler is asked
// in the background: the sheet and its window stay responsive however slow
// it is to answer.

#include "cluster/cluster_runner.h"
#include "window/platform/desktop.h"

#include <QDialog>
#include <QElapsedTimer>
#include <memory>

namespace Ui {
class ClusterSheet;
}

class ClusterSheet : public QDialog {
    Q_OBJECT
public:
    // `desktop` asks the question of closing while a job is followed.
    explicit ClusterSheet(Desktop& desktop, QWidget* parent = nullptr);
    ~ClusterSheet() override;

    // Submits a written batch and follows it; `lock` goes with the job.
    void start(const ClusterBatch& batch, FolderLock lock = FolderLock());
    // Follows the batch left running in `folder`.
    void attach(const QString& folder);

    ClusterRunner& runner() { return mRunner; }
    // Its question about closing while it follows a job is open.
    bool isAskingAboutClose() const { return mAskingAboutClose; }
    // How the last run ended; nothing while one runs or before the first.
    const std::optional<ClusterEnd>& end() const { return mEnd; }

signals:
    void ended(const ClusterEnd& end);

private:
    void running();
    void showCounts(const ClusterCounts& counts);
    void showEnd(const ClusterEnd& end);
    void reject() override;
    // Closing the sheet (its close button, Alt+F4) while it follows a job
    // would leave the job out of sight: it asks whether to cancel the job,
    // leave it running, or keep following it.
    void closeEvent(QCloseEvent* event) override;
    void closeQuestionAnswered(ClusterJobAnswer answer);

    std::unique_ptr<Ui::ClusterSheet> mUi;
    Desktop& mDesktop;
    bool mAskingAboutClose = false;
    ClusterRunner mRunner;
    std::optional<ClusterEnd> mEnd;
    QString mCommand;  // that submitted the job followed, shown while the scheduler answers
    // The pace beside the bar is that of the frames done since the sheet
    // began to follow: a batch attached to half done is not twice as fast.
    QElapsedTimer mFollowed;
    std::optional<int> mFramesAtStart;
};
