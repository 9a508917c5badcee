/*
 * Turns a finished batch's manifest path into a setup and write options for selected frames. The
 * setup is opened from the file beside the manifest, then the frames are chosen and the batch is
 * checked for reading its own output. Failures travel in the result's error, which a caller must
 * test before using the rest.
 */
#include "core/batch/rerender.h"

#include "core/batch/batch_outputs.h"
#include "core/batch/setup_file.h"
#include "core/platform/path_join.h"

#include <QFileInfo>

Rerender openRerender(const QString& manifestPath)
{
    Rerender rerender;
    const QFileInfo manifest(manifestPath);
    if (!manifest.isFile()) {
        rerender.error = Problem{QStringLiteral("Error:"), QStringLiteral("There is no manifest %1").arg(manifestPath)};
        return rerender;
    }
    const OpenedSetup opened = openSetupFile(joinPathComponent(manifest.absolutePath(), kManifestSetupFileName));
    if (opened.error) {
        rerender.error = opened.error;
        return rerender;
    }
    rerender.setup = opened.setup;
    rerender.filterChanged = opened.filterChanged;
    rerender.missingControls = opened.missingControls;
    // The batch's own folder, wherever it has been moved to since.
    rerender.setup.outputFolder = manifest.absolutePath();
    return rerender;
}

void chooseRerenderFrames(Rerender& rerender, std::vector<int32_t> frames)
{
    rerender.options.onlyFrames = std::move(frames);
    // The manifest of the batch stays as it was.
    rerender.options.manifest = false;
    // Comes last, as it judges the options just set; it also replaces any error already held.
    rerender.error = batchReadsItsOwnFile(rerender.setup, rerender.options);
}

Rerender prepareRerender(const QString& manifestPath, std::vector<int32_t> frames)
{
    Rerender rerender = openRerender(manifestPath);
    if (rerender.error)
        return rerender;
    // Checks each index before any is chosen: with a frameCount of 10, 0 to 9 pass and 10 is
    // refused.
    for (const int32_t frame : frames) {
        if (frame < 0 || frame >= rerender.setup.frameCount) {
            rerender.error = Problem{QStringLiteral("Error:"),
                                     QStringLiteral("The batch of %1 has no frame %2").arg(manifestPath).arg(frame)};
            return rerender;
        }
    }
    chooseRerenderFrames(rerender, std::move(frames));
    return rerender;
}
