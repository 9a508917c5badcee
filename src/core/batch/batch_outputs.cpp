#include "core/batch/batch_outputs.h"

#include "core/batch/batch_writer.h"
#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"
#include "core/platform/path_join.h"
#include "core/run/render_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts folders too, unlike holdsFile, because any entry of that name would make mkdir fail.
// lstat does not follow links, so a dangling link is also seen.
bool taken(const QString& path)
{
    struct stat status;
    return lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The reason comes from errno, so it describes the last system call that set it.
QString systemReason(const QString& path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

// The frames `options` writes of `setup`'s batch.
std::vector<int32_t> writtenFrames(const BatchSetup& setup, const WriteOptions& options)
{
    // A frame selection is used as it stands, in its own order; an empty one means all frames from
    // 0 to frameCount - 1.
    if (!options.onlyFrames.empty())
        return options.onlyFrames;
    std::vector<int32_t> frames;
    for (int32_t k = 0; k < setup.frameCount; ++k)
        frames.push_back(k);
    return frames;
}

QStringList batchImageNames(const BatchSetup& setup, const WriteOptions& options)
{
    QStringList names;
    QSet<QString> seen;
    // Without a suffix every frame names the same image; with one, each its own.
    const bool unique = frameLimitForSuffixStyle(setup.suffixStyle).has_value();
    for (const int32_t k : writtenFrames(setup, options)) {
        const QString image = taggedImageName(imageNameForIndex(setup, k), options.imageTag);
        if (unique) {
            names << image;
        } else if (!seen.contains(image)) {
            seen.insert(image);
            names << image;
        }
    }
    return names;
}

QStringList batchResultNames(const BatchSetup& setup, const WriteOptions& options)
{
    QStringList names = batchImageNames(setup, options);
    if (setup.manifest && options.manifest)
        names << kManifestFileName << kManifestSetupFileName;
    if (setup.logFile)
        names << kLogFileName;
    // Whatever the options, a run that fails keeps its log.
    names << kFailedLogFileName;
    return names;
}

ImagesWritten imagesWritten(const BatchSetup& setup, const WriteOptions& options)
{
    const QString folder = setup.outputFolder.value_or(QString());
    const QStringList names = batchImageNames(setup, options);
    ImagesWritten images;
    images.total = int(names.size());
    for (const QString& name : names) {
        // Follows links, unlike takenNames: a dangling link is no finished image.
        if (QFileInfo(joinPathComponent(folder, name)).isFile())
            ++images.written;
    }
    return images;
}

QString abortedLine(const ImagesWritten& images)
{
    return QStringLiteral("Aborted: %1 of %2 images written").arg(images.written).arg(images.total);
}

// A file or a link there, which a batch would write over; a folder of that
// name is no earlier batch's result, and makes that write fail instead.
bool holdsFile(const QString& path)
{
    struct stat status;
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

namespace {

// The names of the entries of `folder`, whatever their kind; none when it
// cannot be read.
QSet<QString> entryNames(const QString& folder)
{
    QSet<QString> names;
    DIR* dir = opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir))
        names.insert(QFile::decodeName(entry->d_name));
    closedir(dir);
    return names;
}

}  // namespace

QStringList takenNames(const QString& folder, const QStringList& names)
{
    // Each folder is read once, and only the names it holds are looked at:
    // a batch of a hundred thousand frames asks about as many names, mostly
    // of files that are not there, in a folder that may hold as many.
    QHash<QString, QSet<QString>> listed;
    QStringList found;
    for (const QString& name : names) {
        const qsizetype slash = name.lastIndexOf(u'/');
        const QString inside = slash < 0 ? QString() : name.left(slash);
        auto entries = listed.find(inside);
        if (entries == listed.end())
            entries = listed.insert(inside, entryNames(inside.isEmpty() ? folder : joinPathComponent(folder, inside)));
        if (entries->contains(name.mid(slash + 1)) && holdsFile(joinPathComponent(folder, name)))
            found << name;
    }
    return found;
}

std::optional<Problem> removeEarlierResults(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = joinPathComponent(folder, name);
        // A name that is already absent counts as removed. unlink takes away a link itself, not
        // the file it leads to. On a failure the names before this one are already gone.
        if (unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return Problem{QStringLiteral("Error:"),
                           QStringLiteral("Could not remove %1 of the earlier batch.").arg(name), systemReason(path)};
    }
    return std::nullopt;
}

QString nextBatchFolderName(const QString& folder)
{
    for (int number = 2;; ++number) {
        // Padded to at least three digits: 2 gives batch-002, and 1000 gives batch-1000.
        const QString name = QStringLiteral("batch-%1").arg(number, 3, 10, QLatin1Char('0'));
        if (!taken(joinPathComponent(folder, name)))
            return name;
    }
}

NewBatchFolder makeNextBatchFolder(const QString& folder)
{
    NewBatchFolder made;
    for (;;) {
        const QString path = joinPathComponent(folder, nextBatchFolderName(folder));
        // mkdir is what claims the name, since it fails if the entry exists. Two batches starting
        // together may both find batch-002 free, but only one creates it; the other looks again
        // and gets batch-003.
        if (mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
            made.path = path;
            return made;
        }
        // Taken between the look and the mkdir: the next number.
        if (errno != EEXIST) {
            made.error = Problem{QStringLiteral("Error:"), QStringLiteral("Could not create the folder %1.").arg(path),
                                 systemReason(path)};
            return made;
        }
    }
}

std::optional<Problem> batchReadsItsOwnFile(const BatchSetup& setup, const WriteOptions& options)
{
    const QString folder = QFileInfo(setup.outputFolder.value_or(QString())).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    QSet<QString> names;
    for (const QString& name : batchResultNames(setup, options))
        names.insert(name);
    for (const int32_t k : writtenFrames(setup, options)) {
        names.insert(runFileName(k));
        if (options.framesPerChunk > 0)
            names.insert(chunkControlFileName(k / options.framesPerChunk));
    }
    names.insert(kControlFileName);

    // The path as chosen and the file it leads to: a link in the folder is
    // replaced by what the batch writes there, a file the link leads to in
    // the folder is overwritten. Names go by their place in the folder, so
    // an image in a thousand-frame folder is found by "000/name".
    const auto isBatchFile = [&](const QString& path) {
        for (const QFileInfo& file : {QFileInfo(path), QFileInfo(QFileInfo(path).canonicalFilePath())}) {
            if (file.filePath().isEmpty())
                continue;
            const QString fileFolder = QFileInfo(file.absolutePath()).canonicalFilePath();
            if (fileFolder.isEmpty())
                continue;
            const QString name = QDir(folder).relativeFilePath(fileFolder + u'/' + file.fileName());
            if (names.contains(name))
                return true;
        }
        return false;
    };
    const std::pair<const std::optional<QString>*, const char*> inputs[] = {
        {&setup.filterPath,
         "The filter %1 is a file this batch would write or remove: keep it in another folder, "
         "or choose another output folder."},
        {&setup.inputImage,
         "The input image %1 is a file this batch would write or remove: keep it in another "
         "folder, or choose another output folder."},
    };
    for (const auto& [path, message] : inputs) {
        if (*path && !(*path)->isEmpty() && isBatchFile(**path))
            return Problem{QStringLiteral("Error:"), QString::fromLatin1(message).arg(**path)};
    }
    return std::nullopt;
}
