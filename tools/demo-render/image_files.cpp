/*
 * Turns a QImage into the bytes of a complete uncompressed TIFF or TGA file, built in memory and
 * returned to the caller. Both writers first convert the image to a fixed pixel format, then
 * append header and rows through helpers that write numbers low byte first. The TIFF writer works
 * out its offsets beforehand, so the parts have to be appended in just the order those offsets
 * assume.
 */
#include "image_files.h"

#include <cstdint>

namespace {

// Shifting makes the result independent of the host's byte order: 0x1234 becomes 0x34, 0x12.
void put16(QByteArray& bytes, uint16_t value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
}

void put32(QByteArray& bytes, uint32_t value)
{
    put16(bytes, uint16_t(value & 0xffff));
    put16(bytes, uint16_t(value >> 16));
}

enum TiffType : uint16_t { Short = 3, Long = 4, Rational = 5 };

// Appends one directory entry of 12 bytes. Data longer than four bytes does not fit in it, so
// value is then the file offset of the data.
void tiffEntry(QByteArray& bytes, uint16_t tag, TiffType type, uint32_t count, uint32_t value)
{
    put16(bytes, tag);
    put16(bytes, type);
    put32(bytes, count);
    if (type == Short && count == 1) {
        // A single SHORT sits left-justified in the four value bytes.
        put16(bytes, uint16_t(value));
        put16(bytes, 0);
    } else {
        put32(bytes, value);
    }
}

}  // namespace

QByteArray tiffBytes(const QImage& image, bool alpha)
{
    // Both formats hold their bytes in the order red, green, blue on any host, and RGBA8888 keeps
    // alpha unmultiplied, as the ExtraSamples entry declares.
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const uint32_t width = uint32_t(pixels.width()), height = uint32_t(pixels.height());
    const uint16_t samples = alpha ? 4 : 3;
    const uint32_t rowBytes = width * samples;

    // Must match the number of tiffEntry() calls below, since the offsets after the directory are
    // derived from it.
    const uint16_t entries = alpha ? 14 : 13;
    const uint32_t ifdOffset = 8;
    // Without alpha this is 8 + 2 + 13 * 12 + 4 = 170. The three sample sizes take 6 bytes and the
    // two resolutions 8 each, so the pixels start at 192.
    const uint32_t bitsOffset = ifdOffset + 2 + entries * 12u + 4;
    const uint32_t xResolutionOffset = bitsOffset + samples * 2u;
    const uint32_t yResolutionOffset = xResolutionOffset + 8;
    const uint32_t dataOffset = yResolutionOffset + 8;

    QByteArray bytes;
    bytes.reserve(qsizetype(dataOffset + rowBytes * height));
    bytes.append("II", 2);
    put16(bytes, 42);
    put32(bytes, ifdOffset);

    // TIFF requires the entries in ascending order of their tags.
    put16(bytes, entries);
    tiffEntry(bytes, 256, Long, 1, width);              // ImageWidth
    tiffEntry(bytes, 257, Long, 1, height);             // ImageLength
    tiffEntry(bytes, 258, Short, samples, bitsOffset);  // BitsPerSample
    tiffEntry(bytes, 259, Short, 1, 1);                 // Compression: none
    tiffEntry(bytes, 262, Short, 1, 2);                 // PhotometricInterpretation: RGB
    // All rows form a single strip, hence one offset, one byte count and RowsPerStrip equal to the
    // height.
    tiffEntry(bytes, 273, Long, 1, dataOffset);         // StripOffsets
    tiffEntry(bytes, 277, Short, 1, samples);           // SamplesPerPixel
    tiffEntry(bytes, 278, Long, 1, height);             // RowsPerStrip
    tiffEntry(bytes, 279, Long, 1, rowBytes * height);  // StripByteCounts
    tiffEntry(bytes, 282, Rational, 1, xResolutionOffset);
    tiffEntry(bytes, 283, Rational, 1, yResolutionOffset);
    tiffEntry(bytes, 284, Short, 1, 1);  // PlanarConfiguration: chunky
    tiffEntry(bytes, 296, Short, 1, 2);  // ResolutionUnit: inch
    if (alpha)
        tiffEntry(bytes, 338, Short, 1, 2);  // ExtraSamples: unassociated alpha
    put32(bytes, 0);                         // no further image

    for (uint16_t i = 0; i < samples; ++i)
        put16(bytes, 8);
    // Two fractions of 72 / 1, first the horizontal and then the vertical resolution.
    for (int i = 0; i < 2; ++i) {
        put32(bytes, 72);
        put32(bytes, 1);
    }
    // QImage pads its rows to multiples of four bytes, so they are copied one by one without the
    // padding: five RGB pixels use 15 of 16 bytes.
    for (uint32_t y = 0; y < height; ++y)
        bytes.append(reinterpret_cast<const char*>(pixels.constScanLine(int(y))), qsizetype(rowBytes));
    return bytes;
}

QByteArray tgaBytes(const QImage& image, bool alpha, bool topFirst)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const int width = pixels.width(), height = pixels.height();

    QByteArray bytes;
    // 18 bytes of header and 26 of footer; four bytes per pixel is the upper bound, as rows
    // without alpha take three.
    bytes.reserve(18 + qsizetype(width) * height * 4 + 26);
    bytes.append(char(0));     // no image id
    bytes.append(char(0));     // no colour map
    bytes.append(char(2));     // uncompressed true colour
    bytes.append(5, char(0));  // colour map fields, unused
    put16(bytes, 0);           // x origin
    put16(bytes, 0);           // y origin
    put16(bytes, uint16_t(width));
    put16(bytes, uint16_t(height));
    bytes.append(char(alpha ? 32 : 24));
    // The low bits give the number of alpha bits, and 0x20 marks the top row as first, so it must
    // agree with the row order below.
    bytes.append(char((alpha ? 8 : 0) | (topFirst ? 0x20 : 0)));

    for (int i = 0; i < height; ++i) {
        // With three rows and topFirst off, the order is 2, 1, 0.
        const int y = topFirst ? i : height - 1 - i;
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // TGA stores blue first.
            bytes.append(char(qBlue(row[x])));
            bytes.append(char(qGreen(row[x])));
            bytes.append(char(qRed(row[x])));
            if (alpha)
                bytes.append(char(qAlpha(row[x])));
        }
    }
    put32(bytes, 0);  // no extension area
    put32(bytes, 0);  // no developer directory
    bytes.append("TRUEVISION-XFILE.", 17);
    bytes.append(char(0));
    return bytes;
}
