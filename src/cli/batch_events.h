#pragma once
// --events json: what happens to a batch, for a script to follow, as one
// JSON object a line on standard output, each flushed as it happens. Every
// object names its kind in "event"; the README lists them and their
// fields. The lines for a person stay on standard error.

#include <QJsonObject>
#include <QString>

// From here on the events are written; until then none is.
void enableEvents();
bool eventsEnabled();

// One event of kind `event` ("batch-started", "progress", "frame-done",
// "chunk-ended", "problem") with `fields`.
void sendEvent(const QString& event, QJsonObject fields);

// How a batch ended, for its batch-ended event.
enum class BatchEnd { Done, Failed, Aborted, LeftRunning, NotStarted };

// The batch's last event, "batch-ended", sent once: a later call sends
// nothing. `fields` says more (images written, the tool's status).
void sendBatchEnded(BatchEnd how, int exitStatus, QJsonObject fields = {});
// Whether batch-ended was sent, so the command's end can send the one a
// batch that never started still gets.
bool batchEndedSent();
