/*
 * Walks the line once, gathering characters in one pending word that unquoted white space or the
 * line's end completes. Quoted and escaped pieces append to that same word, so a'b c'd gives the
 * single word "ab cd". On an error the words found so far stay in the result, so check the error
 * first. shellQuoted goes the other way.
 */
#include "cluster/shell_words.h"

SplitWords splitShellWords(const QString& line)
{
    SplitWords split;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0) {
                split.error = QStringLiteral("a single quote is not closed");
                return split;
            }
            word += line.mid(i + 1, end - i - 1);
            // Set even when nothing was between the quotes, so '' yields an empty word instead of
            // vanishing.
            inWord = true;
            i = end;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < line.size() && line[j] != u'"'; ++j) {
                // Inside double quotes a backslash escapes only these.
                if (line[j] == u'\\' && j + 1 < line.size() && QStringLiteral("\"\\$`").contains(line[j + 1]))
                    ++j;
                word += line[j];
            }
            if (j >= line.size()) {
                split.error = QStringLiteral("a double quote is not closed");
                return split;
            }
            inWord = true;
            i = j;
        } else if (c == u'\\') {
            if (i + 1 >= line.size()) {
                split.error = QStringLiteral("it ends in a backslash");
                return split;
            }
            word += line[++i];
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                split.words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        split.words << word;
    return split;
}

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each one closes the quoting, adds an escaped
    // quote and reopens: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}
