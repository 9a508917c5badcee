#pragma once
// Whole-or-absent file writes: the bytes go to a temporary file in the same
// folder, which is renamed over the final name only once it is complete. A
// failure at any point leaves the final name as it was.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <span>

// Returns true when the file was written; otherwise `error` (when given) says
// why, in words a user can read. `durable` also flushes the file to disk
// before the rename, for a file that must outlive a crash.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr, bool durable = false);
// The same for a file made of pieces, written in their order. A run file
// goes out this way from the stretches it is made of, without first being
// put together in memory.
bool writeFileAtomically(const QString& path, std::span<const QByteArrayView> pieces, QString* error = nullptr,
                         bool durable = false);
