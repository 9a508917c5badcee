#include "window/gallery/image_file.h"

#include "core/platform/regular_file.h"

#include <QFileInfo>

namespace {

// Qt decodes no image of more than 256 MB of pixels unless told to
// (QImageReader::allocationLimit), and no image file is much larger than
// its pixels: a larger file would not decode anyway.
constexpr qint64 kLargestImage = qint64(256) << 20;
// A file up to this size is read whole and decoded from memory, which is
// quicker than the decoder's many small reads of the file; a larger one is
// read a part at a time.
constexpr qint64 kReadWhole = qint64(2) << 20;

}  // namespace

ImageFile::ImageFile(const QString& path)
{
    mError = openRegularFile(path, kLargestImage, QStringLiteral("an image"), mFile);
    if (mError) {
        mMissing = !QFileInfo::exists(path);
        return;
    }
    if (mFile.size() <= kReadWhole) {
        mBytes = mFile.readAll();
        mBuffer.setBuffer(&mBytes);
        mBuffer.open(QIODevice::ReadOnly);
        mReader.setDevice(&mBuffer);
    } else {
        mReader.setDevice(&mFile);
    }
    mReader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
}
