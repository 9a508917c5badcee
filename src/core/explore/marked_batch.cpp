/*
 * Loads finished batches from disk together with the batches they descend from. readBatch joins a
 * manifest with the setup and picks files in its folder, and readMarkedBatches runs it first over
 * the given manifests, then over a queue of parents that grows as ancestors are read. Cleaned
 * absolute manifest paths identify batches throughout, which keeps each one from being added
 * twice.
 */
#include "core/explore/marked_batch.h"

#include "core/batch/batch_writer.h"
#include "core/batch/setup_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

// The flag outweighs the frame's own stars: a reject with 4 stars counts 0, a pick with 2 counts
// 5.
int frameStars(const FrameMark& mark)
{
    if (mark.flag == PickFlag::Rejected)
        return 0;
    if (mark.flag == PickFlag::Picked)
        return 5;
    return mark.stars;
}

namespace {

// The setup travels beside the batch because the caller needs its parents, and for the first batch
// the whole of it. When error is set, the rest may be only partly filled.
struct ReadBatch {
    MarkedBatch batch;
    BatchSetup setup;
    std::optional<Problem> error;
};

ReadBatch readBatch(const QString& manifest, bool openFilter)
{
    ReadBatch read;
    // Spellings such as a/../b/x.csv and b/x.csv become one path, which the caller's duplicate
    // check relies on.
    read.batch.manifest = QDir::cleanPath(QFileInfo(manifest).absoluteFilePath());
    const QDir folder = QFileInfo(read.batch.manifest).absoluteDir();
    ReadManifest frames = readManifest(read.batch.manifest);
    if (frames.error) {
        read.error = frames.error;
        return read;
    }
    read.batch.frames = std::move(frames.manifest.frames);
    const QString setupPath = folder.filePath(kManifestSetupFileName);
    if (openFilter) {
        OpenedSetup opened = openSetupFile(setupPath);
        if (opened.error) {
            read.error = opened.error;
            return read;
        }
        read.setup = std::move(opened.setup);
    } else {
        // An ancestor's records are only matched by id and type: its filter
        // need not load any more.
        StoredSetup stored = readSetupFile(setupPath);
        if (stored.error) {
            read.error = stored.error;
            return read;
        }
        read.setup = std::move(stored.setup);
        // A setup file leaves out the records a fresh load gives, and of
        // those only the Variations row, always last, takes part.
        const std::vector<ControlRecord>& records = read.setup.records;
        if (std::none_of(records.begin(), records.end(),
                         [](const ControlRecord& record) { return record.controlType == Variation; }))
            read.setup.records.push_back(generateVariationsSettings());
    }
    // Copied, not moved, since the setup is returned with its records too.
    read.batch.records = read.setup.records;
    ReadPicks picks = readPicksFile(folder.filePath(kPicksFileName));
    if (picks.error) {
        read.error = picks.error;
        return read;
    }
    read.batch.marks = std::move(picks.marks);
    return read;
}

}  // namespace

MarkedBatches readMarkedBatches(const QStringList& manifests)
{
    MarkedBatches read;
    QSet<QString> seen;
    std::vector<ParentBatch> ancestors;
    for (qsizetype i = 0; i < manifests.size(); ++i) {
        ReadBatch batch = readBatch(manifests[i], i == 0);
        // Ends the whole read, with the batches before this one still in the result, so error has
        // to be checked first.
        if (batch.error) {
            read.error = batch.error;
            return read;
        }
        if (i == 0)
            read.base = batch.setup;
        // A manifest given twice would otherwise add its frames as observations twice.
        if (seen.contains(batch.batch.manifest))
            continue;
        seen.insert(batch.batch.manifest);
        ancestors.insert(ancestors.end(), batch.setup.parents.begin(), batch.setup.parents.end());
        read.batches.push_back(std::move(batch.batch));
    }
    // Breadth first; a batch already read is not read again, so a loop of
    // parents (a folder copied into itself) ends.
    for (size_t i = 0; i < ancestors.size(); ++i) {
        const QString manifest = QDir::cleanPath(QFileInfo(ancestors[i].manifest).absoluteFilePath());
        if (seen.contains(manifest))
            continue;
        // Entered before reading, so an ancestor that fails is not tried again when another batch
        // names it too.
        seen.insert(manifest);
        ReadBatch batch = readBatch(manifest, false);
        if (batch.error)
            continue;
        // Lengthens the list being walked: if C names B and B names A, it grows from B to B, A.
        // The loop goes by index because this insert can reallocate the vector.
        ancestors.insert(ancestors.end(), batch.setup.parents.begin(), batch.setup.parents.end());
        read.batches.push_back(std::move(batch.batch));
    }
    return read;
}
