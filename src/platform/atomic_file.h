#pragma once
// Whole-or-absent file writes: the bytes go to a temporary file in the same
// folder, which is renamed over the final name only once it is complete. A
// failure at any point leaves the final name as it was.

#include <QByteArray>
#include <QString>

// Returns true when the file was written; otherwise `error` (when given) says
// why, in words a user can read. `durable` also flushes the file to disk
// before the rename, for a file that must outlive a crash.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         bool durable = false);
