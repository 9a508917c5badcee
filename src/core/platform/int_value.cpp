#include "core/platform/int_value.h"

#include <limits>

int32_t intValue(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate past the 32-bit range in 64 bits, then clamp; stop growing
    // once the value is beyond any limit so long digit runs cannot overflow.
    int64_t value = 0;
    constexpr int64_t beyond = int64_t(std::numeric_limits<int32_t>::max()) + 2;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (value < beyond)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
