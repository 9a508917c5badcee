#include "window/gallery/thumbnail_loader.h"

#include "window/gallery/image_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <algorithm>

namespace {

QString defaultDiskFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails/large");
}

QString fileUri(const QString& path)
{
    return QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

// A thumbnail on disk still stands for `path` when it names the same URI
// and modification time.
bool cacheMatches(const QImage& cached, const QString& uri, qint64 mtime)
{
    return !cached.isNull() && cached.text(QStringLiteral("Thumb::URI")) == uri
           && cached.text(QStringLiteral("Thumb::MTime")) == QString::number(mtime);
}

// An image of a few times the thumbnail's pixels decodes about as fast as
// its cached PNG would; only bigger ones are worth a file on disk.
constexpr qint64 kDiskCacheMinPixels = qint64(4) * ThumbnailLoader::kThumbnailSize * ThumbnailLoader::kThumbnailSize;

}  // namespace

ThumbnailLoader::ThumbnailLoader(QObject* parent, const QString& diskCacheFolder)
    : QObject(parent)
    , mDiskFolder(diskCacheFolder.isEmpty() ? defaultDiskFolder() : diskCacheFolder)
    , mCache(kMemoryCacheKiB)
{
    // One core is left to the GUI thread: it lays out, paints and takes
    // the thumbnails in, and with every core decoding the first screen
    // would wait for it.
    mPool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        QMutexLocker lock(&mMutex);
        mStopping = true;
        mUrgent.clear();
        mLater.clear();
        // Made again, they would hold the closing for full decodes.
        mUnwritten.clear();
    }
    mPool.waitForDone();
}

namespace {

QString diskCacheNameOfUri(const QString& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
}

}  // namespace

QString ThumbnailLoader::diskCacheName(const QString& path)
{
    return diskCacheNameOfUri(fileUri(path));
}

ThumbnailState ThumbnailLoader::thumbnail(const QString& path, QImage* image)
{
    if (const QImage* cached = mCache.object(path)) {
        *image = *cached;
        return ThumbnailState::Ready;
    }
    if (const auto failed = mFailed.constFind(path); failed != mFailed.constEnd())
        return *failed;
    enqueue(path, true);
    return ThumbnailState::Loading;
}

void ThumbnailLoader::prefetch(const QStringList& paths)
{
    {
        QMutexLocker lock(&mMutex);
        mWaiting.reserve(mWaiting.size() + paths.size());
        for (const QString& path : paths) {
            if (!mWaiting.contains(path) && !mCache.contains(path) && !mFailed.contains(path)) {
                mWaiting.insert(path);
                mLater.push_back(path);
            }
        }
        holdWriterWhileWaiting();
    }
    startWorkers();
}

void ThumbnailLoader::ask(const QStringList& paths)
{
    // Pushed to the front one by one, so the last goes first.
    for (auto path = paths.crbegin(); path != paths.crend(); ++path) {
        if (!mCache.contains(*path) && !mFailed.contains(*path))
            enqueue(*path, true);
    }
}

void ThumbnailLoader::clear()
{
    {
        QMutexLocker lock(&mMutex);
        mUrgent.clear();
        mLater.clear();
        mWaiting.clear();
        holdWriterWhileWaiting();
        mMemoryFull = false;
        ++mGeneration;
    }
    mCache.clear();
    mFailed.clear();
    mDecoded = 0;
}

void ThumbnailLoader::holdWriterWhileWaiting()
{
    const bool held = !mWaiting.isEmpty();
    if (held != mWriterHeld) {
        mWriterHeld = held;
        mCacheWriter.setHeld(held);
    }
}

int ThumbnailLoader::pendingCount()
{
    QMutexLocker lock(&mMutex);
    return int(mWaiting.size() + mInFlight.size());
}

int ThumbnailLoader::cacheWritesPending()
{
    QMutexLocker lock(&mMutex);
    return mCacheWriter.pending() + int(mUnwritten.size()) + mRewriting;
}

void ThumbnailLoader::enqueue(const QString& path, bool urgent)
{
    {
        QMutexLocker lock(&mMutex);
        if (mInFlight.contains(path))
            return;
        const bool waiting = mWaiting.contains(path);
        if (!waiting) {
            mWaiting.insert(path);
            holdWriterWhileWaiting();
        }
        if (urgent) {
            mUrgent.push_front(path);
            // The view asks again on every paint: what it stopped asking for
            // long ago goes back behind, still waiting.
            if (mUrgent.size() > kUrgentLimit) {
                mLater.push_back(std::move(mUrgent.back()));
                mUrgent.pop_back();
            }
        } else if (!waiting) {
            mLater.push_back(path);
        }
    }
    startWorkers();
}

void ThumbnailLoader::startWorkers()
{
    QMutexLocker lock(&mMutex);
    const qsizetype waiting = mWaiting.size();
    // A thread making a thumbnail again for the disk cache takes what waits
    // only once that one is done: it does not count.
    while (!mStopping && mWorkers < mPool.maxThreadCount() && mWorkers - mRewriting < waiting) {
        ++mWorkers;
        mPool.start([this] { work(); });
    }
}

void ThumbnailLoader::work()
{
    for (;;) {
        QString path;
        int generation = 0;
        bool asked = false;  // by the view, not only fetched ahead
        int iconEdge = 0;
        {
            QMutexLocker lock(&mMutex);
            while (!mStopping && path.isEmpty() && !(mUrgent.empty() && mLater.empty())) {
                asked = !mUrgent.empty();
                std::deque<QString>& queue = asked ? mUrgent : mLater;
                QString next = std::move(queue.front());
                queue.pop_front();
                if (mWaiting.remove(next))
                    path = std::move(next);
            }
            holdWriterWhileWaiting();
            if (path.isEmpty() && !mStopping && !mUnwritten.empty()
                && mRewriting < std::max(1, mPool.maxThreadCount() / 2)) {
                // Nothing waits to be decoded: one thumbnail that found no
                // room with the writer is made again for the disk cache,
                // and then the queues are looked at again. On half the
                // threads at most, so what the view asks for meanwhile finds
                // the other half free.
                const QString unwritten = std::move(mUnwritten.front());
                mUnwritten.pop_front();
                ++mRewriting;
                lock.unlock();
                const Decoded decoded = decode(unwritten);
                if (!decoded.cachePath.isEmpty())
                    ThumbnailCacheWriter::write(decoded.cachePath, decoded.uri, decoded.mtime, decoded.image);
                lock.relock();
                --mRewriting;
                continue;
            }
            if (path.isEmpty()) {
                --mWorkers;
                const bool idle = mWorkers == 0 && !mStopping;
                lock.unlock();
                if (idle)
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (pendingCount() == 0)
                                emit allDecoded();
                        },
                        Qt::QueuedConnection);
                return;
            }
            mInFlight.insert(path);
            generation = mGeneration;
            iconEdge = mIconEdge;
        }
        Decoded decoded = decode(path);
        QImage icon;
        if (asked && iconEdge > 0 && decoded.state == ThumbnailState::Ready) {
            icon = decoded.image.width() > iconEdge || decoded.image.height() > iconEdge
                       ? decoded.image.scaled(iconEdge, iconEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : decoded.image;
        }
        // Freed here, after the lock, when it is not kept.
        QImage dropped;
        bool queueDelivery = false;
        {
            QMutexLocker lock(&mMutex);
            // Before the image goes to the GUI thread's side: the writer
            // shares it, and keeps it even when it is not kept in memory.
            // One that finds the writer full is made again once nothing
            // waits to be decoded, rather than waiting in memory.
            if (!decoded.cachePath.isEmpty()
                && !mCacheWriter.add(decoded.cachePath, decoded.uri, decoded.mtime, decoded.image))
                mUnwritten.push_back(path);
            if (!asked && mMemoryFull)
                dropped = std::move(decoded.image);
            mDone.push_back({std::move(path), std::move(decoded.image), decoded.state, std::move(icon), iconEdge, asked,
                             generation});
            queueDelivery = !mDeliveryQueued;
            mDeliveryQueued = true;
        }
        if (queueDelivery)
            QMetaObject::invokeMethod(this, &ThumbnailLoader::deliverDone, Qt::QueuedConnection);
    }
}

ThumbnailLoader::Decoded ThumbnailLoader::decode(const QString& path) const
{
    // A thumbnail on disk made from this very file (its URI and time) is
    // taken without reading the image at all: a big image is many times
    // the bytes of its thumbnail, and opening a batch again would otherwise
    // read them all once more.
    const QFileInfo info(path);
    QString uri;
    QString cachePath;
    qint64 mtime = 0;
    if (info.isFile()) {
        uri = QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
        mtime = info.lastModified().toSecsSinceEpoch();
        cachePath = mDiskFolder + u'/' + diskCacheNameOfUri(uri);
        QImageReader cachedReader(cachePath, "png");
        if (cachedReader.canRead()) {
            QImage cached = cachedReader.read();
            if (cacheMatches(cached, uri, mtime))
                return {cached, ThumbnailState::Ready, {}, {}, 0};
        }
    }

    // Opened here, not trusted from the look above: the open says whether it
    // is there and readable.
    ImageFile file(path);
    if (file.error())
        return {QImage(), file.isMissing() ? ThumbnailState::Missing : ThumbnailState::Unreadable, {}, {}, 0};
    QImageReader& reader = file.reader();
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {QImage(), ThumbnailState::Unreadable, {}, {}, 0};

    const QSize scaled = size.width() <= kThumbnailSize && size.height() <= kThumbnailSize
                             ? size
                             : size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio);
    reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {QImage(), ThumbnailState::Unreadable, {}, {}, 0};
    // Only big images have a file in the disk cache (see kDiskCacheMinPixels).
    if (cachePath.isEmpty() || qint64(size.width()) * size.height() < kDiskCacheMinPixels)
        return {image, ThumbnailState::Ready, {}, {}, 0};
    return {image, ThumbnailState::Ready, cachePath, uri, mtime};
}

void ThumbnailLoader::deliverDone()
{
    std::vector<Done> done;
    {
        QMutexLocker lock(&mMutex);
        done.swap(mDone);
        mDeliveryQueued = false;
        for (const Done& one : done)
            mInFlight.remove(one.path);
    }
    for (Done& one : done) {
        // Cleared while it was decoded: it belongs to a batch no longer shown.
        if (one.generation != mGeneration)
            continue;
        ++mDecoded;
        if (one.state != ThumbnailState::Ready) {
            mFailed.insert(one.path, one.state);
        } else if (!one.image.isNull()) {
            const int kib = int(qMax<qint64>(1, one.image.sizeInBytes() / 1024));
            // The threads learn that the memory is full a moment late: what
            // they fetched ahead meanwhile does not push out what is kept.
            if (one.asked || mCache.totalCost() + kib <= mCache.maxCost())
                mCache.insert(one.path, new QImage(std::move(one.image)), kib);
        }
        emit thumbnailReady(one.path, one.icon, one.iconEdge);
    }
    // Room for about one more thumbnail of the full size.
    constexpr int kThumbnailKiB = kThumbnailSize * kThumbnailSize * 4 / 1024;
    bool idle = false;
    {
        QMutexLocker lock(&mMutex);
        mMemoryFull = mCache.totalCost() + kThumbnailKiB > mCache.maxCost();
        idle = mWaiting.isEmpty() && mInFlight.isEmpty();
    }
    // Said here, not only when the last thread ends: the threads may go on
    // making thumbnails for the disk cache.
    if (idle && !done.empty())
        emit allDecoded();
}

void ThumbnailLoader::setIconEdge(int edge)
{
    QMutexLocker lock(&mMutex);
    mIconEdge = edge;
}
