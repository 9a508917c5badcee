/*
 * Shows the frames of a batch as a grid of thumbnails that can be filtered, sorted, marked,
 * plotted, compared, seen at full size and exported as one sheet. openResults fills the results
 * model; the grid shows it through a filter model, so a frame has a row in the results and
 * another, or none, in the grid. The methods here pass result rows around and map them at the
 * grid's edge. The grid's current index is the shared state: when it changes, showCurrentFrame
 * refreshes the side panel, the full-size image and the status. Work on a frame beyond this
 * window, such as rendering it again, leaves as a signal carrying its result row.
 */
#include "window/gallery/gallery_window.h"

#include "ui_gallery_window.h"

#include "window/gallery/compare_view.h"
#include "window/gallery/contact_sheet.h"
#include "window/gallery/image_file.h"
#include "window/gallery/keep_preset_dialog.h"
#include "window/gallery/mark_delegate.h"
#include "window/gallery/plot_view.h"
#include "window/gallery/render_again_dialog.h"
#include "window/gallery/results_filter_model.h"
#include "window/gallery/results_model.h"
#include "window/gallery/vary_around_dialog.h"
#include "window/platform/desktop.h"
#include "window/platform/screen_fit.h"

#include "core/batch/batch_writer.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// One step for the slider, the zoom shortcuts and Ctrl+wheel alike.
constexpr int kIconStep = 16;

}  // namespace

// The plot and the compare view start without a parent; buildWidgets puts them in the splitter and
// the stack, which then own them.
GalleryWindow::GalleryWindow(Desktop& desktop, QWidget* parent, const QString& diskCacheFolder)
    : QMainWindow(parent, Qt::Window)
    , ui(std::make_unique<Ui::GalleryWindow>())
    , mDesktop(desktop)
    , mResults(new ResultsModel(this, diskCacheFolder))
    , mShown(new ResultsFilterModel(*mResults, this))
    , mPlot(new PlotView(*mResults))
    , mCompare(new CompareView(*mResults, *mShown))
{
    buildWidgets();
    fitOnScreen(*this, QSize(1200, 800));
}

// Defined here, where Ui::GalleryWindow is a complete type, as the unique_ptr needs to delete it.
GalleryWindow::~GalleryWindow() = default;

// The order matters in places: the slider gets its range before its value, and the grid its model
// before anything is connected to its selection model. The last two calls bring the widgets in
// line with a window that has no results yet.
void GalleryWindow::buildWidgets()
{
    ui->setupUi(this);
    ui->mSizeSlider->setRange(kMinIconSize, kMaxIconSize);
    ui->mSizeSlider->setSingleStep(kIconStep);
    ui->mSizeSlider->setPageStep(kIconStep * 2);
    ui->mSizeSlider->setValue(kDefaultIconSize);
    ui->mFilterError->hide();
    // The form makes the side buttons autoDefault: in a main window, which
    // has no default button, that is what lets Return press the focused one.
    ui->mGrid->setItemDelegate(new MarkDelegate(ui->mGrid));
    ui->mGrid->setModel(mShown);
    // Wheel events arrive at the grid's viewport but key presses at the grid itself, so both are
    // watched.
    ui->mGrid->viewport()->installEventFilter(this);
    ui->mGrid->installEventFilter(this);
    ui->mFullScroll->installEventFilter(this);
    mCompare->setObjectName(QStringLiteral("mCompare"));
    ui->mStack->addWidget(mCompare);
    connect(mCompare, &CompareView::leaveRequested, this, &GalleryWindow::showGrid);
    ui->mFrameSizePopup->hide();
    // The values below stay in place whether the sizes are offered or not.
    ui->mFrameTitle->setMinimumHeight(ui->mFrameSizePopup->sizeHint().height());

    connect(ui->mFilterField, &QLineEdit::textChanged, this, &GalleryWindow::applyFilter);
    // activated comes only from the user's choice, so openResults can refill this pop-up without a
    // sort for each change; it calls applySort itself.
    connect(ui->mSortPopup, &QComboBox::activated, this, &GalleryWindow::applySort);
    connect(ui->mSortOrderButton, &QToolButton::toggled, this, [this](bool descending) {
        ui->mSortOrderButton->setArrowType(descending ? Qt::DownArrow : Qt::UpArrow);
        applySort();
    });
    connect(ui->mMarksPopup, &QComboBox::activated, this, &GalleryWindow::applyFilter);
    connect(ui->mSizeSlider, &QSlider::valueChanged, this, &GalleryWindow::setIconSize);
    // setModel gives the grid a new selection model, so this connection and the selectionChanged
    // one below have to come after it, and another setModel would lose them.
    connect(ui->mGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, &GalleryWindow::showCurrentFrame);
    connect(ui->mGrid, &QListView::doubleClicked, this, &GalleryWindow::showFullSize);
    connect(ui->mFrameSizePopup, &QComboBox::activated, this, &GalleryWindow::showFullSize);
    connect(ui->mOpenButton, &QPushButton::clicked, this, &GalleryWindow::openWithViewer);
    connect(ui->mShowInFolderButton, &QPushButton::clicked, this, &GalleryWindow::showInFolder);
    connect(ui->mExportButton, &QPushButton::clicked, this, &GalleryWindow::chooseContactSheet);
    // showCurrentFrame disables this button while there is no current frame, so the row sent is a
    // real one.
    connect(ui->mUseValuesButton, &QPushButton::clicked, this, [this] { emit useValuesRequested(currentRow()); });
    connect(ui->mVaryButton, &QPushButton::clicked, this, &GalleryWindow::askVaryAround);
    connect(ui->mKeepButton, &QPushButton::clicked, this, &GalleryWindow::askPresetName);
    connect(ui->mRenderAgainButton, &QPushButton::clicked, this, &GalleryWindow::askRenderAgain);
    // The plot sits between the grid and the side, hidden until asked for.
    ui->gallerySplitter->insertWidget(1, mPlot);
    mPlot->hide();
    connect(ui->mPlotButton, &QPushButton::toggled, this, [this](bool shown) {
        ui->mPlotButton->setText(shown ? QStringLiteral("Hide Plot") : QStringLiteral("Show Plot"));
        mPlot->setVisible(shown);
    });
    connect(mPlot, &PlotView::framesChosen, this, &GalleryWindow::showChosenFrames);
    connect(mPlot, &PlotView::exportRequested, this, &GalleryWindow::choosePlotFile);
    // The selected indexes belong to the filter model; the plot is given rows of the results, so
    // each is mapped back first.
    connect(ui->mGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QList<int> rows;
        for (const QModelIndex& index : ui->mGrid->selectionModel()->selectedIndexes())
            rows << mShown->mapToSource(index).row();
        mPlot->setHighlighted(rows);
    });
    connect(ui->mSuggestButton, &QPushButton::clicked, this, [this] { emit nextBatchRequested(false); });
    connect(ui->mEvolveButton, &QPushButton::clicked, this, [this] { emit nextBatchRequested(true); });
    // The count of thumbnails still to load, at most a few times a second:
    // a label laid out anew for each of 10 000 would slow their loading.
    mStatusTimer = new QTimer(this);
    mStatusTimer->setSingleShot(true);
    mStatusTimer->setInterval(kStatusIntervalMs);
    connect(mStatusTimer, &QTimer::timeout, this, &GalleryWindow::updateStatus);
    // A running timer is left alone: restarting it for each thumbnail would put the update off for
    // as long as they keep coming. allDecoded below updates the text at once, without waiting for
    // the timer.
    connect(&mResults->loader(), &ThumbnailLoader::thumbnailReady, mStatusTimer, [this] {
        if (!mStatusTimer->isActive())
            mStatusTimer->start();
    });
    connect(&mResults->loader(), &ThumbnailLoader::allDecoded, this, &GalleryWindow::updateStatus);

    auto* zoomIn = new QShortcut(QKeySequence::ZoomIn, this);
    // Zooming goes through the slider, which keeps the value in range and passes it on to
    // setIconSize.
    connect(zoomIn, &QShortcut::activated, this,
            [this] { ui->mSizeSlider->setValue(ui->mSizeSlider->value() + kIconStep); });
    // Ctrl+= is where Ctrl+plus is without Shift on most keyboards.
    auto* zoomInEqual = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
    connect(zoomInEqual, &QShortcut::activated, zoomIn, &QShortcut::activated);
    auto* zoomOut = new QShortcut(QKeySequence::ZoomOut, this);
    connect(zoomOut, &QShortcut::activated, this,
            [this] { ui->mSizeSlider->setValue(ui->mSizeSlider->value() - kIconStep); });

    // Escape closes the gallery from anywhere but the full-size view, which
    // takes it to go back to the grid.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    // The slider got this value before its signal was connected, so neither the model nor the grid
    // has been told of it yet.
    setIconSize(kDefaultIconSize);
    showCurrentFrame();
}

void GalleryWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Reads a batch and rebuilds what depends on it: sort names, filter, order, current frame. When
// the results cannot be opened the problem is returned before any widget here is touched. A
// problem with the picks alone is only a warning, shown once the window is filled.
std::optional<Problem> GalleryWindow::openResults(const QString& folderOrManifest)
{
    // The same batch opened again, after a run into its folder, stays on
    // the frame the user was looking at.
    const int wasRow = currentRow();
    const int32_t wasFrame = wasRow >= 0 ? mResults->frameAt(wasRow).frame : 0;
    const QString wasFolder = mResults->folder();
    if (std::optional<Problem> problem = mResults->open(folderOrManifest))
        return problem;
    // Frame numbers chosen in the plot of one batch would pick out unrelated frames in another,
    // and the last action's message would no longer apply.
    if (mResults->folder() != wasFolder) {
        mActionDone.clear();
        mShown->setFrameSet(std::nullopt);
    }
    mPlot->refresh();
    setWindowTitle(QStringLiteral("Results — %1").arg(QDir::toNativeSeparators(mResults->folder())));
    // The sort is kept by name, as the new batch may have its columns in another order. When the
    // name is gone findText gives -1, and qMax turns that into entry 0, "Frame".
    const QString sortedBy = ui->mSortPopup->currentText();
    ui->mSortPopup->clear();
    ui->mSortPopup->addItem(QStringLiteral("Frame"));
    ui->mSortPopup->addItems(mResults->manifest().columns);
    ui->mSortPopup->setCurrentIndex(qMax(0, ui->mSortPopup->findText(sortedBy)));
    // The filter text is parsed again because its names are looked up in the new manifest's
    // columns: a name that was wrong before may now be right, or the reverse.
    applyFilter();
    applySort();
    showGrid();
    const int keep = wasRow >= 0 && mResults->folder() == wasFolder ? mResults->rowOfFrame(wasFrame) : -1;
    if (keep >= 0)
        selectRow(keep);
    // Reached without a current frame when the old one is gone, filtered out or from another
    // folder; the first shown frame then takes its place.
    if (currentRow() < 0 && mShown->rowCount() > 0)
        ui->mGrid->setCurrentIndex(mShown->index(0, 0));
    // Called even if the current index did not change, as the same frame may have new values or
    // sizes after another run.
    showCurrentFrame();
    if (mResults->picksError())
        mDesktop.warning(this, mResults->picksError()->title, mResults->picksError()->message);
    return std::nullopt;
}

// The current frame's row in the results, not in the grid, or -1 without one. Sorted differently,
// the first thumbnail may be row 7 here.
int GalleryWindow::currentRow() const
{
    const QModelIndex current = ui->mGrid->currentIndex();
    return current.isValid() ? mShown->mapToSource(current).row() : -1;
}

// A row the filter hides maps to an invalid index, and the current frame is then left as it is.
void GalleryWindow::selectRow(int row)
{
    const QModelIndex shown = mShown->mapFromSource(mResults->index(row));
    if (shown.isValid())
        ui->mGrid->setCurrentIndex(shown);
}

void GalleryWindow::setIconSize(int size)
{
    // A size that differs from the slider's is handed to the slider, whose valueChanged calls this
    // method again. By then both agree, so the second call does the work and the recursion ends.
    size = std::clamp(size, int(kMinIconSize), int(kMaxIconSize));
    if (ui->mSizeSlider->value() != size) {
        ui->mSizeSlider->setValue(size);  // comes back here
        return;
    }
    mResults->setIconSize(size);
    ui->mGrid->setIconSize(QSize(size, size));
    const int text = ui->mGrid->fontMetrics().height() * 2;
    ui->mGrid->setGridSize(QSize(size + 24, size + text + 16));
}

// Fills the side panel for the current frame, or empties it and disables its buttons.
// showFrameSizes has to run before showFullImage, which takes its path from the pop-up that call
// refills.
void GalleryWindow::showCurrentFrame()
{
    const int row = currentRow();
    ui->mValues->setRowCount(0);
    const bool has = row >= 0;
    for (QPushButton* button : {ui->mUseValuesButton, ui->mKeepButton, ui->mRenderAgainButton, ui->mVaryButton,
                                ui->mOpenButton, ui->mShowInFolderButton})
        button->setEnabled(has);
    if (!has) {
        ui->mFrameTitle->setText(mResults->rowCount() == 0 ? QStringLiteral("No frames")
                                                           : QStringLiteral("No frame selected"));
    } else {
        const ManifestFrame& frame = mResults->frameAt(row);
        // "frame 12" is not broken over two lines beside the sizes pop-up.
        ui->mFrameTitle->setText(
            QStringLiteral("%1 (frame\u00a0%2)").arg(mResults->data(mResults->index(row)).toString()).arg(frame.frame));
        const QStringList& columns = mResults->manifest().columns;
        ui->mValues->setRowCount(int(columns.size()));
        for (int c = 0; c < int(columns.size()); ++c) {
            ui->mValues->setItem(c, 0, new QTableWidgetItem(columns[c]));
            // A frame may have fewer values than there are columns; the rest are left blank.
            ui->mValues->setItem(c, 1, new QTableWidgetItem(c < frame.values.size() ? frame.values[c] : QString()));
        }
        ui->mValues->resizeColumnToContents(0);
    }
    showFrameSizes(row);
    if (isShowingFullSize())
        showFullImage();
    updateStatus();
    emit currentFrameChanged(row);
}

// Refills the pop-up with the batch's own image first, so moving to another frame goes back to the
// batch size. Without other sizes it stays empty, which chosenImagePath takes as a sign to use the
// batch image.
void GalleryWindow::showFrameSizes(int row)
{
    ui->mFrameSizePopup->clear();
    const std::vector<SizedImage> others = row >= 0 ? mResults->otherSizes(row) : std::vector<SizedImage>();
    ui->mFrameSizePopup->setVisible(!others.empty());
    if (others.empty())
        return;
    // The frame's own size as its image has it; the image is only opened
    // when it is a plain file, so its header is read at once.
    const QString own = mResults->imagePath(row);
    const QSize size = QFileInfo(own).isFile() ? QImageReader(own).size() : QSize();
    ui->mFrameSizePopup->addItem(size.isValid() ? QStringLiteral("%1 × %2 (batch)").arg(size.width()).arg(size.height())
                                                : QStringLiteral("Batch size"),
                                 own);
    // A size written "1920x1080" is shown as "1920 × 1080". The replacement works on a copy, since
    // QString::replace changes the string itself.
    for (const SizedImage& other : others) {
        const QString name = QFileInfo(other.path).fileName();
        ui->mFrameSizePopup->addItem(
            other.size.isEmpty() ? name : QString(other.size).replace(u'x', QStringLiteral(" × ")), other.path);
        ui->mFrameSizePopup->setItemData(ui->mFrameSizePopup->count() - 1, name, Qt::ToolTipRole);
    }
}

// The image the full-size view and the outside viewer open: the size picked in the pop-up, or the
// batch image when there is no choice. Empty without a current frame.
QString GalleryWindow::chosenImagePath() const
{
    const int row = currentRow();
    if (row < 0)
        return QString();
    return ui->mFrameSizePopup->count() > 0 ? ui->mFrameSizePopup->currentData().toString() : mResults->imagePath(row);
}

void GalleryWindow::updateStatus()
{
    ThumbnailLoader& loader = mResults->loader();
    const int pending = loader.pendingCount();
    QString text = QStringLiteral("%1 frames, %2 shown").arg(mResults->rowCount()).arg(mShown->rowCount());
    if (pending > 0)
        text += QStringLiteral(", %1 thumbnails to load").arg(pending);
    if (!mActionDone.isEmpty())
        text += QStringLiteral(" — ") + mActionDone;
    ui->mStatus->setText(text);
}

// The text stays at the end of the status line through later updates, until another action
// replaces it or another folder is opened.
void GalleryWindow::showActionDone(const QString& text)
{
    mActionDone = text;
    updateStatus();
}

void GalleryWindow::applyFilter()
{
    // The error is read before the condition is moved into the filter model. A condition with an
    // error has no terms, so a misspelled name shows its message and hides nothing.
    FrameCondition condition = FrameCondition::parse(ui->mFilterField->text(), mResults->manifest().columns);
    ui->mFilterError->setText(condition.error);
    ui->mFilterError->setVisible(!condition.error.isEmpty());
    // Filtering can take the current index away from the grid, so the frame is remembered by its
    // result row and selected again if it is still shown.
    const int keep = currentRow();
    mShown->setCondition(std::move(condition));
    // The index is cast straight to the enum, so the pop-up's entries must stay in the order of
    // MarkFilter.
    mShown->setMarkFilter(ResultsFilterModel::MarkFilter(ui->mMarksPopup->currentIndex()));
    if (keep >= 0)
        selectRow(keep);
    updateStatus();
}

void GalleryWindow::applySort()
{
    const int keep = currentRow();
    // Entry 0, "Frame", becomes key -1, and entry 1 becomes column 0 of the manifest.
    mShown->setSortKey(ui->mSortPopup->currentIndex() - 1,
                       ui->mSortOrderButton->isChecked() ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (keep >= 0)
        selectRow(keep);
}

bool GalleryWindow::isShowingFullSize() const
{
    return ui->mStack->currentWidget() == ui->mFullScroll;
}

// Also runs when a size is picked in the pop-up, so picking one opens this view from the grid.
void GalleryWindow::showFullSize()
{
    if (currentRow() < 0)
        return;
    ui->mStack->setCurrentWidget(ui->mFullScroll);
    ui->mFullScroll->setFocus();
    showFullImage();
}

// Clearing the label lets go of the full-size picture. Focus goes back to the grid because the
// keys for marking and comparing are caught there.
void GalleryWindow::showGrid()
{
    ui->mStack->setCurrentWidget(ui->mGrid);
    ui->mFullImage->clear();
    ui->mGrid->setFocus();
    if (ui->mGrid->currentIndex().isValid())
        ui->mGrid->scrollTo(ui->mGrid->currentIndex());
}

bool GalleryWindow::isShowingCompare() const
{
    return ui->mStack->currentWidget() == mCompare;
}

void GalleryWindow::showCompare()
{
    // In the grid's order: the frame shown first is on the left.
    QModelIndexList selected = ui->mGrid->selectionModel()->selectedIndexes();
    if (selected.size() != 2) {
        mDesktop.beep();
        showActionDone(QStringLiteral("Select two frames to compare (Ctrl+click the second), then press C"));
        return;
    }
    // selectedIndexes comes in no promised order; indexes of one list sort by row, which is the
    // order on screen.
    std::sort(selected.begin(), selected.end());
    ui->mStack->setCurrentWidget(mCompare);
    mCompare->setFocus();
    mCompare->compare(mShown->mapToSource(selected[0]).row(), mShown->mapToSource(selected[1]).row());
}

void GalleryWindow::showFullImage()
{
    const int row = currentRow();
    // Happens when a filter or a new batch leaves no current frame while this view is open.
    if (row < 0) {
        showGrid();
        return;
    }
    // A new name is announced: stepping through the frames is heard.
    ui->mFullScroll->setAccessibleName(
        QStringLiteral("Full-size image: %1")
            .arg(mResults->data(mResults->index(row), Qt::AccessibleTextRole).toString()));
    const QString path = chosenImagePath();
    if (path.isEmpty()) {
        ui->mFullImage->setPixmap(QPixmap());
        ui->mFullImage->setText(QStringLiteral("Image missing"));
        return;
    }
    ImageFile file(path);
    QImageReader& reader = file.reader();
    // Applies the orientation stored in the image, so the width and height compared with the room
    // below are those of the upright picture.
    reader.setAutoTransform(true);
    // A file that could not be opened is not read at all; its own error is then shown, and the
    // reader's only when the file itself was fine.
    const QImage image = file.error() ? QImage() : reader.read();
    if (image.isNull()) {
        ui->mFullImage->setPixmap(QPixmap());
        ui->mFullImage->setText(
            file.isMissing() ? QStringLiteral("Image missing")
                             : QStringLiteral("Image unreadable: %1").arg(file.error().value_or(reader.errorString())));
        return;
    }
    // A 2000 × 1000 image in a room of 800 × 600 is shown at 800 × 400.
    const QSize room = ui->mFullScroll->viewport()->size();
    const QPixmap pixmap = QPixmap::fromImage(image);
    // Larger than the window it is fitted in; smaller it is shown as it is.
    ui->mFullImage->setPixmap(image.width() > room.width() || image.height() > room.height()
                                  ? pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : pixmap);
}

// Moves in the grid's order, through shown frames only, and stops at either end. Without a current
// frame it goes to the first. The new index reaches showCurrentFrame by signal, which also redraws
// the full-size view.
void GalleryWindow::step(int by)
{
    const QModelIndex current = ui->mGrid->currentIndex();
    const int next = current.isValid() ? current.row() + by : 0;
    if (next >= 0 && next < mShown->rowCount())
        ui->mGrid->setCurrentIndex(mShown->index(next, 0));
}

// Takes keys and Ctrl+wheel before the watched widgets see them. Returning true stops the event
// there; otherwise the list would also search for a typed letter, or the scroll area would scroll
// on an arrow key.
bool GalleryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->mGrid->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Taken even without a vertical delta, so the grid never scrolls while Ctrl is held.
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0)
                ui->mSizeSlider->setValue(ui->mSizeSlider->value() + (delta > 0 ? kIconStep : -kIconStep));
            return true;
        }
    }
    if ((watched == ui->mGrid || watched == ui->mFullScroll) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Combinations with Ctrl, Alt or Meta are left to the widget and the shortcuts. Shift is
        // not among them, so a capital P marks too.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return QMainWindow::eventFilter(watched, event);
        // Tried first, so marking works alike in the grid and at full size. Comparing is for the
        // grid only, where two frames can be selected.
        if (markKey(key->key()))
            return true;
        if (watched == ui->mGrid && key->key() == Qt::Key_C) {
            showCompare();
            return true;
        }
        if (watched == ui->mGrid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            showFullSize();
            return true;
        }
        if (watched == ui->mFullScroll) {
            switch (key->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down:
            case Qt::Key_PageDown:
            case Qt::Key_Space: step(1); return true;
            case Qt::Key_Left:
            case Qt::Key_Up:
            case Qt::Key_PageUp:
            case Qt::Key_Backspace: step(-1); return true;
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter: showGrid(); return true;
            default: break;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Changes the current frame's mark by one key and tells whether the key was used. P and X each
// switch their flag off when it is already set; since a frame has one flag, P on a rejected frame
// makes it picked. The digits 0 to 5 set the stars and leave the flag alone: Key_3 - Key_0 is 3.
bool GalleryWindow::markKey(int key)
{
    const int row = currentRow();
    if (row < 0)
        return false;
    FrameMark mark = mResults->mark(row);
    if (key == Qt::Key_P)
        mark.flag = mark.flag == PickFlag::Picked ? PickFlag::None : PickFlag::Picked;
    else if (key == Qt::Key_X)
        mark.flag = mark.flag == PickFlag::Rejected ? PickFlag::None : PickFlag::Rejected;
    else if (key >= Qt::Key_0 && key <= Qt::Key_5)
        mark.stars = key - Qt::Key_0;
    else
        return false;
    changeMark(mark);
    return true;
}

// The plot is told whether or not setMark reports a problem.
void GalleryWindow::changeMark(const FrameMark& mark)
{
    if (std::optional<Problem> problem = mResults->setMark(currentRow(), mark)) {
        mDesktop.beep();
        mDesktop.alert(this, problem->title, problem->message, problem->detail);
    }
    mPlot->marksChanged();
}

void GalleryWindow::openWithViewer()
{
    if (const QString path = chosenImagePath(); !path.isEmpty())
        mDesktop.openOnDesktop(this, QUrl::fromLocalFile(path));
}

void GalleryWindow::showInFolder()
{
    if (currentRow() >= 0)
        mDesktop.openOnDesktop(this, QUrl::fromLocalFile(mResults->folder()));
}

void GalleryWindow::askVaryAround()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Without a describing callback the dialog gets an empty description.
    auto* dialog = new VaryAroundDialog(mDescribeVaryAround ? mDescribeVaryAround(row) : VaryAroundDialog::Describe(),
                                        this);
    // open returns at once and the dialog deletes itself when closed. The row is captured now, so
    // the answer is about the frame the question was asked for, even if the current one has
    // changed by then. The two dialogs below work the same way.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, row, dialog] { emit varyAroundRequested(row, dialog->share(), dialog->varyTheseToo()); });
    dialog->open();
}

void GalleryWindow::askPresetName()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Proposes the name up to its first dot: "wave_12.png" gives "wave_12", and "a.b.png" gives
    // "a".
    auto* dialog = new KeepPresetDialog(mResults->data(mResults->index(row)).toString().section(u'.', 0, 0), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, row, dialog] { emit keepAsPresetRequested(row, dialog->presetName()); });
    dialog->open();
}

void GalleryWindow::askRenderAgain()
{
    const int row = currentRow();
    if (row < 0)
        return;
    auto* dialog = new RenderAgainDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, row, dialog] { emit renderAgainRequested(row, dialog->width(), dialog->height()); });
    dialog->open();
}

// Only proposes a PNG; exportContactSheet goes by the ending of the name that comes back. An empty
// name means that nothing was chosen.
void GalleryWindow::chooseContactSheet()
{
    SavePanelRequest request;
    request.directory = mResults->folder();
    request.file = QStringLiteral("contact-sheet.png");
    request.type = QStringLiteral("png");
    request.title = QStringLiteral("Export Contact Sheet");
    mDesktop.savePanel(this, request, [this](const QString& filename) {
        if (filename.isEmpty())
            return;
        if (std::optional<Problem> problem = exportContactSheet(filename)) {
            mDesktop.beep();
            mDesktop.alert(this, problem->title, problem->message);
            return;
        }
        showActionDone(QStringLiteral("Contact sheet of %1 frames written to %2")
                           .arg(mShown->rowCount())
                           .arg(QDir::toNativeSeparators(filename)));
    });
}

void GalleryWindow::choosePlotFile()
{
    SavePanelRequest request;
    request.directory = mResults->folder();
    request.file = QStringLiteral("plot.png");
    request.type = QStringLiteral("png");
    request.title = QStringLiteral("Export Plot");
    mDesktop.savePanel(this, request, [this](const QString& filename) {
        if (filename.isEmpty())
            return;
        if (std::optional<Problem> problem = mPlot->exportPng(filename)) {
            mDesktop.beep();
            mDesktop.alert(this, problem->title, problem->message);
        }
    });
}

void GalleryWindow::showChosenFrames(const QSet<int>& rows, bool all)
{
    // No set at all means no restriction, which is not the same as an empty set. The plot speaks
    // in rows, but the filter gets frame numbers, which still fit when the same batch is read
    // again with its rows moved.
    std::optional<QSet<int32_t>> frames;
    if (!all) {
        frames.emplace();
        for (int row : rows)
            frames->insert(mResults->frameAt(row).frame);
    }
    const int keep = currentRow();
    mShown->setFrameSet(std::move(frames));
    if (keep >= 0)
        selectRow(keep);
    updateStatus();
}

namespace {

// A PNG taller or wider than this is refused: a PDF takes any number of frames.
constexpr int kSheetMaxSide = 30000;

}  // namespace

// Draws the shown frames in the grid's order, as a PDF or a PNG by the ending of the path. The
// whole file is built in memory and written last, so a failure while drawing leaves whatever is at
// the path as it was.
std::optional<Problem> GalleryWindow::exportContactSheet(const QString& path)
{
    auto failed = [&path](const QString& why) {
        return Problem{QStringLiteral("Error:"),
                       QStringLiteral("The contact sheet %1 could not be written: %2").arg(path, why)};
    };
    std::vector<SheetFrame> frames;
    // Filled in step with the frames, so that the places sheetGrid finds for these numbers fit the
    // frames by index.
    std::vector<int32_t> numbers;
    const QStringList& columns = mResults->manifest().columns;
    for (int i = 0; i < mShown->rowCount(); ++i) {
        const int row = mShown->mapToSource(mShown->index(i, 0)).row();
        const ManifestFrame& frame = mResults->frameAt(row);
        numbers.push_back(frame.frame);
        SheetFrame sheet;
        sheet.name = mResults->data(mResults->index(row)).toString();
        for (qsizetype c = 0; c < columns.size() && c < frame.values.size(); ++c)
            sheet.lines << columns[c] + QStringLiteral(": ") + frame.values[c];
        ImageFile file(mResults->imagePath(row));
        QImageReader& reader = file.reader();
        // The size comes first so the reader can scale while decoding, which keeps large images
        // from being held whole. An unreadable one stays null in its cell.
        const QSize size = file.error() ? QSize() : reader.size();
        if (size.isValid() && !size.isEmpty()) {
            // A strip of 5000 × 10 would scale to 220 × 0; expandedTo makes it 220 × 1.
            reader.setScaledSize(size.scaled(kSheetCell, kSheetCell, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
            sheet.image = reader.read();
        }
        frames.push_back(std::move(sheet));
    }
    if (frames.empty())
        return failed(QStringLiteral("no frames are shown."));

    // A Grid batch is laid out as its grid, from the setup it kept; a
    // batch without one, in rows.
    const StoredSetup kept = readSetupFile(QDir(mResults->folder()).filePath(kManifestSetupFileName));
    const std::optional<SheetGrid> grid = kept.error ? std::nullopt : sheetGrid(kept.setup.records, numbers);

    QFont font = this->font();
    // Set in pixels, like the cell sizes. The same font has to be set on each painter, or the text
    // would not fit the room measured with these metrics.
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int cellHeight = sheetCellHeight(metrics);
    const QString title = QDir::toNativeSeparators(mResults->folder());
    const SheetLayout layout = sheetLayout(title, frames.size(), grid, metrics);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);

    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setResolution(96);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        // Page settings have to be made before the painter starts, as that begins the first page.
        if (grid)
            writer.setPageOrientation(layout.size.width() > layout.size.height() ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait);
        QPainter painter(&writer);
        painter.setFont(font);
        const QRect page = painter.viewport();
        if (grid) {
            // The grid whole on one page, to be zoomed into.
            const qreal scale = std::min(qreal(page.width()) / layout.size.width(),
                                         qreal(page.height()) / layout.size.height());
            // The smaller ratio makes both sides fit: a sheet of 1400 × 700 on a page of 1046 ×
            // 718 is scaled by 0.75, not by 1.03.
            painter.scale(scale, scale);
            drawSheet(painter, layout, frames, metrics);
        } else {
            // Five cells of 220 are 1100 across, so a page 718 wide gives a scale of about 0.65.
            // From here on lengths are in sheet units, which is why the page height is divided by
            // the scale below.
            const qreal scale = qreal(page.width()) / (kSheetColumns * kSheetCell);
            painter.scale(scale, scale);
            // Two lines of text are kept free for the title. With 1600 units of height, lines of
            // 15 and cells of 300, (1600 - 30) / 300 gives 5 rows, or 25 frames. At least one row
            // is kept, as perPage divides below and must not be zero.
            const int rowsPerPage = qMax(1, int((page.height() / scale - metrics.height() * 2) / cellHeight));
            const int perPage = rowsPerPage * kSheetColumns;
            for (size_t i = 0; i < frames.size(); ++i) {
                // With 25 to a page, frame index 27 is number 2 on the second page. The painter
                // has already begun the first page, so newPage is skipped for index 0.
                const int onPage = int(i % size_t(perPage));
                if (onPage == 0) {
                    if (i > 0)
                        writer.newPage();
                    painter.drawText(0, metrics.ascent(), title);
                }
                // Place 7 on a page is column 2 of row 1, so its cell starts at x = 440.
                const QRect cell((onPage % kSheetColumns) * kSheetCell,
                                 metrics.height() * 2 + (onPage / kSheetColumns) * cellHeight, kSheetCell, cellHeight);
                drawSheetCell(painter, cell, frames[i], metrics);
            }
        }
        // Ending the painter completes the PDF in the buffer, so it has to come before the bytes
        // are written out.
        if (!painter.end())
            return failed(QStringLiteral("the PDF could not be made."));
    } else {
        // Checked before the image is made, since its memory grows with its area.
        if (layout.size.height() > kSheetMaxSide || layout.size.width() > kSheetMaxSide)
            return failed(QStringLiteral("%1 frames are too many for one PNG; export a PDF, or filter the frames.")
                              .arg(frames.size()));
        QImage sheet(layout.size, QImage::Format_RGB32);
        // A new QImage holds undefined pixels until it is filled.
        sheet.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&sheet);
            painter.setFont(font);
            painter.setPen(Qt::black);
            drawSheet(painter, layout, frames, metrics);
        }
        if (!sheet.save(&buffer, "PNG"))
            return failed(QStringLiteral("the PNG could not be made."));
    }
    QString error;
    if (!writeFileAtomically(path, bytes, &error))
        return failed(error);
    return std::nullopt;
}
