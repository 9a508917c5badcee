#include "window/main_window/main_window.h"

#include "ui_main_window.h"
#include "window/cluster/attach_menu.h"
#include "window/cluster/cluster_choice.h"
#include "window/cluster/cluster_close_question.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/gallery/results_presenter.h"
#include "window/help/help_menu.h"
#include "window/main_window/kvbatch_icon.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/platform/desktop.h"
#include "window/platform/screen_fit.h"
#include "window/preview/frame_preview.h"
#include "window/run/batch_end_line.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"
#include "window/setup/settings_file.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QResizeEvent>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

MainWindow::MainWindow(Desktop& desktop, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , mDesktop(desktop)
    , mDonationUrl(donationAddress(QStringLiteral(KVBATCH_DONATION_URL)))
{
}

MainWindow::~MainWindow()
{
    if (!mBatchRun)
        return;
    // The window closes while it is still a MainWindow: the parts it takes
    // apart afterwards must not call back into a window half gone.
    removeEventFilter(this);
    hide();
}

PathsPanel& MainWindow::paths()
{
    return *ui->pathsGroup;
}

ControlsPanel& MainWindow::controls()
{
    return *ui->middleSplitter;
}

OptionsPanel& MainWindow::options()
{
    return *ui->optionsScroll;
}

const PathsPanel& MainWindow::paths() const
{
    return *ui->pathsGroup;
}

const ControlsPanel& MainWindow::controls() const
{
    return *ui->middleSplitter;
}

const OptionsPanel& MainWindow::options() const
{
    return *ui->optionsScroll;
}

void MainWindow::loadWindow()
{
    ui->setupUi(this);
    setWindowIcon(kvbatchIcon());
    setAcceptDrops(true);

    mFilter = std::make_unique<FilterSession>();
    mSetup = std::make_unique<SetupDocument>(mDesktop, *mFilter, static_cast<SetupView&>(*this));
    paths().attach(mDesktop, *mFilter, *mSetup);
    controls().attach(mDesktop, *mFilter, *mSetup);
    options().attach(mDesktop, *mSetup);
    mBatchRun = std::make_unique<BatchRunPresenter>(
        *this, mDesktop, mRandom,
        BatchRunPresenter::Parts{*mFilter, *mSetup, paths(), controls(), options(), *ui->mBatchEndLine},
        [this] { return setupFromWindow(); });
    mResults = std::make_unique<ResultsPresenter>(
        *this, mDesktop, ResultsPresenter::Parts{*mFilter, *mSetup, paths(), controls(), *mBatchRun});

    // Beside the range pane, shown once asked for. No cache folder, no
    // preview: never a folder at the root to empty.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    mPreview = new FramePreview(
        mRandom, [this] { return setupFromWindow(); },
        [this](std::function<void()> goOn) { paths().confirmSetupTool(std::move(goOn)); },
        cache.isEmpty() ? QString() : cache + QStringLiteral("/preview"));
    mPreview->setObjectName(QStringLiteral("mPreview"));
    controls().addWidget(mPreview);
    mPreview->hide();

    // Donate is offered only where the build gave a real address.
    ui->donateButton->setVisible(mDonationUrl.isValid());
    ui->actionDonate->setVisible(mDonationUrl.isValid());

    connectActions();
    restoreSession();
}

void MainWindow::connectActions()
{
    connect(ui->actionChooseFilter, &QAction::triggered, &paths(), &PathsPanel::setFilter);
    connect(ui->actionReloadFilter, &QAction::triggered, &controls(), &ControlsPanel::reloadFilter);
    connect(paths().findChild<QPushButton*>(QStringLiteral("reloadFilterButton")), &QPushButton::clicked, &controls(),
            &ControlsPanel::reloadFilter);
    connect(ui->donateButton, &QPushButton::clicked, this, &MainWindow::donate);
    connect(ui->actionDonate, &QAction::triggered, this, &MainWindow::donate);
    connect(ui->startButton, &QPushButton::clicked, mBatchRun.get(), &BatchRunPresenter::startBatch);
    connect(ui->actionStart, &QAction::triggered, mBatchRun.get(), &BatchRunPresenter::startBatch);
    connect(ui->actionPreviewFrame, &QAction::triggered, this, [this] {
        // A range typed but not saved goes into the preview as into a batch.
        if (controls().saveRangeEdit())
            mPreview->render();
    });
    connect(&controls(), &ControlsPanel::rowsChanged, mPreview, &FramePreview::renderIfShown);
    // While the preview is shown a mode takes effect when chosen: saved, the
    // row renders the preview again, as Enter would.
    connect(&controls(), &ControlsPanel::modeChosen, this, [this] {
        if (mPreview->isVisible())
            controls().saveRangeEdit();
    });
    connect(ui->actionQuit, &QAction::triggered, this, &QMainWindow::close);
    connect(ui->actionAbout, &QAction::triggered, this, [this] { showAbout(this, mDesktop); });
    connect(ui->actionManual, &QAction::triggered, this, [this] { openManual(this, mDesktop); });
    connectAttachToClusterBatch(ui->actionAttachClusterBatch, this, mDesktop);
    connectClusterChoice(this, ui->mRenderOnPopup, ui->clusterSettingsButton);
    onClusterChoiceEdited(this, [this] { mSetup->noteSetupChange(); });

    connect(ui->actionNewSetup, &QAction::triggered, mSetup.get(), &SetupDocument::newSetup);
    // Edit > Undo and Redo name the step they take back or redo.
    QUndoStack& steps = mSetup->history().stack();
    QAction* undo = steps.createUndoAction(this, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("actionUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = steps.createRedoAction(this, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    ui->menuEdit->addActions({undo, redo});
    connect(ui->actionOpenSetup, &QAction::triggered, mSetup.get(), &SetupDocument::chooseSetup);
    connect(ui->actionSaveSetup, &QAction::triggered, mSetup.get(), &SetupDocument::saveSetup);
    connect(ui->actionSaveSetupAs, &QAction::triggered, mSetup.get(), &SetupDocument::saveSetupAs);
    connect(mSetup.get(), &SetupDocument::fileChanged, this, [this](const QString& path) {
        setWindowFilePath(path);
        showTitle();
    });
    connect(mSetup.get(), &SetupDocument::modifiedChanged, this, &QWidget::setWindowModified);
    connect(mSetup.get(), &SetupDocument::recentSetupsChanged, this, &MainWindow::showRecentSetups);
    connect(ui->actionOpenResults, &QAction::triggered, mResults.get(), &ResultsPresenter::chooseResults);
    connect(ui->actionShowResults, &QAction::triggered, mResults.get(), &ResultsPresenter::showLastResults);
    connect(ui->mBatchEndLine, &BatchEndLine::resultsAsked, mResults.get(), &ResultsPresenter::showResults);
    connect(ui->mBatchEndLine, &BatchEndLine::folderAsked, this,
            [this](const QString& folder) { mDesktop.openOnDesktop(this, QUrl::fromLocalFile(folder)); });

    connect(mFilter.get(), &FilterSession::changed, this, &MainWindow::showTitle);
    connect(mFilter.get(), &FilterSession::problem, this, &MainWindow::showProblem);
    connect(&options(), &OptionsPanel::frameCountChanged, &controls(), &ControlsPanel::setFrameCount);
    connect(&controls(), &ControlsPanel::rowsChanged, this, [this] { options().showGridOf(mFilter->records()); });
    installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && filterDropEvent(event))
        return true;
    if (watched == this && event->type() == QEvent::Show && !std::exchange(mPanesPlaced, true))
        placePanes();
    return QMainWindow::eventFilter(watched, event);
}

BatchSetup MainWindow::setupFromWindow() const
{
    BatchSetup setup;
    mFilter->readInto(setup);
    ui->middleSplitter->readInto(setup);
    ui->pathsGroup->readInto(setup);
    ui->optionsScroll->readInto(setup);
    setup.cluster = clusterSettingsOf(this);
    setup.random = setup.fixedSeed ? RandomState{*setup.fixedSeed, 0} : mRandom.state();
    return setup;
}

void MainWindow::applySetup(const BatchSetup& setup)
{
    mFilter->takeSetup(setup);
    paths().show(setup);
    options().show(setup, mRandom.state());
    showClusterSettings(this, setup.cluster);
    controls().show(setup);
    showTitle();
}

void MainWindow::showOpenedSetup(const BatchSetup& setup)
{
    mFilter->showFilterOf(setup);
    applySetup(setup);
    paths().storeOpenedPaths(setup);
}

void MainWindow::showSetupAgain(const BatchSetup& setup)
{
    // Another document (a reload, another filter) brings its own presets
    // and name.
    if (setup.filter != mFilter->document())
        mFilter->showFilterOf(setup);
    applySetup(setup);
}

bool MainWindow::saveRangeEdit()
{
    return controls().saveRangeEdit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A cluster job still followed is asked about first; its answer closes
    // the window again.
    if (!clusterJobsLetWindowClose(this, mDesktop)) {
        event->ignore();
        return;
    }
    // Rows that carry settings and no setup file to keep them in are lost
    // as much as unsaved changes are. The answer closes the window again,
    // this time without asking.
    if (!std::exchange(mCloseAnswered, false)
        && (mSetup->hasUnsavedChanges() || (!mSetup->path() && mFilter->rowsCarrySettings()))) {
        event->ignore();
        mSetup->askBeforeReplacingRows([this] {
            mCloseAnswered = true;
            close();
        });
        return;
    }
    storeWindowFrame();
    mPreview->removeFolder();
    QMainWindow::closeEvent(event);
    windowWillClose(this);
}

void MainWindow::storeWindowFrame()
{
    QSettings settings;
    settings.setValue(QLatin1String(kWindowGeometryKey), saveGeometry());
    controls().storeColumnWidths(settings);
    settings.setValue(QLatin1String(kPaneSizesKey), QVariantList{ui->mainSplitter->saveState(),
                                                                 ui->middleSplitter->saveState(), devicePixelRatioF()});
    syncSettings(settings);
}

void MainWindow::restoreWindowFrame()
{
    QSettings settings;
    controls().restoreColumnWidths(settings);
    // Sizes kept at another scale are pixels of another size: the options
    // would come back squashed, or the table. Those are placed afresh; so
    // are sizes kept before the scale was.
    const QVariantList panes = settings.value(QLatin1String(kPaneSizesKey)).toList();
    mPanesPlaced = panes.size() == 3 && qFuzzyCompare(panes[2].toDouble(), devicePixelRatioF())
                   && ui->mainSplitter->restoreState(panes[0].toByteArray())
                   && ui->middleSplitter->restoreState(panes[1].toByteArray());
    // Qt moves a stored frame back onto a screen that has since shrunk.
    if (restoreGeometry(settings.value(QLatin1String(kWindowGeometryKey)).toByteArray()))
        return;
    // A first start: the layout's size, as far as the screen has room.
    fitOnScreen(*this, size());
}

void MainWindow::placePanes()
{
    // The table and the range pane come first: the options get at least a
    // third of the height and at most what they need; they scroll.
    const QList<int> sizes = ui->mainSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int options = std::clamp(total - ui->middleSplitter->sizeHint().height(), total / 3,
                                   std::max(total / 3, optionsHeightNeeded()));
    ui->mainSplitter->setSizes({total - options, options});
}

int MainWindow::optionsHeightNeeded() const
{
    // The options' own page, not the pane's size hint, which Qt caps at 24
    // lines of text.
    return ui->optionsScroll->widget()->sizeHint().height();
}

namespace {

// Rows the table keeps in view, filled or not, before the options grow.
constexpr int kTableRowsKept = 8;

}  // namespace

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A window made taller (maximised, say) gives the options what they
    // still need to show without scrolling before the table gets more
    // empty rows. Its first size, and a smaller one, leave the split as
    // the user or placePanes left it.
    if (!mPanesPlaced || !event->oldSize().isValid() || event->size().height() <= event->oldSize().height())
        return;
    const QList<int> sizes = ui->mainSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int need = optionsHeightNeeded();
    if (sizes.value(1) >= need)
        return;
    const int middle =
        std::max(ui->middleSplitter->sizeHint().height(),
                 controls().heightShowingRows(std::max(kTableRowsKept, controls().numberOfRowsInTableView() + 1)));
    const int options = std::clamp(total - middle, sizes.value(1), need);
    ui->mainSplitter->setSizes({total - options, options});
}

void MainWindow::restoreSession()
{
    avoidUnusableSettingsFile(mDesktop);
    restoreClusterChoice(this);
    if (paths().restorePaths()) {
        mFilter->load();
        controls().setCurrentPreset();
    }
    options().restore(mRandom.state());
    controls().showEditorForSelection();
    showRecentSetups(mSetup->recentSetups());
    paths().showStartHint();
    showTitle();
    mSetup->history().begin(setupFromWindow());
    restoreWindowFrame();
}

void MainWindow::showTitle()
{
    QString title;
    if (const std::optional<QString>& setup = mSetup->path()) {
        title = QFileInfo(*setup).completeBaseName();
    } else {
        title = QStringLiteral("kvbatch");
        const std::optional<QString>& filter = mFilter->path();
        if (mFilter->document() && filter && !filter->isEmpty())
            title = QFileInfo(*filter).fileName();
    }
    // Qt reads "[*]" as the place of the unsaved-changes mark; one in the
    // name itself is doubled so that it shows as typed.
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(mSetup->path() ? title + QStringLiteral("[*]") : title);
}

void MainWindow::showRecentSetups(const QStringList& paths)
{
    QMenu* menu = ui->menuRecentSetups;
    menu->clear();
    for (const QString& path : paths) {
        QAction* action = menu->addAction(QFileInfo(path).fileName().replace(u'&', QStringLiteral("&&")));
        action->setData(path);
        action->setToolTip(path);
        action->setStatusTip(path);
        // Queued: opening rebuilds this menu, which deletes the action that
        // is still sending its signal.
        connect(
            action, &QAction::triggered, this, [this, path] { mSetup->openSetup(path); }, Qt::QueuedConnection);
    }
    menu->menuAction()->setEnabled(!paths.isEmpty());
}

void MainWindow::donate()
{
    ::donate(this, mDesktop, mDonationUrl);
}

void MainWindow::showProblem(const Problem& problem)
{
    mDesktop.showProblem(this, problem);
}

void MainWindow::syncSettings(QSettings& settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError || mSettingsWriteFailed)
        return;
    // Once per run: every later choice would fail the same way.
    mSettingsWriteFailed = true;
    showProblem({QStringLiteral("Error:"),
                 QStringLiteral("Could not write the settings file %1: kvbatch will not remember the paths you "
                                "choose.")
                     .arg(settings.fileName())});
}

void MainWindow::windowWillClose(QObject* window)
{
    if (window == this)
        QCoreApplication::quit();
}
