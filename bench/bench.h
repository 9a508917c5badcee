#pragma once
// kvbatch-bench: one command per figure. Each prints one line.

#include <QStringList>

int benchLoad(const QStringList& args);
int benchBatch(const QStringList& args);
int benchBatchCore(const QStringList& args);
int benchCli(const QStringList& args);
int benchFollow(const QStringList& args);
int benchGallery(const QStringList& args);
// One open of the gallery benchmark's batch, which benchGallery runs as a
// process of its own: FOLDER CACHE FRAMES.
int benchGalleryOpen(const QStringList& args);
int benchLocal(const QStringList& args);
int benchFarm(const QStringList& args);
int benchFarmSubmit(const QStringList& args);
int benchExplore(const QStringList& args);
int benchPlotModel(const QStringList& args);
int benchPlotMark(const QStringList& args);

// The number given after `name` ("--frames 50"), or `fallback` when the
// option is not there; 0 when what follows it is not a number.
double benchOption(const QStringList& args, const char* name, double fallback);
