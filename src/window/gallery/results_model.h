#pragma once
// The frames of one finished batch, read from its manifest, as a list model
// for the gallery's grid: each frame's image name, its thumbnail (or a
// placeholder saying why there is none), its varied values and its marks;
// and the renders of a frame at other sizes, listed beside the manifest.

#include "core/batch/extra_renders.h"
#include "core/batch/manifest_reader.h"
#include "core/explore/picks_file.h"
#include "core/problem.h"
#include "window/gallery/thumbnail_loader.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>
#include <vector>

// A frame's image at another size than its batch's.
struct SizedImage {
    QString path;
    QString size;  // "1024x1024"
};

class ResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        FrameRole = Qt::UserRole + 1,  // int32_t frame number
        PathRole,                      // QString, the image's path; empty when the name is not a plain file name
        StateRole,                     // int, a ThumbnailState
        MarkRole,                      // QVariant::fromValue(FrameMark)
    };

    explicit ResultsModel(QObject* parent = nullptr, const QString& diskCacheFolder = QString());

    // Reads the manifest in `folderOrManifest` (a folder holding
    // kvbatch_manifest.csv, or that file), and the picks and the renders
    // at other sizes listed beside it. A manifest that cannot be read
    // leaves the model as it was.
    std::optional<Problem> open(const QString& folderOrManifest);
    // Reads the same manifest again, for frames rendered since.
    std::optional<Problem> reload();

    QString folder() const { return mFolder; }
    QString manifestPath() const;
    const Manifest& manifest() const { return mManifest; }
    const ManifestFrame& frameAt(int row) const { return mManifest.frames[size_t(row)]; }
    QString imagePath(int row) const { return mPaths[size_t(row)]; }
    // The rows come in increasing frame numbers, as a batch writes them.
    bool inFrameOrder() const { return mInFrameOrder; }
    // The row of frame number `frame`, or -1.
    int rowOfFrame(int32_t frame) const;
    // The frame in `row` rendered again at other sizes, in the order they
    // were rendered: those listed whose image is there now.
    std::vector<SizedImage> otherSizes(int row) const;

    // The marks of the frame in `row`, changed and saved at once. A
    // picks file that could not be written gives its error; the mark
    // stays in the gallery.
    std::optional<Problem> setMark(int row, const FrameMark& mark);
    FrameMark mark(int row) const { return mMarks.value(frameAt(row).frame); }
    // A picks file that could not be read when the batch was opened: the
    // gallery does not write over it.
    const std::optional<Problem>& picksError() const { return mPicksError; }

    // The edge of the placeholders and of the thumbnails as the view draws them.
    void setIconSize(int size);

    ThumbnailLoader& loader() { return *mLoader; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QPixmap placeholder(ThumbnailState state) const;
    void thumbnailReady(const QString& path, const QImage& icon, int iconEdge);

    ThumbnailLoader* mLoader;
    QString mFolder;
    Manifest mManifest;
    FrameMarks mMarks;
    std::optional<Problem> mPicksError;
    // The thumbnails as the view draws them, at its icon size, by row: a
    // picture on screen is scaled once, not on every paint.
    static constexpr int kIconCacheKiB = 16 * 1024;
    // More frames than a screen shows at the default icon size; about one
    // at the smallest.
    static constexpr int kFirstScreenRows = 128;

    // Each row's image path; empty when its name is not a plain file name.
    std::vector<QString> mPaths;
    QHash<QString, int> mRowOfPath;
    // kvbatch_renders.csv by frame number, as read when the batch was opened.
    QHash<int32_t, std::vector<ExtraRender>> mExtraRenders;
    bool mInFrameOrder = true;
    int mIconSize = 160;
    mutable QHash<int, QPixmap> mPlaceholders;  // by ThumbnailState
    mutable QCache<int, QIcon> mIcons;
};

Q_DECLARE_METATYPE(FrameMark)
