#include "window/preview/frame_preview.h"

#include "ui_frame_preview.h"

#include "core/batch/frame_task.h"

#include <QDir>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>
#include <utility>

FramePreview::FramePreview(RandomSource& random, std::function<BatchSetup()> setupFromWindow, ConfirmTool confirmTool,
                           const QString& root, QWidget* parent)
    : QGroupBox(parent)
    , mRandom(random)
    , mSetupFromWindow(std::move(setupFromWindow))
    , mConfirmTool(std::move(confirmTool))
    , mRoot(root)
    , ui(std::make_unique<Ui::FramePreview>())
{
    ui->setupUi(this);
    ui->mPreviewFrameField->setValidator(new QIntValidator(0, 1 << 30, ui->mPreviewFrameField));
    ui->mPreviewSizeField->setValidator(new QIntValidator(1, 8192, ui->mPreviewSizeField));

    connect(ui->mPreviewFrameField, &QLineEdit::editingFinished, this, &FramePreview::renderIfShown);
    connect(ui->mPreviewSizeField, &QLineEdit::editingFinished, this, &FramePreview::renderIfShown);
    connect(&mRunner, &RenderRunner::finished, this, &FramePreview::runEnded);
}

// The runner, declared after the folder, goes first: the tool is killed
// before its folder is removed.
FramePreview::~FramePreview() = default;

void FramePreview::removeFolder()
{
    mPending = false;
    if (mRunner.isRunning()) {
        mRemoving = true;
        mRunner.abort();
        return;
    }
    mFolder.reset();
}

void FramePreview::render()
{
    mConfirmTool([this] { renderConfirmed(); });
}

void FramePreview::renderConfirmed()
{
    mRemoving = false;
    show();
    if (mRunner.isRunning()) {
        // The latest change wins: the run in progress is not worth finishing.
        mPending = true;
        mRunner.abort();
        return;
    }
    startRun();
}

void FramePreview::renderIfShown()
{
    if (isVisible())
        render();
}

void FramePreview::startRun()
{
    mPending = false;
    if (!mFolder && !mRoot.isEmpty())
        mFolder.emplace(mRoot);
    const QString folder = this->folder();
    if (folder.isEmpty()) {
        // Tried again at the next preview.
        mFolder.reset();
        showLine(QStringLiteral("There is no cache folder to render the preview into"));
        return;
    }
    BatchRequest request;
    request.setup = mSetupFromWindow();
    BatchSetup& setup = request.setup;
    const QString frameText = ui->mPreviewFrameField->text();
    // Frames go by their number in the batch, from 0, as the gallery and
    // the manifest count them.
    const int32_t frame = frameText.isEmpty() ? 0 : frameText.toInt();
    if (frame < 0 || frame >= setup.frameCount) {
        showLine(QStringLiteral("The batch has frames 0 to %1").arg(setup.frameCount - 1));
        return;
    }
    // The batch's shape at the long side asked for.
    const QString sizeText = ui->mPreviewSizeField->text();
    const int longSide = sizeText.isEmpty() ? kDefaultLongSide : sizeText.toInt();
    const double width = setup.width.toDouble();
    const double height = setup.height.toDouble();
    if (width > 0 && height > 0 && longSide > 0) {
        const double scale = longSide / std::max(width, height);
        setup.width = QString::number(std::max(1L, std::lround(width * scale)));
        setup.height = QString::number(std::max(1L, std::lround(height * scale)));
    }
    // The folder is this window's alone: what its earlier preview left goes.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    setup.outputFolder = folder;
    setup.manifest = false;
    // The run file stays beside the image: what the preview rendered can be read.
    setup.cleanup = false;
    request.options.onlyFrames = {frame};
    request.options.manifest = false;
    request.createFolder = true;
    request.earlier = EarlierFiles::Replace;
    const BatchPlan plan = planBatch(request);
    if (plan.refused) {
        showLine(plan.refused->message);
        return;
    }
    if (!plan.ready()) {
        showLine(QStringLiteral("The preview folder %1 cannot be used").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // The generator draws from the process's one stream, which need not
    // stand where the window's count says: the copy is set to the state the
    // batch would start from, and the window's state is put back after.
    const RandomState before = mRandom.state();
    RandomSource copy(0);
    copy.restore(plan.setup.fixedSeed ? plan.setup.random : before);
    StartedBatch started = startPlannedBatch(plan, copy);
    mRandom.restore(before);
    if (started.error) {
        showLine(started.error->message);
        return;
    }
    mImage = QDir(folder).filePath(imageNameForIndex(started.setup, frame));
    mRun = std::move(started);
    ui->mPreviewImage->setText(QStringLiteral("Rendering frame %1…").arg(frame));
    ++mRunsStarted;
    mRunner.start(mRun.job);
}

void FramePreview::runEnded(const RunEnd& end)
{
    finishBatch(mRun, end.succeeded());
    if (std::exchange(mRemoving, false)) {
        mFolder.reset();
        return;
    }
    if (mPending) {
        startRun();
        return;
    }
    if (!end.succeeded()) {
        const QStringList lines = mRunner.outputTail().split(QRegularExpression(QStringLiteral("[\r\n]")),
                                                             Qt::SkipEmptyParts);
        showLine(end.startFailure  ? *end.startFailure
                 : lines.isEmpty() ? QStringLiteral("The render tool failed")
                                   : lines.last().trimmed());
        return;
    }
    const QImage image(mImage);
    if (image.isNull()) {
        showLine(QStringLiteral("The render tool made no image %1").arg(QDir::toNativeSeparators(mImage)));
        return;
    }
    ui->mPreviewImage->setPixmap(QPixmap::fromImage(image));
    ui->mPreviewImage->setAccessibleName(QStringLiteral("Preview of frame %1").arg(mRun.options.onlyFrames.front()));
    emit shown();
}

void FramePreview::showLine(const QString& line)
{
    ui->mPreviewImage->setPixmap(QPixmap());
    ui->mPreviewImage->setText(line);
    emit shown();
}
