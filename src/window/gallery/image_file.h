#pragma once
// A batch's image read for a decode. The bytes are read first, as a
// regular file only and within a bound, and decoded from memory: the image
// may be a pipe or a device in a folder someone else filled, and a decode
// straight from it would hold its thread, and with it kvbatch's quitting,
// for ever. An image file is no larger than its pixels, so reading it whole
// costs less than the picture it decodes to.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>
#include <optional>

class ImageFile {
public:
    explicit ImageFile(const QString& path);
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Why the file was not read, naming it; none when there is something
    // for the reader to decode.
    const std::optional<QString>& error() const { return mError; }
    // Nothing is at the path (or a link to nothing).
    bool isMissing() const { return mMissing; }
    // The reader of the bytes, its format guessed from the file's name
    // first and then from the bytes, as a reader of the file does.
    QImageReader& reader() { return mReader; }

private:
    QByteArray mBytes;
    QBuffer mBuffer;
    QImageReader mReader;
    std::optional<QString> mError;
    bool mMissing = false;
};
