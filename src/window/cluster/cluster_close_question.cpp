#include "window/cluster/cluster_close_question.h"

#include "window/cluster/cluster_sheet.h"
#include "window/platform/desktop.h"

#include <QPointer>
#include <QVariant>
#include <memory>

namespace {

// Set on the window while its question is open.
constexpr char kAsking[] = "kvbatchAsksAboutClusterJobs";

QList<ClusterSheet*> followingSheets(const QWidget* window)
{
    QList<ClusterSheet*> sheets;
    for (ClusterSheet* sheet : window->findChildren<ClusterSheet*>(Qt::FindDirectChildrenOnly)) {
        if (sheet->runner().isRunning())
            sheets << sheet;
    }
    return sheets;
}

// Later, not from within the question's own signal: the window that closes
// takes the question with it.
void closeLater(QWidget* window)
{
    QMetaObject::invokeMethod(
        window, [window] { window->close(); }, Qt::QueuedConnection);
}

// Leaves each sheet's job running, or cancels it, as the sheet's own
// buttons do, and closes the window once every sheet has ended: a job still
// being submitted is left or cancelled only once the scheduler has taken
// it. An abort the scheduler did not confirm keeps the window open, with
// the sheet saying why.
void endThenClose(QWidget* window, const QList<ClusterSheet*>& sheets, bool leaveRunning)
{
    if (sheets.isEmpty())
        return closeLater(window);
    auto left = std::make_shared<qsizetype>(sheets.size());
    auto confirmed = std::make_shared<bool>(true);
    for (ClusterSheet* sheet : sheets) {
        QObject::connect(
            sheet, &ClusterSheet::ended, window,
            [window, left, confirmed](const ClusterEnd& end) {
                *confirmed = *confirmed && !(end.kind == ClusterEnd::Kind::Aborted && end.error);
                if (--*left == 0 && *confirmed)
                    closeLater(window);
            },
            Qt::SingleShotConnection);
    }
    for (ClusterSheet* sheet : sheets) {
        if (leaveRunning)
            sheet->runner().detach();
        else
            sheet->runner().abort();
    }
}

}  // namespace

bool windowAsksAboutClusterJobs(const QWidget* window)
{
    return window->property(kAsking).toBool();
}

bool clusterJobsLetWindowClose(QWidget* window, Desktop& desktop)
{
    const QList<ClusterSheet*> sheets = followingSheets(window);
    if (sheets.isEmpty())
        return true;
    if (windowAsksAboutClusterJobs(window))
        return false;
    // A sheet that asks already asks for its job; the answer is the user's
    // to give there first.
    for (const ClusterSheet* sheet : sheets) {
        if (sheet->isAskingAboutClose())
            return false;
    }

    QStringList jobs;
    QStringList folders;
    for (ClusterSheet* sheet : sheets) {
        jobs << sheet->runner().jobIds();
        folders << sheet->runner().batch().outputFolder;
    }
    jobs.removeAll(QString());
    window->setProperty(kAsking, true);
    const QPointer<QWidget> asked(window);
    desktop.askAboutClusterJobsOnClose(window, jobs, folders, [asked](ClusterJobAnswer answer) {
        if (!asked)
            return;
        asked->setProperty(kAsking, false);
        // The sheets as they are now: one may have ended while the question was open.
        if (answer != ClusterJobAnswer::Keep)
            endThenClose(asked, followingSheets(asked), answer == ClusterJobAnswer::LeaveRunning);
    });
    return false;
}
