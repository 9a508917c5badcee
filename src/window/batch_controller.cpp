#include "window/batch_controller.h"

#include "window/choosers.h"
#include "window/cluster/attach_menu.h"
#include "window/cluster/cluster_choice.h"
#include "window/cluster/cluster_close_question.h"
#include "window/editing/parameter_table_model.h"
#include "window/help_menu.h"
#include "window/kvbatch_icon.h"
#include "window/platform/desktop.h"
#include "window/platform/field_hint.h"
#include "window/platform/number_formatter.h"
#include "window/preset_menu.h"
#include "window/settings_file.h"
#include "window/sheet/progress_sheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

BatchController::BatchController(Desktop& desktop, QWidget* parent)
    : QMainWindow(parent)
    , mDonationUrl(donationAddress(QStringLiteral(KVBATCH_DONATION_URL)))
    , mDesktop(desktop)
{
}

BatchController::~BatchController()
{
    if (!mTableModel)
        return;
    // The window closes while it is still a BatchController: the widgets it
    // takes apart afterwards must not call back into a controller half gone,
    // through the table's model or the event filters.
    ui.mList->setModel(nullptr);
    for (QObject* watched : filteredFields())
        watched->removeEventFilter(this);
    ui.mList->removeEventFilter(this);
    ui.mList->viewport()->removeEventFilter(this);
    removeEventFilter(this);
    hide();
}

QList<QLineEdit*> BatchController::filteredFields() const
{
    return {ui.mFileNamePrefixField, ui.mFrameCountField, ui.mWidthField, ui.mHeightField, ui.mSeedField};
}

void BatchController::loadWindow()
{
    ui.setupUi(this);
    setWindowIcon(kvbatchIcon());
    setAcceptDrops(true);
    mSheet = new ProgressSheet(*this);

    mTableModel = new ParameterTableModel(*this);
    ui.mList->setModel(mTableModel);
    connect(mTableModel, &QAbstractItemModel::rowsInserted, this, &BatchController::showEmptyTableHint);
    connect(mTableModel, &QAbstractItemModel::rowsRemoved, this, &BatchController::showEmptyTableHint);
    QHeaderView* header = ui.mList->horizontalHeader();
    header->setSectionResizeMode(kCheckColumn, QHeaderView::ResizeToContents);
    // Every row's check box has the same width: the rows in view tell it, and
    // a long list need not be measured row by row on every reload.
    header->setResizeContentsPrecision(0);
    header->setSectionResizeMode(kParamColumn, QHeaderView::Interactive);
    ui.mList->verticalHeader()->setDefaultSectionSize(ui.mList->fontMetrics().height() + 8);
    // The user's drag of the Control column sets its share of the width;
    // the table's own fitting (fitTableColumns) does not.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int width) {
        const int room = ui.mList->viewport()->width() - ui.mList->columnWidth(kCheckColumn);
        if (section == kParamColumn && room > 0 && !mFittingColumns)
            mControlColumnShare = std::clamp(double(width) / room, 0.1, 0.9);
    });

    // Over the empty table: how to get rows.
    mEmptyTableHint = new QLabel(ui.mList->viewport());
    mEmptyTableHint->setObjectName(QStringLiteral("emptyTableHint"));
    mEmptyTableHint->setText(QStringLiteral("Choose a filter (Ctrl+O) or drop a .kvxml file here"));
    mEmptyTableHint->setAlignment(Qt::AlignCenter);
    mEmptyTableHint->setWordWrap(true);
    mEmptyTableHint->setForegroundRole(QPalette::PlaceholderText);
    mEmptyTableHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintLayout = new QVBoxLayout(ui.mList->viewport());
    hintLayout->addWidget(mEmptyTableHint);

    // The render tool field says at once when the tool cannot run.
    mToolWarning = ui.mToolPathField->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                                QLineEdit::TrailingPosition);
    mToolWarning->setVisible(false);
    mFieldHint = new FieldHint(this);
    // A long preset name widens the pop-up up to here, not the window.
    ui.mPresetsPopup->setMaximumWidth(ui.mPresetsPopup->fontMetrics().averageCharWidth() * 36);

    mFramesFormatter = new NumberFormatter(ui.mFrameCountField);
    new NumberFormatter(ui.mISL_FromField);
    new NumberFormatter(ui.mISL_ToField);
    keepPresetMenuQuick(*ui.mPresetsPopup);

    // Donate is offered only where the build gave a real address.
    ui.donateButton->setVisible(mDonationUrl.isValid());
    ui.actionDonate->setVisible(mDonationUrl.isValid());

    connectActions();
    connectResults();
    connectRangeEditors();
    connectSetupFiles();
    restoreSession();
}

void BatchController::connectActions()
{
    using C = BatchController;
    connect(ui.chooseToolButton, &QPushButton::clicked, this, &C::setRenderTool);
    connect(ui.chooseOutputButton, &QPushButton::clicked, this, &C::setOutputDir);
    connect(ui.chooseImageButton, &QPushButton::clicked, this, &C::setImageFile);
    connect(ui.clearImageButton, &QPushButton::clicked, this, &C::clearImage);
    connect(ui.chooseFilterButton, &QPushButton::clicked, this, &C::setFilter);
    connect(ui.actionChooseFilter, &QAction::triggered, this, &C::setFilter);
    connect(ui.reloadFilterButton, &QPushButton::clicked, this, &C::reloadFilter);
    connect(ui.actionReloadFilter, &QAction::triggered, this, &C::reloadFilter);
    connect(ui.donateButton, &QPushButton::clicked, this, &C::donate);
    connect(ui.actionDonate, &QAction::triggered, this, &C::donate);
    connect(ui.startButton, &QPushButton::clicked, this, &C::startBatch);
    connect(ui.actionStart, &QAction::triggered, this, &C::startBatch);
    connect(ui.actionQuit, &QAction::triggered, this, &QMainWindow::close);
    connect(ui.actionAbout, &QAction::triggered, this, &C::showAbout);
    connect(ui.actionManual, &QAction::triggered, this, &C::openManual);
    connectAttachToClusterBatch(ui.actionAttachClusterBatch, this, mDesktop);
    connectClusterChoice(this, ui.mRenderOnPopup, ui.clusterSettingsButton);

    connect(ui.mPresetsPopup, &QComboBox::activated, this, &C::setCurrentPreset);
    connect(ui.mFileNameSuffixPopup, &QComboBox::activated, this, &C::suffixStyleChanged);

    connect(ui.saveSLButton, &QPushButton::clicked, this, &C::saveSL);
    connect(ui.saveISLButton, &QPushButton::clicked, this, &C::saveISL);
    connect(ui.saveASLButton, &QPushButton::clicked, this, &C::saveASL);
    connect(ui.saveCHKButton, &QPushButton::clicked, this, &C::saveCHK);
    connect(ui.saveVARButton, &QPushButton::clicked, this, &C::saveVAR);

    connect(ui.mList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &C::tableViewSelectionDidChange);

    // Only the user's own edits are checked (textEdited); texts that kvbatch
    // sets itself are not.
    for (QLineEdit* field : filteredFields()) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    }

    connect(&mRunner, &RenderRunner::output, this, [this](const QString& text) { mDesktop.log(text); });
    connect(&mRunner, &RenderRunner::trace, this, [this](const QString& line) { mDesktop.log(line); });
    connect(&mRunner, &RenderRunner::progressLine, mSheet, &ProgressSheet::showProgressLine);
    connect(&mRunner, &RenderRunner::finished, this, &C::batchEnded);
    connect(ui.mSeedModePopup, &QComboBox::activated, this, &C::seedModeChanged);

    // What the images will be called follows every field that names them.
    for (QLineEdit* field : {ui.mFrameCountField, ui.mFileNamePrefixField})
        connect(field, &QLineEdit::textChanged, this, &C::showImageNames);
    for (QComboBox* popup : {ui.mFileNameSuffixPopup, ui.mFileTypePopup})
        connect(popup, &QComboBox::currentIndexChanged, this, &C::showImageNames);

    ui.mList->installEventFilter(this);
    ui.mList->viewport()->installEventFilter(this);
    installEventFilter(this);
}

bool BatchController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && filterDropEvent(event))
        return true;
    if (watched == ui.mList && event->type() == QEvent::KeyPress && tableKeyPressed(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == ui.mList->viewport() && event->type() == QEvent::Resize)
        fitTableColumns();
    if (watched == this && event->type() == QEvent::Show && !std::exchange(mPanesPlaced, true))
        placePanes();
    if (event->type() == QEvent::FocusIn) {
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            controlTextDidBeginEditing(field);
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
        // The text as it stands before each key: keys can reach a field
        // that never had the focus (a window that is not active), or one
        // kvbatch has set since, and a refused key must put back this text.
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            controlTextDidBeginEditing(field);
    } else if (event->type() == QEvent::Drop) {
        // Text dropped on a field that is not being edited starts an edit
        // there, as a click would, so that a rejected drop puts back this
        // field's own text.
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field && !field->hasFocus()) {
            field->setFocus(Qt::OtherFocusReason);
            controlTextDidBeginEditing(field);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void BatchController::closeEvent(QCloseEvent* event)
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
    if (!std::exchange(mCloseAnswered, false) && (hasUnsavedChanges() || (!mSetupPath && rowsCarrySettings()))) {
        event->ignore();
        askBeforeReplacingRows([this] {
            mCloseAnswered = true;
            close();
        });
        return;
    }
    storeWindowFrame();
    QMainWindow::closeEvent(event);
    windowWillClose(this);
}

void BatchController::storeWindowFrame()
{
    QSettings settings;
    settings.setValue(QLatin1String(kWindowGeometryKey), saveGeometry());
    // The Mode column as the room it is given: its own width may stand at
    // the header's minimum past the table's edge.
    const int control = ui.mList->columnWidth(kParamColumn);
    const int room = ui.mList->viewport()->width() - ui.mList->columnWidth(kCheckColumn);
    settings.setValue(QLatin1String(kColumnWidthsKey), QVariantList{control, std::max(1, room - control)});
    settings.setValue(QLatin1String(kPaneSizesKey),
                      QVariantList{ui.mainSplitter->saveState(), ui.middleSplitter->saveState()});
    syncSettings(settings);
}

void BatchController::restoreWindowFrame()
{
    QSettings settings;
    const QVariantList widths = settings.value(QLatin1String(kColumnWidthsKey)).toList();
    if (widths.size() == 2) {
        const double control = widths[0].toDouble();
        const double mode = widths[1].toDouble();
        if (control > 0 && mode > 0)
            mControlColumnShare = std::clamp(control / (control + mode), 0.1, 0.9);
    }
    const QVariantList panes = settings.value(QLatin1String(kPaneSizesKey)).toList();
    mPanesPlaced = panes.size() == 2 && ui.mainSplitter->restoreState(panes[0].toByteArray())
                   && ui.middleSplitter->restoreState(panes[1].toByteArray());
    // Qt moves a stored frame back onto a screen that has since shrunk.
    if (restoreGeometry(settings.value(QLatin1String(kWindowGeometryKey)).toByteArray()))
        return;
    // A first start: the layout's size where the screen has room for it
    // and its window frame, in the middle of the screen.
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QSize frame(8, 48);
    const QSize size = this->size().boundedTo(room.size() - frame).expandedTo(minimumSizeHint());
    resize(size);
    move(room.topLeft()
         + QPoint(std::max(0, (room.width() - size.width()) / 2),
                  std::max(0, (room.height() - size.height() - frame.height()) / 2)));
}

void BatchController::placePanes()
{
    // The table and the range pane come first: the options get at least a
    // third of the height and at most what they need; they scroll.
    const QList<int> sizes = ui.mainSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int options = std::clamp(total - ui.middleSplitter->sizeHint().height(), total / 3,
                                   std::max(total / 3, ui.optionsScroll->sizeHint().height()));
    ui.mainSplitter->setSizes({total - options, options});
}

void BatchController::fitTableColumns()
{
    const int room = ui.mList->viewport()->width() - ui.mList->columnWidth(kCheckColumn);
    if (room <= 0)
        return;
    // The Mode column takes the rest: it is the header's last, stretching
    // section.
    mFittingColumns = true;
    ui.mList->setColumnWidth(kParamColumn, int(std::lround(room * mControlColumnShare)));
    mFittingColumns = false;
}

void BatchController::restoreSession()
{
    avoidUnusableSettingsFile(mDesktop);
    restoreClusterChoice(this);
    QSettings settings;
    // A stored value of another type (a list, a number) is not a path.
    auto stored = [&settings](const char* key) -> std::optional<QString> {
        const QVariant value = settings.value(QLatin1String(key));
        if (!value.isValid() || value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };

    mToolPath = stored(kToolPathKey);
    if (mToolPath)
        ui.mToolPathField->setText(*mToolPath);
    mOutputPath = stored(kOutputPathKey);
    if (mOutputPath)
        ui.mOutputDirField->setText(*mOutputPath);
    mImagePath = stored(kImagePathKey);
    if (mImagePath)
        ui.mInputImageField->setText(*mImagePath);
    mFilterPath = stored(kFilterPathKey);
    if (mFilterPath && !mFilterPath->isEmpty() && QFileInfo::exists(*mFilterPath)) {
        ui.mFilterField->setText(*mFilterPath);
        loadFilterXML();
        setCurrentPreset();
    }

    mFrameMaxFormat = ui.mFrameMaxField->text();
    suffixStyleChanged();
    seedModeChanged();
    showEditorForSelection();
    showRecentSetups();
    showStartHint();
    showEmptyTableHint();
    showFilterTitle();
    restoreWindowFrame();
}

void BatchController::showApplicationErrorAlert(const QString& title, const QString& message, const QString& detail)
{
    mDesktop.beep();
    mDesktop.alert(this, title, message, detail);
}

void BatchController::windowWillClose(QObject* window)
{
    if (window == this)
        QCoreApplication::quit();
}
