/*
 * Picks the text to show out of a tool's raw output. ProgressLineFinder::update() drops the held
 * text at a carriage return, hands what follows to takeText(), which stores it within bounds, and
 * then cuts the visible end out of it. Held text and return count carry over between calls, so
 * pieces must arrive in order. The percentage and last-line functions keep no state.
 */
#include "core/run/progress_line.h"

#include <QRegularExpression>
#include <QStringList>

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

}  // namespace

std::optional<QString> ProgressLineFinder::update(QStringView added)
{
    if (added.isEmpty())
        return std::nullopt;
    const qsizetype lastReturn = added.lastIndexOf(u'\r');
    if (lastReturn >= 0) {
        if (mReturns < 2) {
            // Two returns in one piece count at once: "a\rb\rc" takes the count from 0 to 2.
            const bool another = lastReturn > 0 && added.first(lastReturn).contains(u'\r');
            mReturns = std::min(2, mReturns + (another ? 2 : 1));
        }
        mText.clear();
        mTextEnd = 0;
        mCut = false;
        takeText(added.sliced(lastReturn + 1));
    } else {
        takeText(added);
    }
    if (mReturns < 2)
        return std::nullopt;
    // An empty string, unlike nullopt, tells the caller to clear the field.
    if (mText.isEmpty())
        return QString();

    // With mTextEnd at 600, showing starts at 88, then moves past half a surrogate pair and any
    // white space there. After a cut mTextEnd is at least kMaxProgressLine, so start cannot go
    // negative.
    qsizetype start = 0;
    if (mCut || mTextEnd > kMaxProgressLine) {
        start = mTextEnd - kMaxProgressLine;
        if (mText[start].isLowSurrogate())
            ++start;
        start = firstText(mText, start, mTextEnd);
    }
    return QStringView(mText).sliced(start, mTextEnd - start).toString();
}

void ProgressLineFinder::takeText(QStringView text)
{
    if (mText.isEmpty()) {
        const qsizetype first = firstText(text, 0, text.size());
        if (first < 0)
            return;
        text = text.sliced(first);
    }
    const qsizetype end = lastTextEnd(text, 0, text.size());
    if (end > kMaxProgressLine) {
        // What is shown ends in this text and starts within it.
        mText = text.sliced(end - kMaxProgressLine, kMaxProgressLine).toString();
        mTextEnd = mText.size();
        mCut = true;
    } else if (end > 0) {
        // White space held after the earlier text now lies inside the line.
        mText.append(text.first(end));
        mTextEnd = mText.size();
    }
    // Trailing white space shows only once text follows it, and then at most
    // the last kMaxProgressLine characters before that text's end can count:
    // more of it than that would only be skipped.
    const QStringView space = text.sliced(std::max<qsizetype>(end, 0));
    const qsizetype room = mTextEnd + kMaxProgressLine - mText.size();
    if (room > 0)
        mText.append(space.first(std::min(room, space.size())));
    // Cutting only past three times the limit spares moving the text on every call.
    if (mTextEnd > 3 * kMaxProgressLine) {
        mText.remove(0, mTextEnd - kMaxProgressLine);
        mTextEnd = kMaxProgressLine;
        mCut = true;
    }
}

std::optional<int> progressPercent(QStringView line)
{
    // Stopping at sign 0 matters: the next search would start from -1, which means the end of the
    // line, and never finish.
    for (qsizetype sign = line.lastIndexOf(u'%'); sign > 0; sign = line.lastIndexOf(u'%', sign - 1)) {
        qsizetype digits = sign;
        while (digits > 0 && (isAsciiDigit(line[digits - 1]) || line[digits - 1] == u'.'))
            --digits;
        // The integer part is the run of digits before any decimal point.
        qsizetype point = line.indexOf(u'.', digits);
        // A point after the sign, as in "30% 1.5", belongs to another number.
        if (point < 0 || point > sign)
            point = sign;
        const QStringView whole = line.sliced(digits, point - digits);
        // ".5%" and "1000%" are passed over for an earlier percent sign.
        if (whole.isEmpty() || whole.size() > 3)
            continue;
        bool ok = false;
        const int value = whole.toInt(&ok);
        if (ok && value <= 100)
            return value;
    }
    return std::nullopt;
}

QString lastOutputLine(const QString& output)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    const QStringList lines = output.split(lineEnds, Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    }
    return QString();
}
