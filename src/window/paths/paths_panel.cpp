#include "window/paths/paths_panel.h"

#include "core/batch/batch_gate.h"
#include "ui_paths_panel.h"
#include "window/filter/filter_session.h"
#include "window/paths/choosers.h"
#include "window/platform/desktop.h"
#include "window/setup/settings_file.h"
#include "window/setup/setup_document.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStyle>

namespace {

// A chosen path goes into the panel's own, the text field and the store.
void takeChosenPath(const QString& path, const char* key, std::optional<QString>& field, QLineEdit* textField)
{
    field = path;
    textField->setText(path);
    QSettings settings;
    settings.setValue(QLatin1String(key), path);
    syncSettings(settings, *textField);
}

// The user's own render tool: the one the chooser stored, if any.
std::optional<QString> storedTool()
{
    const QVariant value = QSettings().value(QLatin1String(kToolPathKey));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

void storePath(QSettings& settings, const char* key, const std::optional<QString>& path)
{
    if (path)
        settings.setValue(QLatin1String(key), *path);
    else
        settings.remove(QLatin1String(key));
}

// A stored value of another type (a list, a number) is not a path.
std::optional<QString> storedPath(const QSettings& settings, const char* key)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

}  // namespace

PathsPanel::PathsPanel(QWidget* parent)
    : QGroupBox(parent)
    , ui(std::make_unique<Ui::PathsPanel>())
{
    ui->setupUi(this);
    // The render tool field says at once when the tool cannot run.
    mToolWarning = ui->mToolPathField->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                                 QLineEdit::TrailingPosition);
    mToolWarning->setObjectName(QStringLiteral("toolWarning"));
    mToolWarning->setVisible(false);
}

PathsPanel::~PathsPanel() = default;

void PathsPanel::attach(Desktop& desktop, FilterSession& filter, SetupDocument& setup)
{
    mDesktop = &desktop;
    mFilter = &filter;
    mSetup = &setup;
    using P = PathsPanel;
    connect(ui->chooseToolButton, &QPushButton::clicked, this, &P::setRenderTool);
    connect(ui->chooseOutputButton, &QPushButton::clicked, this, &P::setOutputDir);
    connect(ui->chooseImageButton, &QPushButton::clicked, this, &P::setImageFile);
    connect(ui->clearImageButton, &QPushButton::clicked, this, &P::clearImage);
    connect(ui->chooseFilterButton, &QPushButton::clicked, this, &P::setFilter);
    connect(ui->reloadFilterButton, &QPushButton::clicked, this, &P::reloadAsked);
    connect(&filter, &FilterSession::changed, this, &PathsPanel::showStartHint);
    connect(ui->mToolPathField, &QLineEdit::editingFinished, this,
            [this] { takeTypedPath(ui->mToolPathField, mToolPath, false, &P::toolChosen); });
    connect(ui->mOutputDirField, &QLineEdit::editingFinished, this,
            [this] { takeTypedPath(ui->mOutputDirField, mOutputPath, true, &P::outputFolderChosen); });
    connect(ui->mInputImageField, &QLineEdit::editingFinished, this,
            [this] { takeTypedPath(ui->mInputImageField, mImagePath, false, &P::imageChosen); });
    connect(ui->mFilterField, &QLineEdit::editingFinished, this,
            [this] { takeTypedPath(ui->mFilterField, mFilter->path(), false, &P::filterChosen); });
}

void PathsPanel::takeTypedPath(QLineEdit* field, const std::optional<QString>& current, bool folder, Chosen chosen)
{
    const QString typed = field->text().trimmed();
    if (typed == current.value_or(QString()))
        return;
    const QString shown = current.value_or(QString());
    if (typed.isEmpty()) {
        if (field == ui->mInputImageField)
            clearImage();
        else
            field->setText(shown);
        return;
    }
    // As the chooser gives it: absolute, without "." and "..".
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(typed))));
    // A folder that is not there yet is asked about at Start, as a chosen
    // one that has gone since is.
    const bool takes = folder ? info.isDir() || !info.exists() : info.isFile();
    // The field shows what is chosen until the choice is taken: a filter
    // whose question is cancelled keeps the one it had.
    field->setText(shown);
    if (!takes) {
        mDesktop->showProblem(
            window(), {QStringLiteral("Error:"),
                       folder ? QStringLiteral("%1 is a file, not a folder.").arg(QDir::toNativeSeparators(typed))
                              : QStringLiteral("There is no file %1.").arg(QDir::toNativeSeparators(typed))});
        return;
    }
    (this->*chosen)(info.filePath());
}

bool PathsPanel::restorePaths()
{
    const QSettings settings;
    mToolPath = storedPath(settings, kToolPathKey);
    if (mToolPath)
        ui->mToolPathField->setText(*mToolPath);
    mOutputPath = storedPath(settings, kOutputPathKey);
    if (mOutputPath)
        ui->mOutputDirField->setText(*mOutputPath);
    mImagePath = storedPath(settings, kImagePathKey);
    if (mImagePath)
        ui->mInputImageField->setText(*mImagePath);
    // A stored filter that is gone is remembered, but neither shown nor
    // loaded.
    const std::optional<QString> filter = storedPath(settings, kFilterPathKey);
    mFilter->setPath(filter);
    if (!filter || filter->isEmpty() || !QFileInfo::exists(*filter))
        return false;
    ui->mFilterField->setText(*filter);
    return true;
}

void PathsPanel::setToolPath(const std::optional<QString>& path)
{
    mToolPath = path;
    ui->mToolPathField->setText(path.value_or(QString()));
    showStartHint();
}

void PathsPanel::setOutputPath(const std::optional<QString>& path)
{
    mOutputPath = path;
    ui->mOutputDirField->setText(path.value_or(QString()));
    showStartHint();
}

void PathsPanel::setImagePath(const std::optional<QString>& path)
{
    mImagePath = path;
    ui->mInputImageField->setText(path.value_or(QString()));
}

void PathsPanel::readInto(BatchSetup& setup) const
{
    setup.toolPath = mToolPath;
    setup.outputFolder = mOutputPath;
    setup.inputImage = mImagePath;
}

void PathsPanel::show(const BatchSetup& setup)
{
    setToolPath(setup.toolPath);
    setOutputPath(setup.outputFolder);
    setImagePath(setup.inputImage);
    ui->mFilterField->setText(setup.filterPath.value_or(QString()));
}

void PathsPanel::storeOpenedPaths(const BatchSetup& setup)
{
    QSettings settings;
    if (!setup.toolPath || toolConfirmed(*setup.toolPath))
        storePath(settings, kToolPathKey, setup.toolPath);
    storePath(settings, kOutputPathKey, setup.outputFolder);
    storePath(settings, kImagePathKey, setup.inputImage);
    storePath(settings, kFilterPathKey, setup.filterPath);
    syncSettings(settings, *this);
}

void PathsPanel::openChooser(OpenPanelRequest request, const QString& title, Chosen chosen)
{
    // The chooser sheet is a child of the window, so it cannot outlive the
    // panel its completion calls. OK calls `chosen` with the first path;
    // Cancel does nothing.
    request.title = title;
    mDesktop->openPanel(window(), request, [this, chosen](const QStringList& filenames) {
        if (!filenames.isEmpty())
            (this->*chosen)(filenames.first());
    });
}

void PathsPanel::rememberConfirmedTool(const QString& tool)
{
    QSettings settings;
    QStringList tools = settings.value(QLatin1String(kConfirmedToolsKey)).toStringList();
    if (tools.contains(tool))
        return;
    tools << tool;
    settings.setValue(QLatin1String(kConfirmedToolsKey), tools);
    syncSettings(settings, *this);
}

void PathsPanel::setRenderTool()
{
    openChooser(chooserRequest(mToolPath, true, false), QStringLiteral("Choose the Render Tool"),
                &PathsPanel::toolChosen);
}

void PathsPanel::setOutputDir()
{
    chooseOutputDirThen({});
}

void PathsPanel::chooseOutputDirThen(std::function<void()> goOn)
{
    OpenPanelRequest request = chooserRequest(mOutputPath, false, true);
    request.title = QStringLiteral("Choose the Output Folder");
    mDesktop->openPanel(window(), request, [this, goOn](const QStringList& filenames) {
        if (filenames.isEmpty())
            return;
        outputFolderChosen(filenames.first());
        if (goOn)
            goOn();
    });
}

void PathsPanel::setImageFile()
{
    OpenPanelRequest request = chooserRequest(mImagePath, true, false);
    request.nameFilters = imageNameFilters();
    openChooser(request, QStringLiteral("Choose the Input Image"), &PathsPanel::imageChosen);
}

void PathsPanel::setFilter()
{
    openChooser(chooserRequest(mFilter->path(), true, false, {QStringLiteral("kvxml")}),
                QStringLiteral("Choose the Filter"), &PathsPanel::filterChosen);
}

void PathsPanel::clearImage()
{
    mImagePath.reset();
    ui->mInputImageField->setText(QString());
    QSettings settings;
    settings.remove(QLatin1String(kImagePathKey));
    syncSettings(settings, *this);
    mSetup->noteSetupChange();
}

void PathsPanel::toolChosen(const QString& path)
{
    // A tool chosen by hand stays confirmed after another is chosen.
    takeChosenPath(path, kToolPathKey, mToolPath, ui->mToolPathField);
    rememberConfirmedTool(path);
    showStartHint();
    mSetup->noteSetupChange();
}

void PathsPanel::outputFolderChosen(const QString& path)
{
    takeChosenPath(path, kOutputPathKey, mOutputPath, ui->mOutputDirField);
    showStartHint();
    mSetup->noteSetupChange();
}

void PathsPanel::imageChosen(const QString& path)
{
    takeChosenPath(path, kImagePathKey, mImagePath, ui->mInputImageField);
    mSetup->noteSetupChange();
}

void PathsPanel::filterChosen(const QString& path)
{
    // Asked before anything changes: Cancel leaves the filter and its rows.
    mSetup->askBeforeReplacingRows([this, path] {
        // Stored before loading, so a filter that fails to load stays chosen.
        std::optional<QString> chosen;
        takeChosenPath(path, kFilterPathKey, chosen, ui->mFilterField);
        mFilter->setPath(chosen);
        mFilter->load();
        mSetup->noteSetupChange();
    });
}

void PathsPanel::showStartHint()
{
    QStringList missing;
    if (!mToolPath || mToolPath->isEmpty())
        missing << QStringLiteral("a render tool");
    else if (const QString problem = renderToolProblem(*mToolPath); !problem.isEmpty())
        missing << QStringLiteral("a render tool that runs (%1)").arg(problem);
    if (!mOutputPath || mOutputPath->isEmpty())
        missing << QStringLiteral("an output folder");
    if (!mFilter->document())
        missing << QStringLiteral("a filter");

    // The tool's own problem also shows at its field; so does a tool that
    // came with a setup and has never run here: Start asks about it first.
    QString toolWarning = mToolPath && !mToolPath->isEmpty() ? renderToolProblem(*mToolPath) : QString();
    if (toolWarning.isEmpty() && mToolPath && !mToolPath->isEmpty() && !toolConfirmed())
        toolWarning = QStringLiteral("This setup runs %1 as its render tool").arg(*mToolPath);
    mToolWarning->setVisible(!toolWarning.isEmpty());
    mToolWarning->setToolTip(toolWarning);

    if (missing.isEmpty()) {
        ui->mStartHintField->hide();
        return;
    }
    QString list = missing.takeLast();
    if (!missing.isEmpty())
        list = missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    ui->mStartHintField->setText(QStringLiteral("To start: choose ") + list);
    ui->mStartHintField->show();
}

bool PathsPanel::toolConfirmed(const QString& tool) const
{
    if (storedTool() == tool || mToolAnswers.value(tool, SetupToolAnswer::Cancel) == SetupToolAnswer::RunIt)
        return true;
    return QSettings().value(QLatin1String(kConfirmedToolsKey)).toStringList().contains(tool);
}

void PathsPanel::confirmSetupTool(std::function<void()> goOn)
{
    std::optional<QString> tool = mToolPath;
    // Once answered, asked again: the answer then says which tool goes on.
    if (!confirmBatchTool(tool, [this, goOn] { confirmSetupTool(goOn); }))
        return;
    if (tool != mToolPath) {
        mToolPath = tool;
        ui->mToolPathField->setText(tool.value_or(QString()));
        showStartHint();
        mSetup->noteSetupChange();
    }
    goOn();
}

bool PathsPanel::confirmBatchTool(std::optional<QString>& tool, std::function<void()> again)
{
    if (!tool || tool->isEmpty() || toolConfirmed(*tool))
        return true;
    const std::optional<QString> own = storedTool();
    if (own && mToolAnswers.value(*tool, SetupToolAnswer::Cancel) == SetupToolAnswer::KeepMyTool) {
        tool = own;
        return true;
    }
    const QString asked = *tool;
    mDesktop->askAboutSetupTool(window(), asked, [this, asked, again](SetupToolAnswer answer) {
        if (answer == SetupToolAnswer::Cancel)
            return;
        // Without a tool of their own there is nothing to keep: the batch
        // stops as it does before any tool is chosen.
        if (answer == SetupToolAnswer::KeepMyTool && !storedTool()) {
            mDesktop->showProblem(window(), noToolChosen());
            return;
        }
        // Kept for this window even when the store cannot be written, so
        // that `again` does not ask once more.
        mToolAnswers.insert(asked, answer);
        if (answer == SetupToolAnswer::RunIt) {
            rememberConfirmedTool(asked);
            showStartHint();
        }
        again();
    });
    return false;
}
