#pragma once
// Batch > Preview Frame: one frame of the next batch rendered small into a
// folder of this window's own under the cache (PreviewFolder), made at the
// first preview and removed with the window, through the same gate, writer and
// runner as Start, with the values that batch would give it. It draws from
// a copy of the window's generator, so the next batch still starts where
// it would have. While it is shown, a saved change to the rows renders it
// again: one run at a time, and a change during a run aborts it for the
// latest one.

#include "core/batch/batch_gate.h"
#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "core/run/render_runner.h"
#include "window/preview/preview_folder.h"

#include <QGroupBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class FramePreview;
}

class FramePreview : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kDefaultLongSide = 256;

    // The previews go into a folder of this window's own in `root` (none:
    // no preview), emptied before each render; `setupFromWindow` gives the
    // next batch as Start would take it; `random` is the window's.
    // `confirmTool` asks about a render tool that came with an opened
    // setup, as Start does, and goes on only once it may run.
    using ConfirmTool = std::function<void(std::function<void()> goOn)>;
    FramePreview(RandomSource& random, std::function<BatchSetup()> setupFromWindow, ConfirmTool confirmTool,
                 const QString& root, QWidget* parent = nullptr);
    ~FramePreview() override;

    // Shown and rendered now (or as soon as the run in progress has ended).
    void render();
    // Rendered again, when shown.
    void renderIfShown();
    // The window closes: the run stopped and the folder removed, at once
    // or when the tool has stopped; a preview after it makes a new one.
    void removeFolder();

    // This window's folder; empty before the first preview.
    QString folder() const { return mFolder ? mFolder->path() : QString(); }
    RenderRunner& runner() { return mRunner; }
    // The batch the last run rendered, as written.
    const StartedBatch& lastRun() const { return mRun; }
    // Runs started since the window opened: a change during a run starts one
    // more, not one per change.
    int runsStarted() const { return mRunsStarted; }

signals:
    // A run ended and its image (or the tool's last line) is shown.
    void shown();

private:
    // render(), once the tool may run.
    void renderConfirmed();
    void startRun();
    void runEnded(const RunEnd& end);
    // Said in place of the image.
    void showLine(const QString& line);

    RandomSource& mRandom;
    std::function<BatchSetup()> mSetupFromWindow;
    ConfirmTool mConfirmTool;
    QString mRoot;
    std::optional<PreviewFolder> mFolder;
    RenderRunner mRunner;
    StartedBatch mRun;
    QString mImage;
    bool mPending = false;
    bool mRemoving = false;
    int mRunsStarted = 0;
    std::unique_ptr<Ui::FramePreview> ui;
};
