#pragma once
// The one place a batch becomes files: every run file, the control file and
// the manifest, for the window, the command line and the fuzzers alike.

#include "core/batch/batch_setup.h"
#include "core/batch/variation_engine.h"
#include "core/problem.h"

#include <QString>
#include <QStringList>
#include <vector>

struct BatchFiles {
    // The batch was not written, after the first frame or file that failed:
    // the alert to show. Files written before it stay listed, and on disk
    // only when the setup's cleanup is off.
    std::optional<Problem> error;
    // Written, but not all of it (the manifest): one alert each.
    std::vector<Problem> warnings;
    // Lines for the system log (what the file system said).
    QStringList logLines;
    // Everything written for the render run that goes afterwards: the run
    // files by frame, then the control file. A path is listed before its
    // file is written, so a failed write is listed too.
    QStringList filesToRemove;
    QString controlFile;
    // The manifest, when it was written.
    QString manifestFile;
    // With WriteOptions::framesPerChunk: the chunks' control files by chunk
    // number, in place of the one control file (controlFile stays empty).
    // A chunk none of whose frames were written has none and is left out.
    std::vector<std::pair<int32_t, QString>> chunkControlFiles;
    // Frames written, in order.
    std::vector<int32_t> frames;

    bool ok() const { return !error; }
};

struct WriteOptions {
    // Only these frames (increasing) are written; the frames before each
    // still take their draws and steps, so every written frame gets exactly
    // the values the whole batch gives it. Empty: every frame.
    std::vector<int32_t> onlyFrames;
    // The manifest and its setup snapshot, when the setup asks for them.
    bool manifest = true;
    // When above 0: one control file per chunk of this many consecutive
    // frames, controlfile-<k>.xml for chunk k (frames k·C to k·C + C − 1),
    // each listing only its own tasks, for a scheduler to run one chunk per
    // task. The run files and the manifest are those of the whole batch.
    int32_t framesPerChunk = 0;
    // Put into every image name before its extension: a frame rendered
    // again at another size, "@1024x1024", goes beside its own image.
    QString imageTag;
    // Without a manifest of its own (`manifest` false): the rows of the
    // frames written take their places in the manifest already in the
    // folder, when there is one.
    bool mergeManifest = false;
    // False: the frames are drawn and the manifest written as ever, but no
    // run file, control file or image folder: a cluster batch whose tasks
    // each write their own chunk's where it renders. The frames still count
    // as written (BatchFiles::frames).
    bool runFiles = true;
};

inline const QString kControlFileName = QStringLiteral("controlfile.xml");
// "controlfile-3.xml": the control file of chunk 3.
QString chunkControlFileName(int32_t chunk);
// Beside the manifest: the batch's setup as it stood before the first frame
// (random state and running values included), so any frame can be made again.
inline const QString kManifestSetupFileName = QStringLiteral("kvbatch_manifest.kvbatch");

// Writes frames 0 … frameCount − 1 of `setup` into its output folder, drawing
// from `generator`, and advances the running values of its records as the
// frames go. Stops at the first frame that fails.
BatchFiles writeBatch(BatchSetup& setup, const RandomGenerator& generator, const WriteOptions& options = {});
