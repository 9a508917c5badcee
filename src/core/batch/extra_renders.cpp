/*
 * Keeps the CSV list of frames rendered again. Reading passes over rows that do not parse and
 * gives an empty list when the file cannot be read. Adding reads the list, merges the new renders
 * by file name and rewrites the whole file in one atomic step.
 */
#include "core/batch/extra_renders.h"

#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"
#include "core/batch/manifest_reader.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"
#include "core/platform/regular_file.h"

namespace {

// A list of renders is a few lines a render; this is far past any real one.
constexpr qint64 kListMaxBytes = 64 << 20;

}  // namespace

std::vector<ExtraRender> readExtraRenders(const QString& folder)
{
    std::vector<ExtraRender> renders;
    const RegularFileBytes read = readRegularFile(joinPathComponent(folder, kExtraRendersFileName), kListMaxBytes,
                                                  QStringLiteral("a list of renders"));
    if (read.error)
        return renders;
    const std::vector<QStringList> records = csvRecords(read.bytes);
    // Record 0 is the header row. An empty file has no records, so the loop does not run.
    for (size_t i = 1; i < records.size(); ++i) {
        const QStringList& fields = records[i];
        bool isFrame = false;
        // value(0) gives an empty string for a row without fields, so toInt fails and fields[1] is
        // not touched.
        const int32_t frame = fields.value(0).toInt(&isFrame);
        // Any other name than the batch's own kind would lead out of the folder.
        if (!isFrame || fields.size() < 4 || !isBatchImageName(fields[1]))
            continue;
        renders.push_back(ExtraRender{frame, spreadsheetText(fields[1]), fields[2], spreadsheetText(fields[3])});
    }
    return renders;
}

bool addExtraRenders(const QString& folder, const std::vector<ExtraRender>& renders, QString* error)
{
    std::vector<ExtraRender> list = readExtraRenders(folder);
    for (const ExtraRender& render : renders) {
        // Erase, then append: a render listed before moves to the end, and of two in `renders`
        // with the same file the later one stays.
        std::erase_if(list, [&](const ExtraRender& listed) { return listed.file == render.file; });
        list.push_back(render);
    }
    QByteArray bytes =
        csvRow({QStringLiteral("frame"), QStringLiteral("file"), QStringLiteral("size"), QStringLiteral("log")});
    for (const ExtraRender& render : list)
        bytes += csvRow(
            {QString::number(render.frame), spreadsheetSafe(render.file), render.size, spreadsheetSafe(render.log)});
    return writeFileAtomically(joinPathComponent(folder, kExtraRendersFileName), bytes, error);
}
