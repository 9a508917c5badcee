#include "window/gallery/thumbnail_loader.h"

#include "window/gallery/image_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QtEndian>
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

// A thumbnail on disk still stands for its image when its texts name the
// same URI and modification time.
const QString kUriKey = QStringLiteral("Thumb::URI");
const QString kMTimeKey = QStringLiteral("Thumb::MTime");
bool cacheNames(const QString& cachedUri, const QString& cachedMTime, const QString& uri, qint64 mtime)
{
    return cachedUri == uri && cachedMTime == QString::number(mtime);
}

// The Latin-1 texts (tEXt and zTXt chunks) of the PNG file at `path` that
// come before its pixels, as QImage and the desktop's thumbnailers write
// them, read without decoding a pixel. QImageReader::text would split the
// key "Thumb::URI" at its first colon.
QHash<QString, QString> pngTextsBeforePixels(const QString& path)
{
    constexpr quint32 kLongestText = 64 * 1024;
    QHash<QString, QString> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != QByteArrayView("\x89PNG\r\n\x1a\n"))
        return texts;
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() != 8)
            break;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArrayView type = QByteArrayView(head).sliced(4);
        if (type == "IDAT" || type == "IEND")
            break;
        if ((type != "tEXt" && type != "zTXt") || length > kLongestText) {
            if (!file.skip(qint64(length) + 4))  // and its CRC
                break;
            continue;
        }
        const QByteArray data = file.read(length);
        const qsizetype nul = data.indexOf('\0');
        if (data.size() != qsizetype(length) || nul < 0 || !file.skip(4))
            break;
        QByteArray value = data.mid(nul + 1);
        if (type == "zTXt") {
            // One byte of method (0, zlib's), then the stream, which
            // qUncompress takes behind the length it expects.
            if (value.isEmpty() || value.front() != 0)
                continue;
            value = qUncompress(QByteArray(4, '\0') + value.sliced(1));
        }
        texts.insert(QString::fromLatin1(data.left(nul)), QString::fromLatin1(value));
    }
    return texts;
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
    {
        QMutexLocker lock(&mMutex);
        pushToFront(path);
        holdWriterWhileWaiting();
    }
    startWorkers();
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
    {
        // All queued before a thread starts: pushed to the front one by one,
        // the last first, threads started at the first push would take the
        // last ones while the first still waited to be queued.
        QMutexLocker lock(&mMutex);
        for (auto path = paths.crbegin(); path != paths.crend(); ++path) {
            if (!mCache.contains(*path) && !mFailed.contains(*path))
                pushToFront(*path);
        }
        holdWriterWhileWaiting();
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
        holdWriterWhileWaiting();
        mMemoryFull = false;
        mReadBackFull = false;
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

void ThumbnailLoader::pushToFront(const QString& path)
{
    if (mInFlight.contains(path))
        return;
    mWaiting.insert(path);
    mUrgent.push_front(path);
    // The view asks again on every paint: what it stopped asking for long
    // ago goes back behind, still waiting.
    if (mUrgent.size() > kUrgentLimit) {
        mLater.push_back(std::move(mUrgent.back()));
        mUrgent.pop_back();
    }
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
        // What is fetched ahead once the room for those read back is full
        // (the memory's is too, then) is not kept: one that is on disk is
        // left there, and another's pixels only go to the disk cache.
        bool pixels = true;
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
                const Decoded decoded = decode(unwritten, true);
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
            pixels = asked || !mReadBackFull;
            generation = mGeneration;
            iconEdge = mIconEdge;
        }
        Decoded decoded = decode(path, pixels);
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

ThumbnailLoader::Decoded ThumbnailLoader::decode(const QString& path, bool pixels)
{
    // A thumbnail on disk made from this very file (its URI and time) is
    // taken without reading the image at all: a big image is many times
    // the bytes of its thumbnail, and opening a batch again would otherwise
    // read them all once more. Without `pixels` its header is enough: the
    // texts that name the image come before the pixels.
    const QFileInfo info(path);
    QString uri;
    QString cachePath;
    qint64 mtime = 0;
    if (info.isFile()) {
        uri = QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
        mtime = info.lastModified().toSecsSinceEpoch();
        cachePath = mDiskFolder + u'/' + diskCacheNameOfUri(uri);
        if (!pixels) {
            const QHash<QString, QString> texts = pngTextsBeforePixels(cachePath);
            if (cacheNames(texts.value(kUriKey), texts.value(kMTimeKey), uri, mtime))
                return {QImage(), ThumbnailState::Ready, {}, {}, 0};
        }
        QImageReader cachedReader(cachePath, "png");
        if (cachedReader.canRead()) {
            QImage cached = cachedReader.read();
            if (!cached.isNull() && cacheNames(cached.text(kUriKey), cached.text(kMTimeKey), uri, mtime))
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
    // A JPEG decodes at a fraction of its size, at most twice the
    // thumbnail's on each side; anything else at its full size. The reader
    // names the format as the file's suffix gave it.
    const QByteArray format = reader.format();
    const bool jpeg = format == "jpeg" || format == "jpg";
    const QSize decoded = jpeg ? (scaled * 2).boundedTo(size) : size;
    const qint64 kib = std::max<qint64>(1, qint64(decoded.width()) * decoded.height() * 4 / 1024);
    {
        QMutexLocker lock(&mDecodingMutex);
        while (mDecodingKiB > 0 && mDecodingKiB + kib > kDecodingKiB)
            mDecodingRoom.wait(&mDecodingMutex);
        mDecodingKiB += kib;
    }
    QImage image = reader.read();
    {
        QMutexLocker lock(&mDecodingMutex);
        mDecodingKiB -= kib;
    }
    mDecodingRoom.wakeAll();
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
    const bool delivered = !done.empty();
    // Cleared while it was decoded: it belongs to a batch no longer shown.
    std::erase_if(done, [this](const Done& one) { return one.generation != mGeneration; });
    // All of them kept before any is said to be ready: one that a slot asks
    // for while the others are announced is found, not queued again.
    for (Done& one : done) {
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
    }
    for (const Done& one : done)
        emit thumbnailReady(one.path, one.icon, one.iconEdge);
    // Room for about one more thumbnail of the full size.
    constexpr int kThumbnailKiB = kThumbnailSize * kThumbnailSize * 4 / 1024;
    bool idle = false;
    {
        QMutexLocker lock(&mMutex);
        mMemoryFull = mCache.totalCost() + kThumbnailKiB > mCache.maxCost();
        mReadBackFull = mCache.totalCost() + kThumbnailKiB > kReadBackKiB;
        idle = mWaiting.isEmpty() && mInFlight.isEmpty();
    }
    // Said here, not only when the last thread ends: the threads may go on
    // making thumbnails for the disk cache.
    if (idle && delivered)
        emit allDecoded();
}

void ThumbnailLoader::setIconEdge(int edge)
{
    QMutexLocker lock(&mMutex);
    mIconEdge = edge;
}
