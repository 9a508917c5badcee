#pragma once
// Start, from the window's batch through the gate to the progress sheet or
// the cluster sheet: the questions the gate leaves to the person, the alerts,
// the run and its end. It owns the last batch started, the batch the sheet's
// run renders, the runner and the sheet; the random generator it draws from
// is the window's.

#include "core/batch/batch_gate.h"
#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "core/run/render_runner.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class ControlsPanel;
class Desktop;
class FilterSession;
class OptionsPanel;
class PathsPanel;
class ProgressSheet;
class QWidget;
class SetupDocument;

class BatchEndLine;

class BatchRunPresenter : public QObject {
    Q_OBJECT
public:
    // The parts Start reads and writes back; `setupFromWindow` reads the
    // whole window's batch; batches draw from `random`.
    struct Parts {
        FilterSession& filter;
        SetupDocument& setup;
        PathsPanel& paths;
        ControlsPanel& controls;
        OptionsPanel& options;
        BatchEndLine& endLine;
    };
    BatchRunPresenter(QWidget& window, Desktop& desktop, RandomSource& random, Parts parts,
                      std::function<BatchSetup()> setupFromWindow);
    ~BatchRunPresenter() override;

    // The start action: the window's batch through the gate, to the sheet.
    void startBatch();
    // The gate's plan for `request`, each question it has asked of the
    // person, then the batch written and run. Start and Render Again both
    // go this way.
    void planBatchFromWindow(BatchRequest request);
    // The sheet's Abort: the run is stopped.
    void cancelBatch();
    // The sheet's Retry Failed, after chunks of a batch rendered several at
    // once failed: those chunks rendered again on the sheet, the others'
    // images left as they are.
    void retryFailedChunks();
    // The sheet closes.
    void sheetClose();

    ProgressSheet* sheet() const { return mSheet; }
    RenderRunner& runner() { return mRunner; }
    const RenderRunner& runner() const { return mRunner; }
    // The process's one random generator, counting its draws.
    RandomSource& random() { return mRandom; }
    const RandomSource& random() const { return mRandom; }
    // The last batch started, as it stood before its first frame.
    const BatchSetup& lastBatch() const { return mLastBatch; }
    // The batch the sheet's run renders, or rendered last.
    const StartedBatch& run() const { return mRun; }

signals:
    // The sheet's Show Results.
    void resultsAsked();

private:
    // The sheet made ready for a run of the batch on this computer, the
    // line beside Start cleared; `framesBefore` rendered by an earlier run.
    void showRunStarting(int framesBefore);
    // The gate found no output folder at its path: create it, choose
    // another (then Start goes on), or stop.
    void askAboutMissingOutputFolder(BatchRequest request);
    // The output folder holds an earlier batch's files under this batch's
    // names: Replace, New Folder or Cancel, unless the answer is stored.
    void askAboutEarlierFiles(BatchRequest request, const BatchPlan& plan);
    // The plan carried out, drawing from `random`, with its alerts; nothing
    // when the batch did not start.
    std::optional<StartedBatch> startPlan(const BatchPlan& plan, RandomSource& random);
    // The written batch run on the sheet: the sheet opened, the tool started.
    void runOnSheet(StartedBatch started);
    // The rows as a batch left them (or as they were before one that never
    // ran), shown with what follows from them: the table, the sweep preview,
    // the Seed line, the modified mark.
    void takeRunningValues(std::vector<ControlRecord> records);
    // The runner's end: the sheet closes, or stays with its close button;
    // the line under Start says how it ended and where.
    void batchEnded(const RunEnd& end);
    void showProblem(const Problem& problem);

    QWidget& mWindow;
    Desktop& mDesktop;
    Parts mParts;
    std::function<BatchSetup()> mSetupFromWindow;
    RandomSource& mRandom;
    BatchSetup mLastBatch;
    // The batch the sheet's run renders: what it wrote, its folder's lock,
    // its frames (how far a run that did not succeed got is counted from
    // their images).
    StartedBatch mRun;
    RenderRunner mRunner;
    ProgressSheet* mSheet = nullptr;
};
