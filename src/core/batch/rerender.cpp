/*
 * Turns a manifest's path into the setup for making its frames again, stopping with an error when
 * the manifest or the setup beside it cannot be opened.
 */
#include "core/batch/rerender.h"

#include "core/batch/batch_writer.h"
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
    rerender.setupPath = joinPathComponent(manifest.absolutePath(), kManifestSetupFileName);
    const OpenedSetup opened = openSetupFile(rerender.setupPath);
    if (opened.error) {
        rerender.error = opened.error;
        return rerender;
    }
    rerender.setup = opened.setup;
    // A changed filter or missing controls are handed on beside a usable setup, not as an error,
    // so the caller has to look at them itself.
    rerender.filterChanged = opened.filterChanged;
    rerender.missingControls = opened.missingControls;
    // The batch's own folder, wherever it has been moved to since.
    rerender.setup.outputFolder = manifest.absolutePath();
    return rerender;
}
