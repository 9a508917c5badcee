#include "window/gallery/thumbnail_cache_writer.h"

#include "core/platform/atomic_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutexLocker>

#include <algorithm>

namespace {

// QImageWriter's quality for the PNG files: zlib's fastest levels. A
// thumbnail is written once per picture and read back as fast either way.
constexpr int kCacheQuality = 80;

qint64 kibOf(const QImage& image)
{
    return std::max<qint64>(1, image.sizeInBytes() / 1024);
}

}  // namespace

ThumbnailCacheWriter::ThumbnailCacheWriter()
    : mThread(QThread::create([this] { run(); }))
{
    mThread->start();
}

ThumbnailCacheWriter::~ThumbnailCacheWriter()
{
    {
        QMutexLocker lock(&mMutex);
        mStopping = true;
    }
    mWake.wakeAll();
    mThread->wait();
}

bool ThumbnailCacheWriter::add(const QString& cachePath, const QString& uri, qint64 mtime, const QImage& thumbnail)
{
    const qint64 kib = kibOf(thumbnail);
    QMutexLocker lock(&mMutex);
    if (mPendingKiB + kib > kPendingLimitKiB)
        return false;
    mPendingKiB += kib;
    // The image is shared with the loader's, not copied.
    mJobs.push_back({cachePath, uri, mtime, thumbnail});
    mWake.wakeOne();
    return true;
}

void ThumbnailCacheWriter::setHeld(bool held)
{
    QMutexLocker lock(&mMutex);
    mHeld = held;
    if (!held)
        mWake.wakeOne();
}

int ThumbnailCacheWriter::pending() const
{
    QMutexLocker lock(&mMutex);
    return int(mJobs.size()) + (mWriting ? 1 : 0);
}

void ThumbnailCacheWriter::run()
{
    QMutexLocker lock(&mMutex);
    for (;;) {
        // Once the loader goes, nothing is decoded any more: a hold no
        // longer counts.
        while (!mStopping && (mJobs.empty() || mHeld))
            mWake.wait(&mMutex);
        if (mJobs.empty())
            return;
        Job job = std::move(mJobs.front());
        mJobs.pop_front();
        mWriting = true;
        lock.unlock();
        write(job.cachePath, job.uri, job.mtime, job.thumbnail);
        const qint64 kib = kibOf(job.thumbnail);
        job = Job();
        lock.relock();
        mWriting = false;
        mPendingKiB -= kib;
    }
}

bool ThumbnailCacheWriter::write(const QString& cachePath, const QString& uri, qint64 mtime, const QImage& thumbnail)
{
    // Thumbnails show what the images show: the cache is the user's alone,
    // as freedesktop.org asks (folders 0700, files 0600). A folder another
    // program made is left as it is.
    constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QString folder = QFileInfo(cachePath).path();
    const QString thumbnails = QFileInfo(folder).path();
    if (!QDir().mkpath(QFileInfo(thumbnails).path()))
        return false;
    for (const QString& made : {thumbnails, folder}) {
        // The writer and the threads that decode again for it may make the
        // folder at once: one of them makes it, none fails for that.
        if (QDir().mkdir(made))
            QFile::setPermissions(made, kOwnerOnly | QFile::ExeOwner);
        else if (!QFileInfo(made).isDir())
            return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(kCacheQuality);
    // Set on a copy of the image, made here rather than on the thread that
    // decoded it: QImageWriter::setText would split "Thumb::URI" at its
    // first colon.
    QImage tagged = thumbnail;
    tagged.setText(QStringLiteral("Thumb::URI"), uri);
    tagged.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    // A cache that cannot be written only costs the next open a decode.
    if (!writer.write(tagged) || !writeFileAtomically(cachePath, bytes))
        return false;
    QFile::setPermissions(cachePath, kOwnerOnly);
    return true;
}
