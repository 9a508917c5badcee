#pragma once
// The limits of the batch options, as the window's fields keep them key by
// key and as a setup file must keep them too.

#include <QStringView>
#include <cstdint>

inline constexpr qsizetype kMaxPrefixLength = 32;
inline constexpr qsizetype kMaxImageSizeLength = 5;
inline constexpr int32_t kMaxImageSize = 65535;

// At most kMaxPrefixLength characters and no "/": the prefix starts a file
// name in the output folder, and a slash would put the images elsewhere.
bool prefixAccepted(QStringView text);
// The frame count and the image size bound length and integer value; other
// characters within the length pass. The frame count also refuses a minus
// sign: a batch has at least one frame.
bool frameCountAccepted(QStringView text, int32_t limit);
bool imageSizeAccepted(QStringView text);
// A seed: empty, or decimal digits up to 4294967295.
bool seedAccepted(QStringView text);
