#pragma once
// The two output formats QImage cannot write without plugins we do not ship,
// written by hand in their plainest form: 8 bits per channel, uncompressed,
// with or without an alpha channel. Any common viewer reads both.

#include <QByteArray>
#include <QImage>

// Baseline TIFF, little-endian, RGB or RGBA (unassociated alpha), one strip.
QByteArray tiffBytes(const QImage& image, bool alpha);

// Truevision TGA, type 2 (uncompressed true colour), 24 or 32 bits, with the
// version 2 footer. TGA stores rows bottom first by default; `topFirst`
// stores them top first and says so in the header.
QByteArray tgaBytes(const QImage& image, bool alpha, bool topFirst);
