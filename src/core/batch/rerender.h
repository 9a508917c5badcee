#pragma once
// Frames of a finished batch made again: the setup the batch recorded beside
// its manifest, in the manifest's folder wherever it has moved, writing only
// the frames asked for and no new manifest. Their run files come out byte
// for byte as they were, so the images are the same.

#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"
#include "core/problem.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct Rerender {
    BatchSetup setup;      // random state as before the batch's first frame
    WriteOptions options;  // the frames, no manifest
    std::optional<Problem> error;
    bool filterChanged = false;  // the filter's bytes differ from the batch's
    QStringList missingControls;  // recorded controls the filter no longer has
};

// `frames` 0-based and increasing. A batch whose images would overwrite the
// very file it reads is refused.
Rerender prepareRerender(const QString& manifestPath, std::vector<int32_t> frames);

// prepareRerender in two steps, for a caller that checks the frames and
// changes the setup (another folder, size or tool) in between: the batch's
// setup, its output folder the manifest's; then `frames`, each below its
// frame count, chosen, and the batch refused when its images would
// overwrite the very file it reads (the folder as it is then).
Rerender openRerender(const QString& manifestPath);
void chooseRerenderFrames(Rerender& rerender, std::vector<int32_t> frames);
