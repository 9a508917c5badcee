#pragma once
// A batch cut into chunks of consecutive frames, each with a control file
// of its own (controlfile-<k>.xml): what a cluster runs one array task per
// chunk of, and what this computer runs several of at once. Both name a
// chunk's frames, head its part of the log and say why it failed alike, and
// both leave each chunk's exit status in a file of its own, from which a
// retry tells the chunks to render again.

#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct BatchChunk {
    int32_t chunk = 0;
    int32_t firstFrame = 0;
    int32_t frameCount = 0;
    bool operator==(const BatchChunk&) const = default;
};

struct FailedChunk {
    BatchChunk chunk;
    QString reason;  // how it ended, and the last line its tool said
};

// How many consecutive frames go into one chunk of the frames `options`
// writes of `setup`'s batch: the cluster's frames per task, or on this
// computer with more than one at once those frames shared out evenly over
// that many; 0 for one control file.
int32_t framesPerChunkFor(const BatchSetup& setup, const WriteOptions& options);

// The chunks `files` were written in (WriteOptions::framesPerChunk
// `framesPerChunk`), by chunk number, from the frames written; a chunk none
// of whose frames were written is left out.
std::vector<BatchChunk> batchChunks(const BatchFiles& files, int32_t framesPerChunk);

// What a chunk wrote into `folder`: its run files and its control file.
QStringList chunkFiles(const QString& folder, const BatchChunk& chunk);
// "frames 5 to 9", "frame 5".
QString framesText(const BatchChunk& chunk);
// "== chunk 3 (frames 15 to 19) ==\n": the line above a chunk's output in
// the batch's log, which holds every chunk's in chunk order.
QString chunkLogHeading(const BatchChunk& chunk);
// "chunk 3 (frames 15 to 19) failed: ...", one line per failed chunk.
QStringList failedChunkLines(const std::vector<FailedChunk>& failed);
// "kvbatch_task-3.log" for index "3": the output of one chunk's tool, kept
// apart while the chunks run.
QString taskLogName(const QString& index);
// "kvbatch_task-3.status": written when a chunk's tool has ended, its exit
// status on one line. A scheduler without accounting forgets a finished
// task within minutes; this file does not.
QString taskStatusName(int32_t chunk);
// The exit status chunk `chunk` left in `folder`: none when it left no
// status file, 255 when what is there is no file or says no number (a
// chunk that failed oddly).
std::optional<int> chunkStatus(const QString& folder, int32_t chunk);
// Writes `status` as chunk `chunk`'s exit status, whole or not at all.
bool writeChunkStatus(const QString& folder, int32_t chunk, int status, QString* error = nullptr);
// A chunk about to render (again) starts afresh: an earlier status or log
// of it would end it at once, or pass its frames off as rendered.
void forgetChunkEnd(const QString& folder, int32_t chunk);
