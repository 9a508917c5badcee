#pragma once
// Reading kvbatch_manifest.csv back: the gallery and the command line learn
// from it which image each frame made and with which values. The reader
// takes any RFC 4180 file (quoted fields, doubled quotes, CRLF or LF line
// ends), so a manifest someone opened and saved in a spreadsheet still reads.

#include "core/problem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct ManifestFrame {
    int32_t frame = 0;  // 0-based, as the batch counted it
    QString image;      // file name in the manifest's folder
    QString runFile;
    QStringList values;  // one per varied column, as the run file held them
    // The has_image column of a run that did not end well; none when the
    // manifest has no such column.
    std::optional<bool> hasImage;
    bool operator==(const ManifestFrame&) const = default;
};

struct Manifest {
    QStringList columns;  // the varied controls, named as in the parameter table
    std::vector<ManifestFrame> frames;
};

struct ReadManifest {
    Manifest manifest;
    std::optional<Problem> error;  // "Error:" and what is wrong, naming the file
};

// The fields of each CSV record of `bytes`, in order. An unterminated quote
// runs to the end of the bytes.
std::vector<QStringList> csvRecords(const QByteArray& bytes);

// A cell as written by spreadsheetSafe, without the apostrophe that kept
// it from being taken for a formula.
QString spreadsheetText(const QString& cell);

// The manifest in `bytes`: the header must begin "frame,image,run_file";
// rows whose frame is not a number, or with fewer fields than the header,
// are refused with the row's line named.
ReadManifest parseManifest(const QByteArray& bytes, const QString& path);
ReadManifest readManifest(const QString& path);

// The bytes of the manifest at `path` into `bytes`, or the alert saying
// why not: only a regular file of a manifest's size is read.
std::optional<Problem> readManifestBytes(const QString& path, QByteArray* bytes);
