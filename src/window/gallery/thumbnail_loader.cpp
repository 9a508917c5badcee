#include "window/gallery/thumbnail_loader.h"

#include "core/platform/atomic_file.h"

#include <QBuffer>
#include <algorithm>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QUrl>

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

} // namespace

ThumbnailLoader::ThumbnailLoader(QObject* parent, const QString& diskCacheFolder)
    : QObject(parent)
    , mDiskFolder(diskCacheFolder.isEmpty() ? defaultDiskFolder() : diskCacheFolder)
    , mCache(kMemoryCacheKiB)
{
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        QMutexLocker lock(&mMutex);
        mStopping = true;
        mUrgent.clear();
        mLater.clear();
    }
    mPool.waitForDone();
}

QString ThumbnailLoader::diskCacheName(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(fileUri(path).toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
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
        for (const QString& path : paths) {
            if (!mWaiting.contains(path) && !mCache.contains(path) && !mFailed.contains(path)) {
                mWaiting.insert(path);
                mLater.push_back(path);
            }
        }
    }
    startWorkers();
}

void ThumbnailLoader::clear()
{
    {
        QMutexLocker lock(&mMutex);
        mUrgent.clear();
        mLater.clear();
        mWaiting.clear();
        ++mGeneration;
    }
    mCache.clear();
    mFailed.clear();
    mDecoded = 0;
}

int ThumbnailLoader::pendingCount()
{
    QMutexLocker lock(&mMutex);
    return int(mWaiting.size() + mInFlight.size());
}

void ThumbnailLoader::enqueue(const QString& path, bool urgent)
{
    {
        QMutexLocker lock(&mMutex);
        if (mInFlight.contains(path))
            return;
        const bool waiting = mWaiting.contains(path);
        if (!waiting)
            mWaiting.insert(path);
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
    while (!mStopping && mWorkers < mPool.maxThreadCount() && mWorkers < waiting) {
        ++mWorkers;
        mPool.start([this] { work(); });
    }
}

void ThumbnailLoader::work()
{
    for (;;) {
        QString path;
        int generation = 0;
        {
            QMutexLocker lock(&mMutex);
            while (!mStopping && path.isEmpty() && !(mUrgent.empty() && mLater.empty())) {
                std::deque<QString>& queue = mUrgent.empty() ? mLater : mUrgent;
                QString next = std::move(queue.front());
                queue.pop_front();
                if (mWaiting.remove(next))
                    path = std::move(next);
            }
            if (path.isEmpty()) {
                --mWorkers;
                const bool idle = mWorkers == 0 && !mStopping;
                lock.unlock();
                if (idle)
                    QMetaObject::invokeMethod(this, [this] {
                        if (pendingCount() == 0)
                            emit allDecoded();
                    }, Qt::QueuedConnection);
                return;
            }
            mInFlight.insert(path);
            generation = mGeneration;
        }
        Decoded decoded = decode(path);
        QMetaObject::invokeMethod(
            this, [this, path, decoded, generation] { delivered(path, decoded.image, decoded.state, generation); },
            Qt::QueuedConnection);
    }
}

ThumbnailLoader::Decoded ThumbnailLoader::decode(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {QImage(), ThumbnailState::Missing};
    const QString uri = fileUri(path);
    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
    const QString cachePath = mDiskFolder + u'/' + diskCacheName(path);

    QImageReader cachedReader(cachePath, "png");
    if (cachedReader.canRead()) {
        QImage cached = cachedReader.read();
        if (cacheMatches(cached, uri, mtime))
            return {cached, ThumbnailState::Ready};
    }

    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {QImage(), ThumbnailState::Unreadable};
    const QSize scaled = size.width() <= kThumbnailSize && size.height() <= kThumbnailSize
                             ? size
                             : size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio);
    reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {QImage(), ThumbnailState::Unreadable};

    if (qint64(size.width()) * size.height() >= kDiskCacheMinPixels && QDir().mkpath(mDiskFolder)) {
        QImage tagged = image;
        tagged.setText(QStringLiteral("Thumb::URI"), uri);
        tagged.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A cache that cannot be written only costs the next open a decode.
        if (QImageWriter(&buffer, "png").write(tagged))
            writeFileAtomically(cachePath, bytes);
    }
    return {image, ThumbnailState::Ready};
}

void ThumbnailLoader::delivered(const QString& path, const QImage& image, ThumbnailState state, int generation)
{
    {
        QMutexLocker lock(&mMutex);
        mInFlight.remove(path);
        // Cleared while it was decoded: it belongs to a batch no longer shown.
        if (generation != mGeneration)
            return;
    }
    ++mDecoded;
    if (state == ThumbnailState::Ready) {
        const int kib = int(qMax<qint64>(1, image.sizeInBytes() / 1024));
        mCache.insert(path, new QImage(image), kib);
    } else {
        mFailed.insert(path, state);
    }
    emit thumbnailReady(path);
}
