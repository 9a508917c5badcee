/*
 * Reads a batch's manifest, picks and extra renders from its folder and serves them to a view row
 * by row. open() gathers everything first and then replaces the old batch inside one model reset.
 * Thumbnails arrive later from the loader by path; they are traced to their row, kept as icons at
 * the view's size, and announced so that the view asks for them again. Marks are held by frame
 * number, not by row, and the picks file is written at each change of a mark.
 */
#include "window/gallery/results_model.h"

#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPalette>

namespace {

// The image `name` in the folder `prefix` ends in; empty when it is not an
// image of the batch's own (isBatchImageName): any other name is not
// followed, wherever it points.
QString imageIn(const QString& prefix, const QString& name)
{
    return isBatchImageName(name) ? prefix + name : QString();
}

// The first `count` lines of `bytes`.
QByteArray firstLines(const QByteArray& bytes, int count)
{
    // The offset just after the last line taken. For "a\nb\nc" and a count of 2 it goes 0, 2, 4
    // and the result is "a\nb\n"; a last line without a newline runs to the end of the bytes.
    qsizetype end = 0;
    for (int line = 0; line < count && end < bytes.size(); ++line) {
        const qsizetype lineEnd = bytes.indexOf('\n', end);
        end = lineEnd < 0 ? bytes.size() : lineEnd + 1;
    }
    return bytes.left(end);
}

}  // namespace

ResultsModel::ResultsModel(QObject* parent, const QString& diskCacheFolder)
    : QAbstractListModel(parent)
    , mLoader(new ThumbnailLoader(this, diskCacheFolder))
    , mIcons(kIconCacheKiB)
{
    // Each finished icon comes back with the edge it was made for, and thumbnailReady keeps only
    // those of the current edge.
    mLoader->setIconEdge(mIconSize);
    connect(mLoader, &ThumbnailLoader::thumbnailReady, this, &ResultsModel::thumbnailReady);
}

QString ResultsModel::manifestPath() const
{
    return QDir(mFolder).filePath(kManifestFileName);
}

std::optional<Problem> ResultsModel::open(const QString& folderOrManifest)
{
    const QFileInfo given(folderOrManifest);
    // A file's own name is dropped: whichever file is given, the manifest is looked for in its
    // folder under the usual name.
    const QString folder = given.isDir() ? given.absoluteFilePath() : given.absolutePath();
    const QString path = QDir(folder).filePath(kManifestFileName);
    QByteArray bytes;
    if (std::optional<Problem> problem = readManifestBytes(path, &bytes))
        return problem;
    // A root folder already ends in a slash; another folder needs one before an image's name.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';

    // The first screen's thumbnails are asked for from the manifest's first
    // lines, and decoded while the rest is read. Should the rest be refused,
    // the batch shown only has its thumbnails decoded again.
    QStringList firstPaths;
    // An error in this partial parse is passed over, since the parse of all the bytes below
    // decides whether the batch is taken.
    const ReadManifest first = parseManifest(firstLines(bytes, kFirstScreenRows + 1), path);
    for (const ManifestFrame& frame : first.manifest.frames) {
        if (const QString image = imageIn(prefix, frame.image); !image.isEmpty())
            firstPaths << image;
    }
    if (!firstPaths.isEmpty()) {
        mLoader->clear();
        mLoader->ask(firstPaths);
    }
    ReadManifest read = parseManifest(bytes, path);
    // The frames, paths and marks are still the old batch's here, so returning leaves the rows on
    // show as they were.
    if (read.error)
        return read.error;
    ReadPicks picks = readPicksFile(QDir(folder).filePath(kPicksFileName));
    std::vector<ExtraRender> extraRenders = readExtraRenders(folder);

    beginResetModel();
    // Cleared here only when the early request above has not done so, so that no second clear
    // follows that request.
    if (firstPaths.isEmpty())
        mLoader->clear();
    // Icons are kept by row, and a row may stand for another frame in the new batch.
    mIcons.clear();
    mFolder = folder;
    mManifest = std::move(read.manifest);
    mMarks = std::move(picks.marks);
    // Picks that cannot be read do not refuse the batch: the error is kept, and setMark then
    // leaves the file alone.
    mPicksError = picks.error;
    mExtraRenders.clear();
    // Renders of one frame are appended in the order read, which otherSizes passes on.
    for (ExtraRender& render : extraRenders)
        mExtraRenders[render.frame].push_back(std::move(render));
    const size_t rows = mManifest.frames.size();
    mPaths.assign(rows, QString());
    mInFrameOrder = true;
    QStringList paths;
    paths.reserve(qsizetype(rows));
    for (size_t row = 0; row < rows; ++row) {
        const ManifestFrame& frame = mManifest.frames[row];
        // A repeated number counts as out of order too: 1, 2, 5 keeps the flag, 1, 2, 2 clears it.
        // The filter model relies on it to leave out the sort by frame.
        if (row > 0 && frame.frame <= mManifest.frames[row - 1].frame)
            mInFrameOrder = false;
        mPaths[row] = imageIn(prefix, frame.image);
        if (!mPaths[row].isEmpty())
            paths << mPaths[row];
    }
    // Every thumbnail is fetched, those the view asks for first. The first
    // screen is asked for (again: those already under way are not decoded
    // twice); it is decoded, and made the view's size, while the rest is
    // queued and the view is made.
    mLoader->ask(paths.mid(0, kFirstScreenRows));
    mLoader->prefetch(paths.mid(kFirstScreenRows));
    mRowOfPath.clear();
    mRowOfPath.reserve(qsizetype(rows));
    for (size_t row = 0; row < rows; ++row) {
        if (!mPaths[row].isEmpty())
            mRowOfPath.insert(mPaths[row], int(row));
    }
    endResetModel();
    return std::nullopt;
}

// Searches row by row, so the frames need not be in order; of two rows with the same number the
// first is given.
int ResultsModel::rowOfFrame(int32_t frame) const
{
    for (size_t row = 0; row < mManifest.frames.size(); ++row) {
        if (mManifest.frames[row].frame == frame)
            return int(row);
    }
    return -1;
}

std::vector<SizedImage> ResultsModel::otherSizes(int row) const
{
    std::vector<SizedImage> images;
    const auto listed = mExtraRenders.constFind(frameAt(row).frame);
    if (listed == mExtraRenders.constEnd())
        return images;
    const QString prefix = mFolder.endsWith(u'/') ? mFolder : mFolder + u'/';
    for (const ExtraRender& render : *listed) {
        const QString path = imageIn(prefix, render.file);
        // A render removed since, or something else under its name, is
        // not offered: only a plain file is opened, never waited on.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            images.push_back(SizedImage{path, render.size});
    }
    return images;
}

std::optional<Problem> ResultsModel::reload()
{
    // The picks and the extra renders are read again as well, so the marks become those in the
    // file.
    return open(mFolder);
}

std::optional<Problem> ResultsModel::setMark(int row, const FrameMark& mark)
{
    const int32_t frame = frameAt(row).frame;
    // An empty mark is taken out rather than stored, so the map that is saved holds marked frames
    // only; mark() gives a default mark for the rest.
    if (mark.isEmpty())
        mMarks.remove(frame);
    else
        mMarks.insert(frame, mark);
    const QModelIndex changed = index(row);
    // Announced before the save, so that the tile shows the mark whether or not the file can be
    // written.
    emit dataChanged(changed, changed, {MarkRole, Qt::AccessibleTextRole});
    // Saving now would write over marks that were never loaded, so each change gives the opening's
    // error again.
    if (mPicksError)
        return mPicksError;
    QString error;
    if (!writePicksFile(QDir(mFolder).filePath(kPicksFileName), mMarks, &error))
        return Problem{QStringLiteral("Error:"), QStringLiteral("The picks could not be saved."), error};
    return std::nullopt;
}

void ResultsModel::setIconSize(int size)
{
    if (size == mIconSize)
        return;
    mIconSize = size;
    // The loader learns the new edge before dataChanged makes the view ask again. Both caches
    // below hold pictures at the old edge and have to go first too.
    mLoader->setIconEdge(size);
    mPlaceholders.clear();
    mIcons.clear();
    // An empty batch has no first or last row to name in the signal.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mManifest.frames.size());
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const ManifestFrame& frame = frameAt(row);
    switch (role) {
    case Qt::DisplayRole: return frame.image.isEmpty() ? QStringLiteral("Frame %1").arg(frame.frame) : frame.image;
    case Qt::DecorationRole: {
        // An icon, not a pixmap: the view draws an icon at its own icon
        // size, a pixmap at the pixmap's.
        const QString& path = mPaths[size_t(row)];
        if (path.isEmpty())
            return QIcon(placeholder(ThumbnailState::Missing));
        // The cache may have dropped the icon to make room; it is then made again from the
        // loader's image.
        if (const QIcon* icon = mIcons.object(row))
            return *icon;
        QImage image;
        const ThumbnailState state = mLoader->thumbnail(path, &image);
        if (state != ThumbnailState::Ready)
            return QIcon(placeholder(state));
        // Only ever made smaller, in proportion: 256 by 128 at an edge of 160 becomes 160 by 80,
        // while 100 by 100 stays as it is.
        if (image.width() > mIconSize || image.height() > mIconSize)
            image = image.scaled(mIconSize, mIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The cost in KiB, worked out before the image is moved away and at least 1, so that a
        // tiny icon still counts. At 4 bytes a pixel, 160 by 160 is 102400 bytes and costs 100, so
        // the cache's 16384 holds 163 of them.
        const int kib = int(qMax<qint64>(1, image.sizeInBytes() / 1024));
        const QIcon icon(QPixmap::fromImage(std::move(image)));
        // The cache owns its icon and may delete it at this or a later insert, so it gets a copy
        // and the local one is returned.
        mIcons.insert(row, new QIcon(icon), kib);
        return icon;
    }
    case Qt::ToolTipRole: {
        QStringList lines{data(index, Qt::DisplayRole).toString()};
        // Stops at the shorter of the two lists, so a row with too few values is not read past its
        // end.
        for (qsizetype c = 0; c < mManifest.columns.size() && c < frame.values.size(); ++c)
            lines << mManifest.columns[c] + QStringLiteral(": ") + frame.values[c];
        return lines.join(u'\n');
    }
    case Qt::AccessibleTextRole: {
        // What a screen reader says of a tile: "img-3.jpg, picked, 4 stars,
        // Amplitude 0.2, Angle 45": the name, the marks, then the values.
        QStringList parts{data(index, Qt::DisplayRole).toString()};
        const FrameMark marked = mark(row);
        if (marked.flag == PickFlag::Picked)
            parts << QStringLiteral("picked");
        else if (marked.flag == PickFlag::Rejected)
            parts << QStringLiteral("rejected");
        if (marked.stars > 0)
            parts << (marked.stars == 1 ? QStringLiteral("1 star") : QStringLiteral("%1 stars").arg(marked.stars));
        for (qsizetype c = 0; c < mManifest.columns.size() && c < frame.values.size(); ++c)
            parts << mManifest.columns[c] + u' ' + frame.values[c];
        return parts.join(QStringLiteral(", "));
    }
    case FrameRole: return frame.frame;
    case PathRole: return imagePath(row);
    case StateRole: {
        const QString& path = mPaths[size_t(row)];
        if (path.isEmpty())
            return int(ThumbnailState::Missing);
        // A cached icon answers for itself; otherwise the loader is asked, and only its state is
        // used.
        if (mIcons.contains(row))
            return int(ThumbnailState::Ready);
        QImage image;
        return int(mLoader->thumbnail(path, &image));
    }
    case MarkRole: return QVariant::fromValue(mark(row));
    default: return {};
    }
}

QPixmap ResultsModel::placeholder(ThumbnailState state) const
{
    // Drawn once for each state and kept until the icon size changes.
    if (const auto made = mPlaceholders.constFind(int(state)); made != mPlaceholders.constEnd())
        return *made;
    QPixmap pixmap(mIconSize, mIconSize);
    const QPalette palette = QApplication::palette();
    pixmap.fill(palette.color(QPalette::AlternateBase));
    // A loading tile is a plain fill; the others get a border and a text saying why there is no
    // picture.
    if (state != ThumbnailState::Loading) {
        QPainter painter(&pixmap);
        painter.setPen(palette.color(QPalette::PlaceholderText));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 160 is
        // cut to 159 to keep the right and bottom edges inside.
        painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
        painter.drawText(pixmap.rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                         state == ThumbnailState::Missing ? QStringLiteral("Image missing")
                                                          : QStringLiteral("Image unreadable"));
    }
    mPlaceholders.insert(int(state), pixmap);
    return pixmap;
}

void ResultsModel::thumbnailReady(const QString& path, const QImage& icon, int iconEdge)
{
    // A thumbnail may still arrive for a batch no longer shown; its path then has no row here.
    const auto row = mRowOfPath.constFind(path);
    if (row == mRowOfPath.constEnd())
        return;
    // A null image, or one made for an earlier edge, is not cached. The change is announced all
    // the same, so that data() asks the loader again and the loading tile gives way to the picture
    // or to the reason there is none.
    if (!icon.isNull() && iconEdge == mIconSize) {
        const int kib = int(qMax<qint64>(1, icon.sizeInBytes() / 1024));
        mIcons.insert(*row, new QIcon(QPixmap::fromImage(icon)), kib);
    }
    const QModelIndex changed = index(*row);
    emit dataChanged(changed, changed, {Qt::DecorationRole, StateRole});
}
