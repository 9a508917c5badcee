#pragma once
// The limits of the batch options, as the window's fields keep them key by
// key and as a setup file must keep them too.

#include <QStringView>
#include <cstdint>
#include <optional>

inline constexpr qsizetype kMaxPrefixLength = 32;
inline constexpr qsizetype kMaxImageSizeLength = 5;
inline constexpr int32_t kMaxImageSize = 65535;

// At most kMaxPrefixLength characters, no "/" and no control character:
// the prefix starts a file name in the output folder, a slash would put the
// images elsewhere, and a line break or a NUL would cut or split their
// names where the control file, the manifest and the log carry them.
bool prefixAccepted(QStringView text);
// The first character below U+0020, or U+007F, in `text`; none when it has none.
std::optional<QChar> controlCharacterIn(QStringView text);
// Decimal digits only, no longer than `limit` has digits, and at most
// `limit`. Empty and 0 pass here, while the user types; Start refuses a
// batch without frames.
bool frameCountAccepted(QStringView text, int32_t limit);
// The image size bounds length and integer value; other characters within
// the length pass. A size that has digits is at least 1: a width of 0
// renders images one pixel wide.
bool imageSizeAccepted(QStringView text);
// A seed: empty, or decimal digits up to 4294967295.
bool seedAccepted(QStringView text);
