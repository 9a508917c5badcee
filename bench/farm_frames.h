#pragma once
// What the farm and local benchmarks share: the batch they render, CPU-heavy
// frames of the ripple filter that demo-render draws one at a time on one
// core, and kvbatch-cli runs of it, timed from process start to exit.

#include "core/batch/batch_setup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// `frames` frames of `size` × `size` pixels, Amplitude drawn at random,
// demo-render as the tool; no output folder.
BatchSetup rippleSetup(int frames, int size);

// kvbatch-cli with `arguments`: its time in milliseconds, or -1 (and the
// end of what it said, on standard error) when it did not exit 0.
qint64 timedCli(const QStringList& arguments);

// One hash over the bytes of every JPG in `folder`, by name.
QByteArray imagesHash(const QString& folder);
