#pragma once
// The limits the batch option fields keep, key by key.

#include <QStringView>
#include <cstdint>

// Each check bounds length and integer value only; other characters within
// the length pass. The frame count also refuses a minus sign: a batch has at
// least one frame.
bool prefixAccepted(QStringView text);
bool frameCountAccepted(QStringView text, int32_t limit);
bool imageSizeAccepted(QStringView text);
// A seed: empty, or decimal digits up to 4294967295.
bool seedAccepted(QStringView text);
