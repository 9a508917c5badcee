#include "window/gallery/image_file.h"

#include "core/platform/regular_file.h"

#include <QFileInfo>

namespace {

// Qt decodes no image of more than 256 MB of pixels unless told to
// (QImageReader::allocationLimit), and no image file is much larger than
// its pixels: a larger file would not decode anyway.
constexpr qint64 kLargestImage = qint64(256) << 20;

}  // namespace

ImageFile::ImageFile(const QString& path)
{
    mError = openRegularFile(path, kLargestImage, QStringLiteral("an image"), mFile);
    if (mError) {
        mMissing = !QFileInfo::exists(path);
        return;
    }
    mReader.setDevice(&mFile);
    mReader.setFormat(QFileInfo(path).suffix().toLower().toLatin1());
}
