/*
 * Gathers Task elements in an in-memory document and moves them as text to the output file 512 at
 * a time. The caller appends under tasks(), then calls taskAdded(), which counts. finish() comes
 * last: it adds the global settings, flushes what is pending, closes the root element and commits.
 */
#include "core/batch/control_file_stream.h"

#include "core/batch/control_file.h"
#include "core/platform/xml_document.h"

namespace {

// Tasks held before they go out: a few hundred kilobytes.
constexpr int kTasksPerWrite = 512;

}  // namespace

ControlFileStream::ControlFileStream(const QString& path)
    : mFile(path)
{
    pugi::xml_node declaration = mDocument.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    mTasks = mDocument.append_child("Tasks");
    appendNodeBytes(mBytes, declaration, 0);
    mBytes += "<Tasks>\n";
}

void ControlFileStream::taskAdded()
{
    ++mTaskCount;
    if (++mPending >= kTasksPerWrite)
        writeOut();
}

void ControlFileStream::writeOut()
{
    // Removing a child once it is serialized frees it and ends the loop; mTasks stays, so tasks()
    // remains a valid parent.
    while (pugi::xml_node child = mTasks.first_child()) {
        appendNodeBytes(mBytes, child, 1);
        mTasks.remove_child(child);
    }
    mFile.write(mBytes);
    mBytes.resize(0);
    mPending = 0;
}

bool ControlFileStream::finish(const BatchSetup& setup, QString* error)
{
    createGlobalSettings(mTasks, setup);
    writeOut();
    mFile.write(QByteArrayView("</Tasks>\n"));
    return mFile.commit(error);
}
