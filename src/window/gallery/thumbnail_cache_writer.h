#pragma once
// Writes thumbnails into the desktop's shared thumbnail folder, as
// freedesktop.org lays it out (a PNG named by the MD5 of the image's URI,
// holding that URI and the image's modification time), on a thread of its
// own at the system's idle priority: it takes a core only when no decode
// wants one, and it writes nothing at all while held, which the loader
// does while decodes the view asked for are waiting. It writes one file at
// a time and looks again before the next, so holding it costs a decode at
// most the rest of one write on another core. What waits is bounded: a
// thumbnail that finds no room is left to the caller.

#include <QImage>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <memory>

class ThumbnailCacheWriter {
public:
    // What may wait to be written, in kilobytes of pixels: a few hundred
    // thumbnails of the full size.
    static constexpr qint64 kPendingLimitKiB = 64 * 1024;

    ThumbnailCacheWriter();
    // Writes what is still waiting (no more than the bound), then stops.
    ~ThumbnailCacheWriter();
    ThumbnailCacheWriter(const ThumbnailCacheWriter&) = delete;
    ThumbnailCacheWriter& operator=(const ThumbnailCacheWriter&) = delete;

    // Queues the thumbnail of the image at `uri` modified at `mtime` (seconds
    // since the epoch) for `cachePath`. False when there is no room: then it
    // is not written.
    bool add(const QString& cachePath, const QString& uri, qint64 mtime, const QImage& thumbnail);
    // While held, no write starts; the one under way finishes.
    void setHeld(bool held);
    // Waiting or being written.
    int pending() const;

    // Writes one thumbnail now, on the calling thread; false when it could
    // not be written.
    static bool write(const QString& cachePath, const QString& uri, qint64 mtime, const QImage& thumbnail);

private:
    struct Job {
        QString cachePath;
        QString uri;
        qint64 mtime;
        QImage thumbnail;
    };
    void run();

    mutable QMutex mMutex;
    QWaitCondition mWake;
    std::deque<Job> mJobs;
    qint64 mPendingKiB = 0;
    bool mWriting = false;
    bool mHeld = false;
    bool mStopping = false;
    std::unique_ptr<QThread> mThread;
};
