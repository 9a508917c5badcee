#include "core/batch/batch_writer.h"

#include "core/batch/control_file.h"
#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"
#include "core/batch/run_file.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"
#include "core/platform/xml_document.h"

#include <algorithm>

namespace {

Problem errorAlert(const char* message)
{
    return Problem{QStringLiteral("Error:"), QString::fromLatin1(message)};
}

} // namespace

BatchFiles writeBatch(BatchSetup& setup, const RandomGenerator& generator, const WriteOptions& options)
{
    BatchFiles files;
    if (setup.frameCount < 1) {
        files.error = errorAlert("The frame count must be at least 1.");
        return files;
    }

    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node tasks = document.append_child("Tasks");

    const QString outputPath = setup.outputFolder.value_or(QString());
    const bool withManifest = setup.manifest && options.manifest;
    QByteArray manifest;
    QByteArray manifestSetup;
    if (withManifest) {
        manifest = manifestHeader(setup.records);
        // Taken before the first frame moves the running values on.
        manifestSetup = setupFileBytes(setup, outputPath);
    }

    // A frame that fails would fail the same way for every later frame (the
    // preset is missing, or the folder takes no files): stop at the first,
    // so the user sees one alert and no control file names a missing run file.
    PreparedRunFile runFile(setup.filter.get(), setup.presetIndex, setup.records);
    auto wanted = options.onlyFrames.begin();
    for (int32_t k = 0; k < setup.frameCount; ++k) {
        if (!runFile.presetFound()) {
            files.error = Problem{QStringLiteral("Opps - Bug!"), QStringLiteral("Could not locate the selected preset.")};
            return files;
        }
        const bool write = options.onlyFrames.empty() || (wanted != options.onlyFrames.end() && *wanted == k);
        const std::vector<QByteArrayView>& pieces = runFile.nextFrame(setup.records, setup.frameCount, generator);
        if (!write)
            continue;
        if (!options.onlyFrames.empty())
            ++wanted;

        const QString imageName = imageNameForIndex(setup, k);
        const pugi::xml_node task = appendTaskHead(tasks, setup.inputImage.value_or(QString()), setup.width,
                                                   setup.height, joinPathComponent(outputPath, imageName));
        const QString path = joinPathComponent(outputPath, runFileName(k));
        files.filesToRemove << path;
        createNode(task, QStringLiteral("Filter"), QStringLiteral("value"), path);
        QString error;
        if (!writeFileAtomically(path, pieces, &error)) {
            tasks.remove_child(task);
            files.logLines << error;
            files.error = errorAlert("Could not create runfile.");
            return files;
        }
        files.frames.push_back(k);
        if (withManifest)
            manifest += manifestRow(k, imageName, runFileName(k), runFile.frameTexts());
    }
    createGlobalSettings(tasks, setup);

    files.controlFile = joinPathComponent(outputPath, kControlFileName);
    files.filesToRemove << files.controlFile;
    QString error;
    if (!writeFileAtomically(files.controlFile, xmlBytes(document), &error)) {
        files.logLines << error;
        files.error = errorAlert("Could not create controlfile.");
        return files;
    }

    // The batch can run without its manifest: report the failure, go on.
    if (withManifest) {
        const bool written =
            writeFileAtomically(joinPathComponent(outputPath, kManifestFileName), manifest, &error)
            && writeFileAtomically(joinPathComponent(outputPath, kManifestSetupFileName), manifestSetup, &error);
        if (!written) {
            files.logLines << error;
            files.warnings.push_back(errorAlert("Could not write the batch manifest."));
        }
    }
    return files;
}
