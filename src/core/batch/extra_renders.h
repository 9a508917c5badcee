#pragma once
// kvbatch_renders.csv, beside the manifest: frames rendered again at another
// size than their batch's. Each is written beside the frame's own image
// ("img-3@1024x1024.jpg"), which its manifest row keeps; this list is how
// Replace, the cleanup and the gallery know them. One header row
// "frame,file,size,log", then one row per render, as the manifest writes
// CSV.

#include <QString>
#include <cstdint>
#include <vector>

inline const QString kExtraRendersFileName = QStringLiteral("kvbatch_renders.csv");

struct ExtraRender {
    int32_t frame = 0;  // 0-based, as the manifest counts
    QString file;       // in the batch's folder
    QString size;       // "1024x1024"
    QString log;        // the log of the run that made it
    bool operator==(const ExtraRender&) const = default;
};

// The renders listed in `folder`; none when there is no list or it cannot
// be read.
std::vector<ExtraRender> readExtraRenders(const QString& folder);

// Adds `renders` to the list in `folder`; a render of a file listed already
// takes its row. False, with `error`, when the list could not be written.
bool addExtraRenders(const QString& folder, const std::vector<ExtraRender>& renders, QString* error = nullptr);
