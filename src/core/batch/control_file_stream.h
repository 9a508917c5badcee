#pragma once
// A control file written out as its tasks come, in the bytes a whole
// document gives: a batch of a hundred thousand frames never holds them
// all in memory. Whole or absent on disk (atomic_file.h).

#include "core/batch/batch_setup.h"
#include "core/platform/atomic_file.h"

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

class ControlFileStream {
public:
    explicit ControlFileStream(const QString& path);

    // Where the next Task goes.
    pugi::xml_node tasks() const { return mTasks; }
    // Called after each Task: now and then the ones so far go out to disk.
    void taskAdded();
    // Whether any Task has been added.
    bool hasTasks() const { return mTaskCount > 0; }
    // The global settings of `setup` after the tasks, and the file in
    // place; otherwise `error` says why not.
    bool finish(const BatchSetup& setup, QString* error);

private:
    void writeOut();

    AtomicFileStream mFile;
    pugi::xml_document mDocument;
    pugi::xml_node mTasks;
    QByteArray mBytes;
    int mPending = 0;
    int mTaskCount = 0;
};
