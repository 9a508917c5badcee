#pragma once
// Thumbnails of a batch's images, decoded off the GUI thread. QImageReader
// decodes each at the thumbnail size (a JPEG then decodes at a fraction of
// its pixels) on a pool of threads. What the view asks for goes before what
// is only fetched ahead, the latest request first: the view asks for the
// items it paints, so those on screen come first however far the user
// scrolled. Decoded thumbnails stay in memory within a bound; those of
// large images also go to the desktop's shared thumbnail folder, laid out as
// freedesktop.org has it, so opening the batch again skips the big decodes.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <deque>

enum class ThumbnailState { Loading, Ready, Missing, Unreadable };

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Longest side of a thumbnail, the freedesktop "large" size.
    static constexpr int kThumbnailSize = 256;
    // The in-memory bound, in kilobytes of pixels.
    static constexpr int kMemoryCacheKiB = 96 * 1024;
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
    // Forgets every thumbnail and what is queued (another batch is shown).
    void clear();
    // Decoded so far and left to decode, for the progress the gallery shows.
    int decodedCount() const { return mDecoded; }
    int pendingCount();

    QString diskCacheFolder() const { return mDiskFolder; }
    // The disk cache file of `path`: the MD5 of its file URI, as a PNG.
    static QString diskCacheName(const QString& path);

signals:
    // `path` is decoded, or found missing or unreadable.
    void thumbnailReady(const QString& path);
    // Nothing is queued or being decoded any more.
    void allDecoded();

private:
    struct Decoded {
        QImage image;
        ThumbnailState state = ThumbnailState::Unreadable;
    };
    Decoded decode(const QString& path) const;
    void enqueue(const QString& path, bool urgent);
    void startWorkers();
    void work();
    void delivered(const QString& path, const QImage& image, ThumbnailState state, int generation);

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
    QSet<QString> mInFlight;  // being decoded
    int mWorkers = 0;
    // clear() counts up: a decode begun before it is dropped on arrival.
    int mGeneration = 0;
    bool mStopping = false;
    QThreadPool mPool;
};
