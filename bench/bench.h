#pragma once
// kvbatch-bench: one command per figure. Each prints one line.

#include <QStringList>

int benchLoad(const QStringList& args);
int benchBatch(const QStringList& args);
int benchFollow(const QStringList& args);
