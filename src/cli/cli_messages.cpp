/*
 * Puts messages on standard error in the locale's encoding behind the program's name, flushing
 * each before it returns.
 */
#include "cli/cli_messages.h"

#include <cstdio>

void printMessage(const QString& text)
{
    const QByteArray line = QStringLiteral("kvbatch-cli: %1\n").arg(text).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void printProblem(const Problem& problem)
{
    printMessage(problem.title + u' ' + problem.message);
}
