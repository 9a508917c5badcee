#pragma once
// The integer value of a text, as every kvbatch field and attribute reads it:
// leading white space skipped, an optional sign, then the decimal digits up
// to the first other character. No digits reads as 0; a value beyond the
// 32-bit range reads as the nearest limit. "42abc" is 42, "abc" is 0.

#include <QStringView>
#include <cstdint>

int32_t intValue(QStringView text);
