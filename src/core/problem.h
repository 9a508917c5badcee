#pragma once
// What went wrong, as the person will read it: the title and message of an
// alert in the window, a line on standard error from the command line.

#include <QString>

struct Problem {
    QString title;
    QString message;
    // What the system said, with the path it said it of: an alert's detail
    // text, a line of its own on standard error. Empty for none.
    QString detail = QString();
    bool operator==(const Problem&) const = default;
};

// The alert of most failures: "Error:" and what went wrong.
inline Problem errorAlert(const QString& message)
{
    return Problem{QStringLiteral("Error:"), message};
}
