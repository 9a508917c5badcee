/*
 * Each check passes or refuses a whole option text and keeps no state, pairing a bound on length
 * with one on value where the text is a number.
 */
#include "core/batch/option_limits.h"

#include "core/platform/int_value.h"

#include <QString>

namespace {

bool digitsOnly(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool hasDigit(QStringView text)
{
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            return true;
    }
    return false;
}

}  // namespace

bool prefixAccepted(QStringView text)
{
    return text.size() <= kMaxPrefixLength && !text.contains(u'/') && !controlCharacterIn(text);
}

std::optional<QChar> controlCharacterIn(QStringView text)
{
    for (QChar c : text) {
        if (c < u'\x20' || c == u'\x7f')
            return c;
    }
    return std::nullopt;
}

bool frameCountAccepted(QStringView text, int32_t limit)
{
    // The length bound also refuses leading zeros that go past it: with a limit of 5000, "5000"
    // passes and "05000" does not.
    return text.size() <= QString::number(limit).size() && digitsOnly(text) && intValue(text) <= limit;
}

bool imageSizeAccepted(QStringView text)
{
    const int32_t value = intValue(text);
    return text.size() <= kMaxImageSizeLength && value <= kMaxImageSize && (value >= 1 || !hasDigit(text));
}

bool seedAccepted(QStringView text)
{
    // Ten digits are at most 9999999999, which fits 64 bits, so the comparison sees the true
    // number.
    return digitsOnly(text) && text.size() <= 10 && text.toULongLong() <= 4294967295ULL;
}
