/*
 * Checks without state: what they accept depends on the length of the text and, for numbers, on
 * its value too.
 */
#include "editing/option_limits.h"

#include "platform/int_value.h"

#include <QString>

std::optional<int32_t> frameLimitForSuffixStyle(int index)
{
    switch (index) {
    case 0: return 999;
    case 1: return 9999;
    // Lettered frames run from a to y.
    case 2: return 25;
    }
    return std::nullopt;
}

bool prefixAccepted(QStringView text)
{
    return text.size() <= 32;
}

bool frameCountAccepted(QStringView text, int32_t limit)
{
    // With a limit of 25, "025" is refused for its three characters alone.
    return text.size() <= QString::number(limit).size() && intValue(text) <= limit;
}

bool imageSizeAccepted(QStringView text)
{
    return text.size() <= 5 && intValue(text) <= 65535;
}
