#include "core/batch/batch_writer.h"

#include "core/batch/control_file_stream.h"
#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"
#include "core/batch/run_file.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"
#include "core/platform/xml_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <optional>

QString chunkControlFileName(int32_t chunk)
{
    return QStringLiteral("controlfile-%1.xml").arg(chunk);
}

namespace {

// The manifest goes out as its rows come, a megabyte at a time.
void addManifestRow(QByteArray& manifest, AtomicFileStream& file, const QByteArray& row)
{
    constexpr qsizetype kManifestWrite = 1 << 20;
    manifest += row;
    if (manifest.size() >= kManifestWrite) {
        file.write(manifest);
        manifest.resize(0);
    }
}

// writeBatch without its cleanup after a failure.
BatchFiles writeFiles(BatchSetup& setup, const RandomGenerator& generator, const WriteOptions& options)
{
    BatchFiles files;
    if (setup.frameCount < 1) {
        files.error = errorAlert(QStringLiteral("The frame count must be at least 1."));
        return files;
    }

    const QString outputPath = setup.outputFolder.value_or(QString());
    const int32_t chunkSize = options.framesPerChunk;
    // The control file being written: the batch's one, or that of the chunk
    // whose tasks come now (`chunk`, -1 before the first).
    std::optional<ControlFileStream> control;
    int32_t chunk = -1;
    if (chunkSize <= 0 && options.runFiles)
        control.emplace(joinPathComponent(outputPath, kControlFileName));
    // Ends the chunk being written: its settings, its file. False when the
    // file could not be written.
    const auto closeChunk = [&]() {
        if (chunk < 0 || !control->hasTasks())
            return true;
        const QString path = joinPathComponent(outputPath, chunkControlFileName(chunk));
        files.filesToRemove << path;
        files.chunkControlFiles.emplace_back(chunk, path);
        QString error;
        if (!control->finish(setup, &error)) {
            files.logLines << error;
            files.error = errorAlert(QStringLiteral("Could not create controlfile."));
            return false;
        }
        return true;
    };

    const bool withManifest = setup.manifest && options.manifest;
    const bool mergeRows = !withManifest && options.mergeManifest;
    std::map<int32_t, QByteArray> mergedRows;
    std::optional<AtomicFileStream> manifestFile;
    QByteArray manifest;
    QByteArray manifestSetup;
    if (withManifest) {
        manifestFile.emplace(joinPathComponent(outputPath, kManifestFileName));
        manifest = manifestHeader(setup.records);
        // Taken before the first frame moves the running values on.
        manifestSetup = setupFileBytes(setup, outputPath);
    }

    PreparedRunFile runFile(setup.filter.get(), setup.presetIndex, setup.records);
    // The frame's row, in the manifest or for the one already there.
    const auto addRow = [&](int32_t k, const QString& imageName) {
        if (withManifest)
            addManifestRow(manifest, *manifestFile, manifestRow(k, imageName, runFileName(k), runFile.frameTexts()));
        else if (mergeRows)
            mergedRows[k] = manifestRow(k, imageName, runFileName(k), runFile.frameTexts());
    };

    // The image folder made last: the output folder itself to begin with.
    QString imageFolder;
    auto wanted = options.onlyFrames.begin();
    // A frame that fails would fail the same way for every later frame (the
    // preset is missing, or the folder takes no files): stop at the first,
    // so the user sees one alert and no control file names a missing run file.
    for (int32_t k = 0; k < setup.frameCount; ++k) {
        if (!runFile.presetFound()) {
            files.error = Problem{QStringLiteral("Opps - Bug!"),
                                  QStringLiteral("Could not locate the selected preset.")};
            return files;
        }
        const bool write = options.onlyFrames.empty() || (wanted != options.onlyFrames.end() && *wanted == k);
        const std::vector<QByteArrayView>& pieces = runFile.nextFrame(setup.records, setup.frameCount, setup.sweepRule,
                                                                      generator);
        if (!write)
            continue;
        if (!options.onlyFrames.empty())
            ++wanted;
        const QString imageName = taggedImageName(imageNameForIndex(setup, k), options.imageTag);
        if (!options.runFiles) {
            files.frames.push_back(k);
            addRow(k, imageName);
            continue;
        }
        if (chunkSize > 0 && k / chunkSize != chunk) {
            if (!closeChunk())
                return files;
            chunk = k / chunkSize;
            control.emplace(joinPathComponent(outputPath, chunkControlFileName(chunk)));
        }

        // The tool writes the image; the folder it goes into is ours to make.
        // Another chunk's task may make it at the same time.
        if (const QString folder = imageFolderForIndex(setup.suffixStyle, k); folder != imageFolder) {
            imageFolder = folder;
            const QString path = joinPathComponent(outputPath, folder);
            if (!QFileInfo(path).isDir() && !QDir().mkdir(path) && !QFileInfo(path).isDir()) {
                files.logLines << QStringLiteral("Cannot create the folder %1").arg(path);
                files.error = errorAlert(QStringLiteral("Could not create the image folder %1.").arg(path));
                return files;
            }
        }
        pugi::xml_node tasks = control->tasks();
        const pugi::xml_node task = appendTaskHead(tasks, setup.inputImage.value_or(QString()), setup.width,
                                                   setup.height, joinPathComponent(outputPath, imageName));
        const QString path = joinPathComponent(outputPath, runFileName(k));
        files.filesToRemove << path;
        createNode(task, QStringLiteral("Filter"), QStringLiteral("value"), path);
        QString error;
        if (!writeFileAtomically(path, pieces, &error)) {
            tasks.remove_child(task);
            files.logLines << error;
            files.error = errorAlert(QStringLiteral("Could not create runfile."));
            return files;
        }
        files.frames.push_back(k);
        control->taskAdded();
        addRow(k, imageName);
    }
    QString error;
    if (options.runFiles && chunkSize > 0) {
        if (!closeChunk())
            return files;
    } else if (options.runFiles) {
        files.controlFile = joinPathComponent(outputPath, kControlFileName);
        files.filesToRemove << files.controlFile;
        if (!control->finish(setup, &error)) {
            files.logLines << error;
            files.error = errorAlert(QStringLiteral("Could not create controlfile."));
            return files;
        }
    }

    const QString manifestPath = joinPathComponent(outputPath, kManifestFileName);
    if (mergeRows && QFileInfo::exists(manifestPath)) {
        if (!mergeManifestRows(manifestPath, mergedRows, &error)) {
            files.logLines << error;
            files.warnings.push_back(errorAlert(QStringLiteral("Could not write the batch manifest.")));
        } else {
            files.manifestFile = manifestPath;
        }
    }
    // The batch can run without its manifest: report the failure, go on.
    if (withManifest) {
        manifestFile->write(manifest);
        const bool written = manifestFile->commit(&error)
                             && writeFileAtomically(joinPathComponent(outputPath, kManifestSetupFileName),
                                                    manifestSetup, &error);
        if (!written) {
            files.logLines << error;
            files.warnings.push_back(errorAlert(QStringLiteral("Could not write the batch manifest.")));
        } else {
            files.manifestFile = joinPathComponent(outputPath, kManifestFileName);
        }
    }
    return files;
}

}  // namespace

BatchFiles writeBatch(BatchSetup& setup, const RandomGenerator& generator, const WriteOptions& options)
{
    BatchFiles files = writeFiles(setup, generator, options);
    // A batch that cannot be written whole is not run, so what it had
    // written would only lie about (and, on a full disk, keep the next try
    // from fitting). The last path listed is the write that failed, which
    // left whatever had that name as it was.
    if (files.error && setup.cleanup) {
        for (qsizetype i = 0; i + 1 < files.filesToRemove.size(); ++i)
            QFile::remove(files.filesToRemove[i]);
    }
    return files;
}
