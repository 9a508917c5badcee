#include "window/cluster/cluster_close_question.h"

#include "window/cluster/cluster_sheet.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {

const QString kQuestionName = QStringLiteral("kvbatchClusterCloseQuestion");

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
    QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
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

} // namespace

bool windowAsksAboutClusterJobs(const QWidget* window)
{
    return window->findChild<QMessageBox*>(kQuestionName, Qt::FindDirectChildrenOnly) != nullptr;
}

bool clusterJobsLetWindowClose(QWidget* window)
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
    const QString text = jobs.isEmpty()       ? QStringLiteral("A cluster job is still being submitted.")
                         : jobs.size() == 1 ? QStringLiteral("Cluster job %1 is still running.").arg(jobs.first())
                                            : QStringLiteral("Cluster jobs %1 are still running.").arg(jobs.join(u", "));
    QStringList attach;
    for (const QString& folder : folders)
        attach << QStringLiteral("kvbatch-cli attach ") + folder;

    auto* question = new QMessageBox(window);
    question->setObjectName(kQuestionName);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(QStringLiteral("Cluster Job Running"));
    question->setText(text);
    question->setInformativeText(
        QStringLiteral("Leave it running to follow it again later with File > Attach to Cluster Batch… or %1, or "
                       "cancel it now.")
            .arg(attach.join(QStringLiteral(" and "))));
    QPushButton* cancel = question->addButton(QStringLiteral("Cancel Cluster Job"), QMessageBox::DestructiveRole);
    QPushButton* leave = question->addButton(QStringLiteral("Leave Running"), QMessageBox::AcceptRole);
    QPushButton* keep = question->addButton(QStringLiteral("Keep Window Open"), QMessageBox::RejectRole);
    question->setDefaultButton(leave);
    question->setEscapeButton(keep);
    QObject::connect(question, &QMessageBox::buttonClicked, window, [window, cancel, leave](QAbstractButton* button) {
        // The sheets as they are now: one may have ended while the question was open.
        if (button == leave || button == cancel)
            endThenClose(window, followingSheets(window), button == leave);
    });
    question->open();
    return false;
}
