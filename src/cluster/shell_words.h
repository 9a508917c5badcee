#pragma once
// The shell's word rules, for the extra scheduler arguments a user types
// and for the job script kvbatch writes: split a line into words the way sh
// would (quotes and backslashes, no expansion), and quote a text so sh reads
// it back as exactly that one word.

#include <QString>
#include <QStringList>
#include <optional>

struct SplitWords {
    QStringList words;
    std::optional<QString> error;  // an unterminated quote or a trailing backslash
};
SplitWords splitShellWords(const QString& line);

// 'text' with every ' as '\''.
QString shellQuoted(const QString& text);
