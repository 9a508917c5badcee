#include "core/batch/option_limits.h"

#include "core/platform/int_value.h"

#include <QString>

bool prefixAccepted(QStringView text)
{
    return text.size() <= kMaxPrefixLength && !text.contains(u'/');
}

bool frameCountAccepted(QStringView text, int32_t limit)
{
    return text.size() <= QString::number(limit).size() && !text.contains(u'-') && intValue(text) <= limit;
}

bool imageSizeAccepted(QStringView text)
{
    return text.size() <= kMaxImageSizeLength && intValue(text) <= kMaxImageSize;
}

bool seedAccepted(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return text.size() <= 10 && text.toULongLong() <= 4294967295ULL;
}
