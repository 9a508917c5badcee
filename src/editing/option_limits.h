#pragma once
// The limits the batch option fields keep, key by key.

#include <QStringView>
#include <cstdint>
#include <optional>

// The highest frame count a suffix style can number: "-1" up to 999,
// "-0001" up to 9999, "-a" up to 25. None for any other entry.
std::optional<int32_t> frameLimitForSuffixStyle(int index);

// Each check bounds length and integer value only; a sign or other
// characters within the length pass.
bool prefixAccepted(QStringView text);
bool frameCountAccepted(QStringView text, int32_t limit);
bool imageSizeAccepted(QStringView text);
