#pragma once
// kvbatch_manifest.csv: which values made which image. One header row, then
// one row per frame, as RFC 4180 writes CSV (CRLF line ends, fields quoted
// only where they need it).

#include "core/filter/control_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

inline const QString kManifestFileName = QStringLiteral("kvbatch_manifest.csv");

// One CSV record: the fields quoted where they hold a comma, a quote, CR or
// LF (quotes doubled), joined by commas, ended by CRLF.
QByteArray csvRow(const QStringList& fields);

struct BatchSetup;

// The manifest's last column after a run that did not end well.
inline const QByteArray kImageColumn = QByteArrayLiteral("has_image");

// `field` as a spreadsheet shows it: a text it would run as a formula
// (starting with = + - @ tab or CR, and not a plain number such as "-0.250")
// gets a leading apostrophe.
QString spreadsheetSafe(const QString& field);

// "frame", "image", "run_file", then per active record its CONTROL_NAME,
// or its CONTROL_ID when it has none. Every cell here and in the rows is
// spreadsheetSafe: the names come from the filter file, the image name from
// the prefix the user typed.
QByteArray manifestHeader(const std::vector<ControlRecord>& records);

// One frame: its 0-based index, its image and run file names, and the texts
// its run file holds from each active record.
QByteArray manifestRow(int32_t frameIndex, const QString& image, const QString& runFile, const QStringList& texts);

// After a failed or aborted run: the manifest `batch` wrote at
// `manifestPath` gets a last column, kImageColumn, saying "yes" for each
// frame whose image is in the batch's folder and "no" for the others, so
// it no longer describes frames that were never rendered as if they were.
// A manifest marked already is marked anew: frames made again since may
// have their images now. False, with `error`, when it could not be read or
// written.
// With `onlyWhenMarked`, a manifest without the column (a batch that
// succeeded) is left as it is: after a run that succeeded only an earlier
// mark can be out of date.
bool markFramesWithImages(const QString& manifestPath, const BatchSetup& batch, QString* error = nullptr,
                          bool onlyWhenMarked = false);

// Frames of the batch made again: each of `rows` (a manifestRow, by frame)
// takes the place of its frame's row, every other row stays as it is, and a
// frame the manifest did not list yet is added after them. In a marked
// manifest the new rows say "no" until the run's end marks them.
bool mergeManifestRows(const QString& manifestPath, const std::map<int32_t, QByteArray>& rows,
                       QString* error = nullptr);
