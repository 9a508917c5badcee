/*
 * Writes events as JSON lines to standard output behind a switch that starts off; the closing
 * event goes through the same sender, after a once-only latch.
 */
#include "cli/batch_events.h"

#include <QJsonDocument>
#include <QStringList>

#include <cstdio>

namespace {

bool gEnabled = false;
bool gEnded = false;

}  // namespace

void enableEvents()
{
    gEnabled = true;
}

bool eventsEnabled()
{
    return gEnabled;
}

void sendEvent(const QString& event, QJsonObject fields)
{
    if (!gEnabled)
        return;
    // Replaces an "event" key the caller may have put in `fields`.
    fields.insert(QStringLiteral("event"), event);
    // Compact JSON has no line break in it: a line is an event.
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Piped output is block-buffered, so without this a reader would get events late.
    std::fflush(stdout);
}

void sendBatchEnded(BatchEnd how, int exitStatus, QJsonObject fields)
{
    if (gEnded)
        return;
    // Latched even while events are off, when sendEvent writes nothing.
    gEnded = true;
    // In the order of BatchEnd.
    static const QStringList words = QStringLiteral("done failed aborted left-running not-started").split(u' ');
    // LeftRunning is 3, which picks "left-running".
    fields.insert(QStringLiteral("how"), words[int(how)]);
    fields.insert(QStringLiteral("exitStatus"), exitStatus);
    sendEvent(QStringLiteral("batch-ended"), fields);
}

bool batchEndedSent()
{
    return gEnded;
}
