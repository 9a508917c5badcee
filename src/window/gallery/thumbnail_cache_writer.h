#pragma once
// Writes thumbnails into the desktop's shared thumbnail folder, as
// freedesktop.org lays it out (a PNG named by the MD5 of the image's URI,
// holding that URI and the image's modification time), on a thread of its
// own. It writes nothing while held, which the loader does while any
// decode is waiting, so it never takes a core a decode wants; it writes one
// file at a time and looks again before the next, so a decode asked for
// meanwhile waits for no write. What waits to be written is bounded: a
// thumbnail that finds no room is left to the caller.
//
// It runs at the normal priority on purpose: a thread of idle priority
// that the system leaves waiting while it holds one of Qt's own locks
// (the image plug-ins' lookup) stalls every decode behind it.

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
        qint64 mtime = 0;
        QImage thumbnail;
    };
    void run();

    mutable QMutex mMutex;
    QWaitCondition mWake;
    std::deque<Job> mJobs;
    qint64 mPendingKiB = 0;
    bool mStopping = false;
    bool mHeld = false;
    bool mWriting = false;
    std::unique_ptr<QThread> mThread;
};
