/*
 * Keeps a window's render-on choice in a child object found by its object name, so the free
 * functions need only the window and share one settings value. A user's pick or an accepted dialog
 * changes that value, writes it to the store and then signals the edit; settings restored or shown
 * from code update the pop-up without that signal. The choice must be connected first, or the
 * lookups find nothing. Starting works from the batch's own setup instead and hands its lock to a
 * sheet.
 */
#include "window/cluster/cluster_choice.h"

#include "cluster/cluster_files.h"
#include "core/batch/batch_chunks.h"
#include "core/batch/setup_file.h"
#include "window/cluster/cluster_settings_dialog.h"
#include "window/cluster/cluster_sheet.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <algorithm>

namespace {

// Opened by both remember and restore; their keys must match too, or a value is written and never
// read back.
const QString kGroup = QStringLiteral("CLUSTER");

class ClusterChoice : public QObject {
    Q_OBJECT
public:
    ClusterChoice(QWidget* window, QComboBox* renderOn)
        : QObject(window)
        , mRenderOn(renderOn)
    {
        setObjectName(QStringLiteral("kvbatchClusterChoice"));
    }

    // The pop-up shows only renderOn and jobs; the rest stays here while this computer is chosen,
    // so a switch back to Slurm finds it unchanged.
    ClusterSettings settings;

    // The pop-up's entries after "This computer" and "Slurm cluster":
    // "This computer, N at once", each holding its N, for N from 2 to the
    // CPU count, and to more when a setup from a larger computer asks.
    void addAtOnceEntries(int upTo)
    {
        // An entry's index equals its job count, which show and the activated handler rely on.
        // With two entries present, upTo 4 adds 2, 3 and 4; a later 6 adds 5 and 6, and a smaller
        // number adds nothing.
        for (int jobs = std::max(mRenderOn->count(), 2); jobs <= upTo; ++jobs)
            mRenderOn->addItem(QStringLiteral("This computer, %1 at once").arg(jobs), jobs);
    }

    void show()
    {
        // The entry must exist before it is selected: 8 jobs select index 8, but 1 job selects
        // index 0, as index 1 is Slurm. Setting the index from code does not emit activated, so
        // the handler is not re-entered.
        addAtOnceEntries(settings.jobs);
        mRenderOn->setCurrentIndex(settings.renderOn == RenderOn::Slurm ? 1 : settings.jobs > 1 ? settings.jobs : 0);
        mRenderOn->setToolTip(settings.renderOn == RenderOn::Slurm
                                  ? QStringLiteral("The output folder must be on a file system the compute nodes share")
                                  : QString());
    }

    void remember() const
    {
        QSettings store;
        store.beginGroup(kGroup);
        store.setValue(QStringLiteral("renderOn"),
                       settings.renderOn == RenderOn::Slurm ? QStringLiteral("slurm") : QStringLiteral("local"));
        store.setValue(QStringLiteral("partition"), settings.partition);
        store.setValue(QStringLiteral("framesPerTask"), settings.framesPerTask);
        store.setValue(QStringLiteral("maxRunning"), settings.maxRunning);
        store.setValue(QStringLiteral("timeLimit"), settings.timeLimit);
        store.setValue(QStringLiteral("cpusPerTask"), settings.cpusPerTask);
        store.setValue(QStringLiteral("memory"), settings.memory);
        store.setValue(QStringLiteral("account"), settings.account);
        store.setValue(QStringLiteral("qos"), settings.qos);
        store.setValue(QStringLiteral("extraArguments"), settings.extraArguments);
        store.setValue(QStringLiteral("jobs"), settings.jobs);
    }

    void restore()
    {
        QSettings store;
        store.beginGroup(kGroup);
        const ClusterSettings defaults;
        settings.renderOn = store.value(QStringLiteral("renderOn")).toString() == QLatin1String("slurm")
                                ? RenderOn::Slurm
                                : RenderOn::ThisComputer;
        settings.partition = store.value(QStringLiteral("partition")).toString();
        // Out of range (an edited settings file) gives the default.
        const auto number = [&store](const QString& key, int minimum, int maximum, int fallback) {
            // A missing key or text that is no number leaves ok false and gives the fallback too.
            // For cpusPerTask, 0 and 2000 fall back while 1024 is kept.
            bool ok = false;
            const int value = store.value(key).toInt(&ok);
            return ok && value >= minimum && value <= maximum ? value : fallback;
        };
        settings.framesPerTask = number(QStringLiteral("framesPerTask"), 1, 100000, defaults.framesPerTask);
        settings.maxRunning = number(QStringLiteral("maxRunning"), 0, 100000, defaults.maxRunning);
        settings.cpusPerTask = number(QStringLiteral("cpusPerTask"), 1, 1024, defaults.cpusPerTask);
        settings.jobs = number(QStringLiteral("jobs"), 1, kLocalJobsMax, defaults.jobs);
        settings.timeLimit = store.value(QStringLiteral("timeLimit")).toString();
        settings.memory = store.value(QStringLiteral("memory")).toString();
        settings.account = store.value(QStringLiteral("account")).toString();
        settings.qos = store.value(QStringLiteral("qos")).toString();
        settings.extraArguments = store.value(QStringLiteral("extraArguments")).toString();
    }

signals:
    // The user changed the choice or accepted the settings dialog.
    void edited();

private:
    QComboBox* mRenderOn;
};

ClusterChoice* choiceOf(const QWidget* window)
{
    // Null when the window was never connected; each caller checks for that.
    return window->findChild<ClusterChoice*>(QStringLiteral("kvbatchClusterChoice"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void connectClusterChoice(QWidget* window, QComboBox* renderOn, QPushButton* settingsButton)
{
    auto* choice = new ClusterChoice(window, renderOn);
    // The pop-up's first two entries must already be in place, or index and job count drift apart.
    choice->addAtOnceEntries(QThread::idealThreadCount());
    QObject::connect(renderOn, &QComboBox::activated, choice, [choice](int index) {
        // Index 0 gives one job and index 3 gives three; picking Slurm leaves the job count as it
        // was.
        choice->settings.renderOn = index == 1 ? RenderOn::Slurm : RenderOn::ThisComputer;
        // Entry N is "This computer, N at once" from 2 on.
        if (index != 1)
            choice->settings.jobs = std::max(index, 1);
        choice->show();
        choice->remember();
        emit choice->edited();
    });
    QObject::connect(settingsButton, &QPushButton::clicked, choice, [window, choice] {
        auto* dialog = new ClusterSettingsDialog(window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setSettings(choice->settings);
        // Deletion on close waits for the event loop, so the dialog can still be read when it is
        // accepted.
        QObject::connect(dialog, &QDialog::accepted, choice, [dialog, choice] {
            // The dialog holds the cluster's settings; how many at once
            // here is the pop-up's.
            const int32_t jobs = choice->settings.jobs;
            choice->settings = dialog->settings();
            choice->settings.jobs = jobs;
            choice->remember();
            emit choice->edited();
        });
        dialog->open();
    });
}

void onClusterChoiceEdited(QWidget* window, const std::function<void()>& edited)
{
    if (ClusterChoice* choice = choiceOf(window))
        QObject::connect(choice, &ClusterChoice::edited, window, edited);
}

void restoreClusterChoice(QWidget* window)
{
    if (ClusterChoice* choice = choiceOf(window)) {
        choice->restore();
        choice->show();
    }
}

ClusterSettings clusterSettingsOf(const QWidget* window)
{
    const ClusterChoice* choice = choiceOf(window);
    return choice ? choice->settings : ClusterSettings{};
}

void showClusterSettings(QWidget* window, const ClusterSettings& settings)
{
    if (ClusterChoice* choice = choiceOf(window)) {
        // Also stored below, so these settings replace the remembered ones for the next restore.
        choice->settings = settings;
        choice->show();
        choice->remember();
    }
}

WriteOptions clusterWriteOptions(const BatchSetup& setup)
{
    WriteOptions options;
    options.framesPerChunk = framesPerChunkFor(setup, options);
    return options;
}

bool startOnCluster(QWidget* window, Desktop& desktop, StartedBatch& started,
                    std::function<void(const ClusterEnd&)> ended)
{
    if (started.setup.cluster.renderOn == RenderOn::ThisComputer)
        return false;
    auto* sheet = new ClusterSheet(desktop, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Connected before start, so that an end reported during start is not missed.
    QObject::connect(sheet, &ClusterSheet::ended, window, std::move(ended));
    sheet->open();
    // The lock moves to the sheet here; when the function returns false, the caller still holds
    // it.
    sheet->start(clusterBatchFor(started.setup, started.files), std::move(started.lock));
    return true;
}

#include "cluster_choice.moc"
