#pragma once
// What went wrong, as the person will read it: the title and message of an
// alert in the window, a line on standard error from the command line.

#include <QString>

struct Problem {
    QString title;
    QString message;
    bool operator==(const Problem&) const = default;
};
