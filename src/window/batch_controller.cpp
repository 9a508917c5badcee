#include "window/batch_controller.h"

#include "window/choosers.h"
#include "window/editing/parameter_table_model.h"
#include "window/kvbatch_icon.h"
#include "window/platform/desktop.h"
#include "window/platform/number_formatter.h"
#include "window/sheet/progress_sheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSettings>
#include <utility>

BatchController::BatchController(Desktop& desktop, QWidget* parent)
    : QMainWindow(parent)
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
    QHeaderView* header = ui.mList->horizontalHeader();
    header->setSectionResizeMode(mCheckColumn, QHeaderView::ResizeToContents);
    // Every row's check box has the same width: the rows in view tell it, and
    // a long list need not be measured row by row on every reload.
    header->setResizeContentsPrecision(0);
    header->setSectionResizeMode(mParamColumn, QHeaderView::Interactive);
    ui.mList->setColumnWidth(mParamColumn, 220);
    ui.mList->verticalHeader()->setDefaultSectionSize(ui.mList->fontMetrics().height() + 8);

    mFramesFormatter = new NumberFormatter(ui.mFrameCountField);
    new NumberFormatter(ui.mISL_FromField);
    new NumberFormatter(ui.mISL_ToField);

    connectActions();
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

    connect(ui.mPresetsPopup, &QComboBox::activated, this, &C::setCurrentPreset);
    connect(ui.mFileNameSuffixPopup, &QComboBox::activated, this, &C::suffixStyleChanged);

    connect(ui.saveSLButton, &QPushButton::clicked, this, &C::saveSL);
    connect(ui.saveISLButton, &QPushButton::clicked, this, &C::saveISL);
    connect(ui.saveASLButton, &QPushButton::clicked, this, &C::saveASL);
    connect(ui.saveCHKButton, &QPushButton::clicked, this, &C::saveCHK);
    connect(ui.saveVARButton, &QPushButton::clicked, this, &C::saveVAR);

    connect(ui.mList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &C::tableViewSelectionDidChange);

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

    installEventFilter(this);
}

bool BatchController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && filterDropEvent(event))
        return true;
    if (event->type() == QEvent::FocusIn) {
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
    // The answer closes the window again, this time without asking.
    if (!std::exchange(mCloseAnswered, false) && hasUnsavedChanges()) {
        event->ignore();
        askToSaveChanges([this] {
            mCloseAnswered = true;
            close();
        });
        return;
    }
    QMainWindow::closeEvent(event);
    windowWillClose(this);
}

void BatchController::restoreSession()
{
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
}

void BatchController::showApplicationErrorAlert(const QString& title, const QString& message)
{
    mDesktop.beep();
    mDesktop.alert(this, title, message);
}

void BatchController::windowWillClose(QObject* window)
{
    if (window == this)
        QCoreApplication::quit();
}
