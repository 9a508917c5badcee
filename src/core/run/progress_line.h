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

// Follows a run log that only grows. Each call looks only at the text added
// since the call before, so following a whole run costs time in proportion to
// its output.
class ProgressLineFinder {
public:
    // The line the progress field is to show now that `log` has grown, or
    // nothing when the field keeps its text (fewer than two carriage returns
    // so far, or nothing added).
    std::optional<QString> update(QStringView log);

private:
    qsizetype mScanned = 0;     // log[0, mScanned) has been looked at
    int mReturns = 0;           // carriage returns seen, counted up to 2
    qsizetype mTextStart = -1;  // first non-space after the last return, or -1
    qsizetype mTextEnd = -1;    // one past the last non-space after it
};

// The percentage a progress line ends with ("Rendering 3 of 10 30%" gives
// 30): the last number from 0 to 100 directly followed by a percent sign, its
// fraction dropped ("37.5%" gives 37). Nothing when there is none.
std::optional<int> progressPercent(QStringView line);
