/*
 * Writes text in the local 8-bit encoding, messages to standard error and output to standard
 * output, and reports a problem a second time as an event for scripts.
 */
#include "cli/cli_messages.h"

#include "cli/batch_events.h"

#include <QJsonObject>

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
    QJsonObject fields{{QStringLiteral("title"), problem.title}, {QStringLiteral("message"), problem.message}};
    if (!problem.detail.isEmpty())
        fields.insert(QStringLiteral("detail"), problem.detail);
    sendEvent(QStringLiteral("problem"), fields);
}

void printAborted()
{
    printMessage(QStringLiteral("aborted"));
}

bool printOutput(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    // The flush is checked too: fwrite may only fill the buffer, so a full disk can first show
    // there.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
           && std::fflush(stdout) == 0;
}
