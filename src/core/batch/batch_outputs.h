#pragma once
// The files a batch puts into its output folder, before it writes them: the
// ones an earlier batch there would lose to it, a fresh numbered folder for
// it instead, and whether its own filter or input image is among them. The
// window and the command line ask the same questions of the same answers.

#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"
#include "core/problem.h"

#include <QString>
#include <QStringList>
#include <optional>

// The frames `options` writes of `setup`'s batch, increasing.
std::vector<int32_t> writtenFrames(const BatchSetup& setup, const WriteOptions& options = {});

// The images of the frames `options` writes, each name once.
QStringList batchImageNames(const BatchSetup& setup, const WriteOptions& options = {});

// The names of what the batch leaves in its folder once it has run: the
// image of every frame `options` writes, the manifest and its setup (when
// the batch writes them), the log (when it keeps one) and the log a failed
// run keeps. In that order, each once.
QStringList batchResultNames(const BatchSetup& setup, const WriteOptions& options = {});

// How far a batch got: of the `total` images it writes, how many are in its
// folder.
struct ImagesWritten {
    int written = 0;
    int total = 0;
};
ImagesWritten imagesWritten(const BatchSetup& setup, const WriteOptions& options = {});
// "Aborted: 3 of 8 images written", on the sheet and on standard error.
QString abortedLine(const ImagesWritten& images);

// Whether a file or a link (even a dangling one) is at `path`, which a
// batch would write over; a folder of that name is no earlier batch's
// result, and makes that write fail instead.
bool holdsFile(const QString& path);

// Of `names`, those already taken in `folder` by a file or a link (even a
// dangling one), in their order. A folder of such a name is left out: it is
// no earlier result, and the write it is in the way of fails on its own.
QStringList takenNames(const QString& folder, const QStringList& names);

// Removes each of `names` in `folder`, so a batch never leaves its folder
// holding a mix of its own files and an earlier batch's. Stops at the first
// that will not go: the alert, the reason (with the path) in its detail.
std::optional<Problem> removeEarlierResults(const QString& folder, const QStringList& names);

// "batch-002", "batch-003", … : the first of these not yet taken inside
// `folder`, where the whole batch goes when the folder holds an earlier one.
QString nextBatchFolderName(const QString& folder);

struct NewBatchFolder {
    QString path;                  // the folder made, empty on failure
    std::optional<Problem> error;  // why it could not be made
};
// Makes the next free batch folder inside `folder` (one that appears
// meanwhile is passed over).
NewBatchFolder makeNextBatchFolder(const QString& folder);

// The alert when the batch would write or remove the very file it reads:
// its filter, or its input image, kept in the output folder under the name
// of one of its run files, its control file or its results. Such a file
// would be overwritten, or deleted by the cleanup.
std::optional<Problem> batchReadsItsOwnFile(const BatchSetup& setup, const WriteOptions& options = {});
