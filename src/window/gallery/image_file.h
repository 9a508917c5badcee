#pragma once
// A batch's image opened for a decode, as a regular file only and within a
// bound: the image may be a pipe or a device in a folder someone else
// filled, and a decode from it would hold its thread, and with it
// kvbatch's quitting, for ever. A small file is read whole and decoded from
// memory; a big one the decoder reads a part at a time: a copy of a big
// image's bytes, on each thread that decodes one, would add up to more than
// the thumbnails.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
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
    // The reader of the file, its format guessed from the file's name
    // first and then from the bytes, as a reader of the file does.
    QImageReader& reader() { return mReader; }

private:
    QFile mFile;
    QByteArray mBytes;
    QBuffer mBuffer;
    QImageReader mReader;
    std::optional<QString> mError;
    bool mMissing = false;
};
