#pragma once
// The results gallery: one finished batch as a grid of thumbnails over its
// manifest, with the selected frame's varied values beside it, sorting, a
// filter box, marks (P pick, X reject, 0 to 5 stars) kept beside the
// manifest, a full-size view with next and previous keys, the sizes a
// frame was rendered at, and a contact sheet of the frames shown.

#include "core/problem.h"

#include "window/gallery/vary_around_dialog.h"
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CompareView;
class Desktop;
class PlotView;
class QTimer;
class ResultsFilterModel;
class ResultsModel;
struct FrameMark;
namespace Ui {
class GalleryWindow;
}

class GalleryWindow : public QMainWindow {
    Q_OBJECT
public:
    // `diskCacheFolder` as ThumbnailLoader takes it.
    explicit GalleryWindow(Desktop& desktop, QWidget* parent = nullptr, const QString& diskCacheFolder = QString());
    ~GalleryWindow() override;

    // Shows the batch in `folderOrManifest`; a manifest that cannot be read
    // leaves the gallery as it was and gives its problem.
    std::optional<Problem> openResults(const QString& folderOrManifest);

    ResultsModel& results() { return *mResults; }
    ResultsFilterModel& shown() { return *mShown; }
    // The plot beside the grid, shown by its toggle.
    PlotView& plot() { return *mPlot; }
    // The frame under the cursor as a row of results(), or -1.
    int currentRow() const;
    // Makes the frame in results() row `row` current, when it is shown.
    void selectRow(int row);

    // Writes the frames shown, in their order, as one picture with their
    // names and values: a PDF when `path` ends in .pdf, else a PNG.
    std::optional<Problem> exportContactSheet(const QString& path);

    // What the last action on a frame did and where it wrote, in the
    // status line after the counts, until another batch is shown.
    void showActionDone(const QString& text);

    static constexpr int kMinIconSize = 64;
    // Beyond the thumbnails' own size they would only be blown up.
    static constexpr int kMaxIconSize = 256;
    static constexpr int kDefaultIconSize = 160;
    void setIconSize(int size);
    // The full-size view shows the current frame; the grid again.
    void showFullSize();
    void showGrid();
    bool isShowingFullSize() const;
    // The two frames selected, compared; with fewer or more the status line
    // says how to select them.
    void showCompare();
    bool isShowingCompare() const;

    // What Vary Around This… will do with each row for the frame in `row`
    // of results(), listed in its dialog; the window that takes the values
    // knows the rows. Asked once a dialog, which then describes each share.
    using DescribeVaryAround = std::function<VaryAroundDialog::Describe(int row)>;
    void setVaryAroundDescription(DescribeVaryAround describe) { mDescribeVaryAround = std::move(describe); }

signals:
    // The current frame changed (-1: none), as a row of results().
    void currentFrameChanged(int row);
    // "Use These Values" and "Vary Around This…" for the frame in `row` of
    // results(); `share` of each control's limits on either side of the
    // value, the Variations row and check boxes too with `varyTheseToo`.
    void useValuesRequested(int row);
    void varyAroundRequested(int row, double share, bool varyTheseToo);
    // "Keep as Preset…", once the preset's name is given.
    void keepAsPresetRequested(int row, const QString& presetName);
    // "Suggest Next Batch…" and "Evolve Next Batch…": the next batch from
    // the marks of this one and the batches it came from.
    void nextBatchRequested(bool evolve);
    // "Render Again…" at `width` × `height`; empty: the batch's size.
    void renderAgainRequested(int row, const QString& width, const QString& height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWidgets();
    void showCurrentFrame();
    void showFullImage();
    void showFrameSizes(int row);
    // The current frame's image at the size its pop-up chose.
    QString chosenImagePath() const;
    void step(int by);
    void applyFilter();
    void applySort();
    void updateStatus();
    // A key for marks: P, X, 0 to 5; true when it was one.
    bool markKey(int key);
    void changeMark(const FrameMark& mark);
    void openWithViewer();
    void showInFolder();
    void chooseContactSheet();
    void choosePlotFile();
    // The frames chosen on the plot, or every frame again.
    void showChosenFrames(const QSet<int>& rows, bool all);
    // The share of the range to vary by, asked in a small dialog.
    void askVaryAround();
    // The kept preset's name, asked in a small dialog.
    void askPresetName();
    // The size to render at again, asked in a small dialog.
    void askRenderAgain();

    static constexpr int kStatusIntervalMs = 200;
    std::unique_ptr<Ui::GalleryWindow> ui;
    QTimer* mStatusTimer = nullptr;
    Desktop& mDesktop;
    ResultsModel* mResults;
    ResultsFilterModel* mShown;
    PlotView* mPlot;
    CompareView* mCompare;
    DescribeVaryAround mDescribeVaryAround;
    QString mActionDone;
};
