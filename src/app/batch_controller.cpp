#include "app/batch_controller.h"

#include "app/choosers.h"
#include "app/kvbatch_icon.h"
#include "editing/parameter_table_model.h"
#include "platform/desktop.h"
#include "platform/number_formatter.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QSettings>

#include <cstdlib>

BatchController::BatchController(Desktop& desktop, QObject* parent)
    : QObject(parent)
    , mDesktop(desktop)
{
    // Seeded once per process, from the clock in whole seconds: two starts
    // within the same second draw the same random sequence. The seconds are
    // taken modulo 2^32, which a double converted straight to unsigned is not.
    srandom(unsigned(uint32_t(QDateTime::currentSecsSinceEpoch())));
}

BatchController::~BatchController()
{
    // The render tool must not outlive the controller that follows it.
    if (mTask) {
        mTask->disconnect(this);
        mTask->kill();
        mTask->waitForFinished(2000);
    }
    // The window owns the sheet, every outlet and any open alert.
    const std::unique_ptr<QMainWindow> window(mWindow);
}

void BatchController::loadWindow()
{
    mWindow = new QMainWindow;
    Ui::MainWindow::setupUi(mWindow);
    mWindow->setWindowIcon(kvbatchIcon());
    mWindow->setAcceptDrops(true);
    mSheet = new QDialog(mWindow);
    Ui::ProgressSheet::setupUi(mSheet);

    mTableModel = new ParameterTableModel(*this);
    mList->setModel(mTableModel);
    mList->horizontalHeader()->setSectionResizeMode(mCheckColumn, QHeaderView::ResizeToContents);
    // Every row's check box has the same width: the rows in view tell it, and
    // a long list need not be measured row by row on every reload.
    mList->horizontalHeader()->setResizeContentsPrecision(0);
    mList->horizontalHeader()->setSectionResizeMode(mParamColumn, QHeaderView::Interactive);
    mList->setColumnWidth(mParamColumn, 220);
    mList->verticalHeader()->setDefaultSectionSize(mList->fontMetrics().height() + 8);

    mFramesFormatter = new NumberFormatter(mFrameCountField);
    new NumberFormatter(mISL_FromField);
    new NumberFormatter(mISL_ToField);

    connectActions();
    connectRangeEditors();
    awakeFromNib();
}

void BatchController::connectActions()
{
    using C = BatchController;
    connect(chooseToolButton, &QPushButton::clicked, this, &C::setRenderTool);
    connect(chooseOutputButton, &QPushButton::clicked, this, &C::setOutputDir);
    connect(chooseImageButton, &QPushButton::clicked, this, &C::setImageFile);
    connect(clearImageButton, &QPushButton::clicked, this, &C::clearImage);
    connect(chooseFilterButton, &QPushButton::clicked, this, &C::setFilter);
    connect(actionChooseFilter, &QAction::triggered, this, &C::setFilter);
    connect(reloadFilterButton, &QPushButton::clicked, this, &C::reloadFilter);
    connect(actionReloadFilter, &QAction::triggered, this, &C::reloadFilter);
    connect(donateButton, &QPushButton::clicked, this, &C::donate);
    connect(actionDonate, &QAction::triggered, this, &C::donate);
    connect(startButton, &QPushButton::clicked, this, &C::lauchBatchRenderer);
    connect(actionStart, &QAction::triggered, this, &C::lauchBatchRenderer);
    connect(actionQuit, &QAction::triggered, mWindow, &QMainWindow::close);

    connect(mPresetsPopup, &QComboBox::activated, this, &C::setCurrentPreset);
    connect(mFileNameSuffixPopup, &QComboBox::activated, this, &C::FileSuffixSet);

    connect(saveSLButton, &QPushButton::clicked, this, &C::saveSL);
    connect(saveISLButton, &QPushButton::clicked, this, &C::saveISL);
    connect(saveASLButton, &QPushButton::clicked, this, &C::saveASL);
    connect(saveCHKButton, &QPushButton::clicked, this, &C::saveCHK);
    connect(saveVARButton, &QPushButton::clicked, this, &C::saveVAR);

    connect(mList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &C::tableViewSelectionDidChange);

    // Only the user's own edits are checked (textEdited); texts that kvbatch
    // sets itself are not.
    for (QLineEdit* field : {mFileNamePrefixField, mFrameCountField, mWidthField, mHeightField}) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    }

    connect(mAbortButton, &QPushButton::clicked, this, &C::cancelBatch);
    connect(mCloseButton, &QPushButton::clicked, this, &C::sheetClose);

    mWindow->installEventFilter(this);
}

bool BatchController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mWindow && filterDropEvent(event))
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
    } else if (event->type() == QEvent::Close && watched == mWindow) {
        windowWillClose(mWindow);
    }
    return QObject::eventFilter(watched, event);
}

void BatchController::awakeFromNib()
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
        mToolPathField->setText(*mToolPath);
    mOutputPath = stored(kOutputPathKey);
    if (mOutputPath)
        mOutputDirField->setText(*mOutputPath);
    mImagePath = stored(kImagePathKey);
    if (mImagePath)
        mInputImageField->setText(*mImagePath);
    mFilterPath = stored(kFilterPathKey);
    if (mFilterPath && !mFilterPath->isEmpty() && QFileInfo::exists(*mFilterPath)) {
        mFilterField->setText(*mFilterPath);
        loadFilterXML();
        setCurrentPreset();
    }

    mFrameMaxFormat = mFrameMaxField->text();
    FileSuffixSet();
    listClick();
}

void BatchController::showApplicationErrorAlert(const QString& title, const QString& message)
{
    mDesktop.beep();
    mDesktop.alert(mWindow, title, message);
}

void BatchController::windowWillClose(QObject* window)
{
    if (window == mWindow)
        QCoreApplication::quit();
}
