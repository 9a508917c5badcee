/*
 * Checks a field's whole text after each change, so half-typed input has to pass too: an empty
 * seed is accepted.
 */
#include "window/editing/option_limits.h"

#include "core/platform/int_value.h"

#include <QString>

bool prefixAccepted(QStringView text)
{
    return text.size() <= 32;
}

bool frameCountAccepted(QStringView text, int32_t limit)
{
    return text.size() <= QString::number(limit).size() && !text.contains(u'-') && intValue(text) <= limit;
}

bool imageSizeAccepted(QStringView text)
{
    return text.size() <= 5 && intValue(text) <= 65535;
}

bool seedAccepted(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // Ten digits fit in 64 bits, so 4294967296 is read in full and refused.
    return text.size() <= 10 && text.toULongLong() <= 4294967295ULL;
}
