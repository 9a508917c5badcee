#pragma once
// A batch written in chunks rendered on this computer, several at once: a
// render tool process of its own on each chunk's control file, each in a
// process group of its own, the next chunk started as soon as one ends.
// The chunks' progress makes one line over the whole batch; each chunk's
// output goes to a log of its own while they run, and at the end into the
// batch's log, chunk after chunk, under the same headings a cluster batch's
// log has. A chunk that fails does not stop the others: their images stay,
// and the end names the failed chunks' frames. Each chunk leaves its exit
// status as a cluster task does; a batch that ends with failed chunks keeps
// their files, and every chunk's status and log, for a retry that renders
// only those chunks again (retryChunks). RenderRunner runs a job with chunks
// through this; the window and the command line see a RenderRunner.

#include "core/run/render_runner.h"

#include <QObject>
#include <memory>
#include <vector>

// `job` (a batch in chunks) with each chunk that ended with status 0 in an
// earlier run marked rendered: what a retry of its failed chunks runs.
RenderJob retryChunks(RenderJob job);

class ChunksAtOnce : public QObject {
    Q_OBJECT
public:
    explicit ChunksAtOnce(QObject* parent = nullptr);
    ~ChunksAtOnce() override;

    // `job.chunks` non-empty; `job.controlFile` is not used.
    void start(const RenderJob& job);
    // Every chunk's tool asked to end, and none started any more.
    void abort();
    void kill();
    bool isRunning() const { return mRunning; }

signals:
    void output(const QString& text);
    void progressLine(const QString& line);
    void trace(const QString& line);
    void finished(const RunEnd& end);

private:
    struct Chunk {
        std::unique_ptr<RenderRunner> runner;
        std::optional<RunEnd> end;
        int percent = 0;
    };

    // The next chunk still to render started; false when there is none.
    bool startNext();
    void chunkEnded(size_t index, const RunEnd& end);
    void showProgress();
    void finish();
    std::optional<Problem> writeLog(const QString& name);
    QString logPath(size_t index) const;

    RenderJob mJob;
    std::vector<Chunk> mChunks;  // as job.chunks
    size_t mNext = 0;            // the first chunk not yet started or rendered
    int mActive = 0;             // tools running now
    bool mRunning = false;
    bool mAborted = false;
};
