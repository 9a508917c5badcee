#pragma once
// Thumbnails of a batch's images, decoded off the GUI thread. QImageReader
// decodes each at the thumbnail size (a JPEG then decodes at a fraction of
// its pixels) on a pool of threads. What the view asks for goes before what
// is only fetched ahead, the latest request first: the view asks for the
// items it paints, so those on screen come first however far the user
// scrolled; for those the thread also scales the picture to the view's icon
// size, work the GUI thread would otherwise do while it paints. Decoded
// thumbnails stay in memory within a bound; what is only fetched ahead fills
// the room left and is dropped by its thread once there is none, rather
// than pushing out what the view asked for; and what is fetched ahead and
// found in the disk cache, past a few screens (kReadBackKiB), is looked at
// and left there. Those of large images also go
// to the desktop's shared thumbnail folder, laid out as freedesktop.org has
// it, so opening the batch again skips the big decodes: a writer of its own
// (thumbnail_cache_writer.h) writes them, held while any decode waits, so no
// decode waits for a file to be written. Those it has no room for are made
// again for it once nothing waits to be decoded, on half the threads at
// most, so the view's next requests find threads free.

#include "window/gallery/thumbnail_cache_writer.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>
#include <deque>
#include <vector>

enum class ThumbnailState { Loading, Ready, Missing, Unreadable };

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Longest side of a thumbnail, the freedesktop "large" size.
    static constexpr int kThumbnailSize = 256;
    // The in-memory bound, in kilobytes of pixels.
    static constexpr int kMemoryCacheKiB = 96 * 1024;
    // What of that bound the thumbnails fetched ahead and found in the disk
    // cache fill: a few screens. The others are read back as the view asks
    // for them, a screen in a millisecond or two, not all as the batch opens.
    static constexpr int kReadBackKiB = kMemoryCacheKiB / 4;
    // The pixels decoded at once, in kilobytes. A PNG is decoded at its full
    // size before it is scaled, so a thread for each core decoding big ones
    // would take more memory than all the thumbnails kept; a decode waits
    // for room, and one alone always has it. Room for fourteen pictures of
    // 2048 px.
    static constexpr qint64 kDecodingKiB = 224 * 1024;
    // Requests from the view kept at the front; more than a few screens.
    static constexpr size_t kUrgentLimit = 1024;

    // `diskCacheFolder`: where the thumbnail files go; empty for
    // $XDG_CACHE_HOME/thumbnails/large (~/.cache when it is not set).
    explicit ThumbnailLoader(QObject* parent = nullptr, const QString& diskCacheFolder = QString());
    // Drops what is queued and waits for the decodes under way.
    ~ThumbnailLoader() override;

    // Where `path` stands. Loading queues it at the front when it is not
    // decoded yet; `image` then gets nothing. Kept as images: turning each
    // into a pixmap as it arrives would cost the GUI thread a copy of every
    // thumbnail, on screen or not.
    ThumbnailState thumbnail(const QString& path, QImage* image);
    // Queues `paths` behind everything the view asks for, in their order.
    void prefetch(const QStringList& paths);
    // Queues `paths` in their order in front, as if the view asked for
    // them: for the frames it is about to show.
    void ask(const QStringList& paths);
    // The longest side of the view's icons; 0: none are made.
    void setIconEdge(int edge);
    // Forgets every thumbnail and what is queued (another batch is shown).
    void clear();
    // Decoded so far and left to decode, for the progress the gallery shows.
    int decodedCount() const { return mDecoded; }
    int pendingCount();
    // Thumbnails still to be written to the disk cache.
    int cacheWritesPending();

    QString diskCacheFolder() const { return mDiskFolder; }
    // The disk cache file of `path`: the MD5 of its file URI, as a PNG.
    static QString diskCacheName(const QString& path);

signals:
    // `path` is decoded, or found missing or unreadable. `icon`: when the
    // view had asked for it, the picture at most `iconEdge` on its longer
    // side; null otherwise.
    void thumbnailReady(const QString& path, const QImage& icon, int iconEdge);
    // Nothing is queued or being decoded any more.
    void allDecoded();

private:
    struct Decoded {
        QImage image;
        ThumbnailState state = ThumbnailState::Unreadable;
        // The disk cache file to write, and what it names; none for a small
        // image or one read from the cache.
        QString cachePath;
        QString uri;
        qint64 mtime = 0;
    };
    struct Done {
        QString path;
        QImage image;  // null when it was fetched ahead and there was no room
        ThumbnailState state;
        QImage icon;
        int iconEdge;
        bool asked;  // by the view
        int generation;
    };
    // `pixels`: the thumbnail is wanted in memory; without, one found in the
    // disk cache is only looked at, and comes with a null image.
    Decoded decode(const QString& path, bool pixels);
    // Queues `path` in front of the others, with mMutex held; the caller
    // then holds the writer and starts the threads.
    void pushToFront(const QString& path);
    void startWorkers();
    // The cache writer waits while any decode does; called with mMutex
    // held whenever mWaiting changes.
    void holdWriterWhileWaiting();
    void work();
    // Hands what the threads decoded to the GUI thread's side, all at once.
    void deliverDone();

    QString mDiskFolder;
    QCache<QString, QImage> mCache;
    // Found missing or unreadable: asked again, they are not decoded again.
    QHash<QString, ThumbnailState> mFailed;
    int mDecoded = 0;

    // Shared with the pool's threads. A path waits once in mWaiting but may
    // stand in both queues, and in mUrgent more than once: moving it to the
    // front is a push, not a search. Taken from a queue, it is decoded only
    // when it still waits.
    QMutex mMutex;
    std::deque<QString> mUrgent;
    std::deque<QString> mLater;
    QSet<QString> mWaiting;
    QSet<QString> mInFlight;  // being decoded, or decoded and not yet handed over
    // Decoded, waiting for deliverDone(): one call takes all that came in
    // meanwhile, instead of one queued call for each thumbnail.
    std::vector<Done> mDone;
    bool mDeliveryQueued = false;
    // The memory bound is reached: what is fetched ahead is not kept.
    bool mMemoryFull = false;
    // Past kReadBackKiB: what is fetched ahead is read from the disk cache
    // no more.
    bool mReadBackFull = false;
    int mIconEdge = 0;
    int mWorkers = 0;
    // clear() counts up: a decode begun before it is dropped on arrival.
    int mGeneration = 0;
    bool mStopping = false;
    // What the decodes under way take, within kDecodingKiB.
    QMutex mDecodingMutex;
    QWaitCondition mDecodingRoom;
    qint64 mDecodingKiB = 0;
    ThumbnailCacheWriter mCacheWriter;
    bool mWriterHeld = false;
    // Found the writer full: made again for it once nothing waits to be
    // decoded; and how many are being made.
    std::deque<QString> mUnwritten;
    int mRewriting = 0;
    QThreadPool mPool;
};
