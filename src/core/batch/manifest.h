#pragma once
// kvbatch_manifest.csv: which values made which image. One header row, then
// one row per frame, as RFC 4180 writes CSV (CRLF line ends, fields quoted
// only where they need it).

#include "core/filter/control_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

inline const QString kManifestFileName = QStringLiteral("kvbatch_manifest.csv");

// One CSV record: the fields quoted where they hold a comma, a quote, CR or
// LF (quotes doubled), joined by commas, ended by CRLF.
QByteArray csvRow(const QStringList& fields);

// "frame", "image", "run_file", then per active record its CONTROL_NAME,
// or its CONTROL_ID when it has none. The names come from the filter file:
// one that a spreadsheet would run as a formula (starting with = + - @ tab
// or CR) is written with a leading apostrophe.
QByteArray manifestHeader(const std::vector<ControlRecord>& records);

// One frame: its 0-based index, its image and run file names, and the texts
// its run file holds from each active record.
QByteArray manifestRow(int32_t frameIndex, const QString& image, const QString& runFile,
                       const QStringList& texts);
