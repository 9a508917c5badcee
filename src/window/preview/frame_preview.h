#pragma once
// Batch > Preview Frame: one frame of the next batch rendered small into a
// folder of its own under the cache, through the same gate, writer and
// runner as Start, with the values that batch would give it. It draws from
// a copy of the window's generator, so the next batch still starts where
// it would have. While it is shown, a saved change to the rows renders it
// again: one run at a time, and a change during a run aborts it for the
// latest one.

#include "core/batch/batch_gate.h"
#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "core/run/render_runner.h"

#include <QGroupBox>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

class FramePreview : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kDefaultLongSide = 256;

    // `folder` is emptied before each render (none: no preview); `setupFromWindow` gives the
    // next batch as Start would take it; `random` is the window's.
    FramePreview(RandomSource& random, std::function<BatchSetup()> setupFromWindow, const QString& folder,
                 QWidget* parent = nullptr);

    // Shown and rendered now (or as soon as the run in progress has ended).
    void render();
    // Rendered again, when shown.
    void renderIfShown();

    QString folder() const { return mFolder; }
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
    void startRun();
    void runEnded(const RunEnd& end);
    // Said in place of the image.
    void showLine(const QString& line);

    RandomSource& mRandom;
    std::function<BatchSetup()> mSetupFromWindow;
    QString mFolder;
    RenderRunner mRunner;
    StartedBatch mRun;
    QString mImage;
    bool mPending = false;
    int mRunsStarted = 0;
    QLineEdit* mFrameField;
    QLineEdit* mSizeField;
    QLabel* mImageLabel;
};
