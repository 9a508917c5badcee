#pragma once
// The progress line of a render run. A render tool rewrites its current line
// by starting each new one with a carriage return, so the line to show is the
// text after the last carriage return of everything it has printed, trimmed,
// once that output holds at least two carriage returns.

#include <QString>
#include <QStringView>
#include <optional>

// A progress line longer than this shows only its end: the field is one line
// high, and a tool that prints megabytes without a carriage return must not
// cost a copy of all of it per chunk.
inline constexpr qsizetype kMaxProgressLine = 512;

// Follows the output piece by piece, as it arrives. Only the text since the
// last carriage return is kept, and of that only what the field can show, so
// a run of any length costs time in proportion to its output and memory in
// proportion to kMaxProgressLine.
class ProgressLineFinder {
public:
    // The line the progress field is to show now that `added` has arrived
    // after everything before it, or nothing when the field keeps its text
    // (fewer than two carriage returns so far, or nothing added).
    std::optional<QString> update(QStringView added);

private:
    void takeText(QStringView text);

    int mReturns = 0;  // carriage returns seen, counted up to 2
    // The text after the last carriage return from its first non-space on:
    // empty while there is none. Of a long line only the end is kept, enough
    // to show its last kMaxProgressLine characters up to mTextEnd.
    QString mText;
    qsizetype mTextEnd = 0;  // one past the last non-space in mText
    // Part of a line longer than kMaxProgressLine has been dropped.
    bool mCut = false;
};

// The percentage a progress line ends with ("Rendering 3 of 10 30%" gives
// 30): the last number from 0 to 100 directly followed by a percent sign, its
// fraction dropped ("37.5%" gives 37). Nothing when there is none.
std::optional<int> progressPercent(QStringView line);

// The last line of `output` that holds more than white space, trimmed:
// after a failure, usually what the tool said about it.
QString lastOutputLine(const QString& output);
