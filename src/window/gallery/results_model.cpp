#include "window/gallery/results_model.h"

#include "core/batch/manifest.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QApplication>

ResultsModel::ResultsModel(QObject* parent, const QString& diskCacheFolder)
    : QAbstractListModel(parent)
    , mLoader(new ThumbnailLoader(this, diskCacheFolder))
{
    connect(mLoader, &ThumbnailLoader::thumbnailReady, this, &ResultsModel::thumbnailReady);
}

QString ResultsModel::manifestPath() const
{
    return QDir(mFolder).filePath(kManifestFileName);
}

std::optional<Problem> ResultsModel::open(const QString& folderOrManifest)
{
    const QFileInfo given(folderOrManifest);
    const QString folder = given.isDir() ? given.absoluteFilePath() : given.absolutePath();
    const QString path = QDir(folder).filePath(kManifestFileName);
    ReadManifest read = readManifest(path);
    if (read.error)
        return read.error;
    ReadPicks picks = readPicksFile(QDir(folder).filePath(kPicksFileName));

    beginResetModel();
    mLoader->clear();
    mFolder = folder;
    mManifest = std::move(read.manifest);
    mMarks = std::move(picks.marks);
    mPicksError = picks.error;
    mRowOfPath.clear();
    QStringList paths;
    for (int row = 0; row < int(mManifest.frames.size()); ++row) {
        const QString image = imagePath(row);
        if (!image.isEmpty()) {
            mRowOfPath.insert(image, row);
            paths << image;
        }
    }
    endResetModel();
    // Every thumbnail is fetched, those the view asks for first.
    mLoader->prefetch(paths);
    return std::nullopt;
}

std::optional<Problem> ResultsModel::reload()
{
    return open(mFolder);
}

QString ResultsModel::imagePath(int row) const
{
    const QString& name = frameAt(row).image;
    // The manifest names files in its own folder; any other name is not
    // followed, wherever it points.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..")
        || name == QLatin1String("."))
        return QString();
    return QDir(mFolder).filePath(name);
}

std::optional<Problem> ResultsModel::setMark(int row, const FrameMark& mark)
{
    const int32_t frame = frameAt(row).frame;
    if (mark.isEmpty())
        mMarks.remove(frame);
    else
        mMarks.insert(frame, mark);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {MarkRole});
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
    mPlaceholders.clear();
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
    case Qt::DisplayRole:
        return frame.image.isEmpty() ? QStringLiteral("Frame %1").arg(frame.frame) : frame.image;
    case Qt::DecorationRole: {
        // An icon, not a pixmap: the view draws an icon at its own icon
        // size, a pixmap at the pixmap's.
        const QString path = imagePath(row);
        if (path.isEmpty())
            return QIcon(placeholder(ThumbnailState::Missing));
        QImage image;
        const ThumbnailState state = mLoader->thumbnail(path, &image);
        return QIcon(state == ThumbnailState::Ready ? QPixmap::fromImage(image) : placeholder(state));
    }
    case Qt::ToolTipRole: {
        QStringList lines{data(index, Qt::DisplayRole).toString()};
        for (qsizetype c = 0; c < mManifest.columns.size() && c < frame.values.size(); ++c)
            lines << mManifest.columns[c] + QStringLiteral(": ") + frame.values[c];
        return lines.join(u'\n');
    }
    case FrameRole:
        return frame.frame;
    case PathRole:
        return imagePath(row);
    case StateRole: {
        const QString path = imagePath(row);
        if (path.isEmpty())
            return int(ThumbnailState::Missing);
        QImage image;
        return int(mLoader->thumbnail(path, &image));
    }
    case MarkRole:
        return QVariant::fromValue(mark(row));
    default:
        return {};
    }
}

QPixmap ResultsModel::placeholder(ThumbnailState state) const
{
    if (const auto made = mPlaceholders.constFind(int(state)); made != mPlaceholders.constEnd())
        return *made;
    QPixmap pixmap(mIconSize, mIconSize);
    const QPalette palette = QApplication::palette();
    pixmap.fill(palette.color(QPalette::AlternateBase));
    if (state != ThumbnailState::Loading) {
        QPainter painter(&pixmap);
        painter.setPen(palette.color(QPalette::PlaceholderText));
        painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
        painter.drawText(pixmap.rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                         state == ThumbnailState::Missing ? QStringLiteral("Image missing")
                                                          : QStringLiteral("Image unreadable"));
    }
    mPlaceholders.insert(int(state), pixmap);
    return pixmap;
}

void ResultsModel::thumbnailReady(const QString& path)
{
    const auto row = mRowOfPath.constFind(path);
    if (row == mRowOfPath.constEnd())
        return;
    const QModelIndex changed = index(*row);
    emit dataChanged(changed, changed, {Qt::DecorationRole, StateRole});
}
