#include "core/run/progress_line.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype firstText(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (!text[i].isSpace())
            return i;
    return -1;
}

qsizetype lastTextEnd(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = to; i > from; --i)
        if (!text[i - 1].isSpace())
            return i;
    return -1;
}

} // namespace

std::optional<QString> ProgressLineFinder::update(QStringView log)
{
    if (log.size() <= mScanned)
        return std::nullopt;
    const qsizetype begin = mScanned;
    const qsizetype end = log.size();
    mScanned = end;

    const QStringView added = log.sliced(begin);
    const qsizetype lastReturn = added.lastIndexOf(u'\r');
    if (lastReturn >= 0) {
        if (mReturns < 2) {
            const bool another = lastReturn > 0 && added.first(lastReturn).lastIndexOf(u'\r') >= 0;
            mReturns = std::min(2, mReturns + (another ? 2 : 1));
        }
        const qsizetype after = begin + lastReturn + 1;
        mTextStart = firstText(log, after, end);
        mTextEnd = mTextStart < 0 ? -1 : lastTextEnd(log, mTextStart, end);
    } else {
        const qsizetype addedEnd = lastTextEnd(log, begin, end);
        if (addedEnd >= 0) {
            if (mTextStart < 0)
                mTextStart = firstText(log, begin, end);
            mTextEnd = addedEnd;
        }
    }
    if (mReturns < 2)
        return std::nullopt;
    if (mTextStart < 0)
        return QString();

    qsizetype start = mTextStart;
    if (mTextEnd - start > kMaxProgressLine) {
        start = mTextEnd - kMaxProgressLine;
        if (log[start].isLowSurrogate())
            ++start;
        start = firstText(log, start, mTextEnd);
    }
    return log.sliced(start, mTextEnd - start).toString();
}

std::optional<int> progressPercent(QStringView line)
{
    for (qsizetype sign = line.lastIndexOf(u'%'); sign > 0; sign = line.lastIndexOf(u'%', sign - 1)) {
        qsizetype digits = sign;
        while (digits > 0 && (isAsciiDigit(line[digits - 1]) || line[digits - 1] == u'.'))
            --digits;
        // The integer part is the run of digits before any decimal point.
        qsizetype point = line.indexOf(u'.', digits);
        if (point < 0 || point > sign)
            point = sign;
        const QStringView whole = line.sliced(digits, point - digits);
        if (whole.isEmpty() || whole.size() > 3)
            continue;
        bool ok = false;
        const int value = whole.toInt(&ok);
        if (ok && value <= 100)
            return value;
    }
    return std::nullopt;
}
