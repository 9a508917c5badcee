#include "window/preview/frame_preview.h"

#include "core/batch/frame_task.h"

#include <QDir>
#include <QFormLayout>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

FramePreview::FramePreview(RandomSource& random, std::function<BatchSetup()> setupFromWindow, const QString& folder,
                           QWidget* parent)
    : QGroupBox(QStringLiteral("Preview"), parent)
    , mRandom(random)
    , mSetupFromWindow(std::move(setupFromWindow))
    , mFolder(folder)
{
    mFrameField = new QLineEdit(this);
    mFrameField->setObjectName(QStringLiteral("mPreviewFrameField"));
    mFrameField->setPlaceholderText(QStringLiteral("1"));
    mFrameField->setValidator(new QIntValidator(1, 1 << 30, mFrameField));
    mFrameField->setAccessibleName(QStringLiteral("Preview frame"));
    mFrameField->setAccessibleDescription(QStringLiteral("The frame of the next batch the preview renders; empty: 1"));
    mSizeField = new QLineEdit(this);
    mSizeField->setObjectName(QStringLiteral("mPreviewSizeField"));
    mSizeField->setPlaceholderText(QString::number(kDefaultLongSide));
    mSizeField->setValidator(new QIntValidator(1, 8192, mSizeField));
    mSizeField->setAccessibleName(QStringLiteral("Preview size"));
    mSizeField->setAccessibleDescription(QStringLiteral("The preview's long side in pixels; empty: 256"));
    mImageLabel = new QLabel(this);
    mImageLabel->setObjectName(QStringLiteral("mPreviewImage"));
    mImageLabel->setAlignment(Qt::AlignCenter);
    mImageLabel->setWordWrap(true);
    mImageLabel->setMinimumSize(kDefaultLongSide, kDefaultLongSide);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Frame:"), mFrameField);
    fields->addRow(QStringLiteral("Long side:"), mSizeField);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(mImageLabel, 1);

    connect(mFrameField, &QLineEdit::editingFinished, this, &FramePreview::renderIfShown);
    connect(mSizeField, &QLineEdit::editingFinished, this, &FramePreview::renderIfShown);
    connect(&mRunner, &RenderRunner::finished, this, &FramePreview::runEnded);
}

void FramePreview::render()
{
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
    if (mFolder.isEmpty()) {
        showLine(QStringLiteral("There is no cache folder to render the preview into"));
        return;
    }
    BatchRequest request;
    request.setup = mSetupFromWindow();
    BatchSetup& setup = request.setup;
    const int32_t frame = mFrameField->text().isEmpty() ? 1 : mFrameField->text().toInt();
    if (frame < 1 || frame > setup.frameCount) {
        showLine(QStringLiteral("The batch has frames 1 to %1").arg(setup.frameCount));
        return;
    }
    // The batch's shape at the long side asked for.
    const int longSide = mSizeField->text().isEmpty() ? kDefaultLongSide : mSizeField->text().toInt();
    const double width = setup.width.toDouble();
    const double height = setup.height.toDouble();
    if (width > 0 && height > 0 && longSide > 0) {
        const double scale = longSide / std::max(width, height);
        setup.width = QString::number(std::max(1L, std::lround(width * scale)));
        setup.height = QString::number(std::max(1L, std::lround(height * scale)));
    }
    // The folder is the preview's alone: what an earlier preview left goes.
    QDir(mFolder).removeRecursively();
    QDir().mkpath(mFolder);
    setup.outputFolder = mFolder;
    setup.manifest = false;
    // The run file stays beside the image: what the preview rendered can be read.
    setup.cleanup = false;
    request.options.onlyFrames = {frame - 1};
    request.options.manifest = false;
    request.createFolder = true;
    request.earlier = EarlierFiles::Replace;
    const BatchPlan plan = planBatch(request);
    if (plan.refused) {
        showLine(plan.refused->message);
        return;
    }
    if (!plan.ready()) {
        showLine(QStringLiteral("The preview folder %1 cannot be used").arg(QDir::toNativeSeparators(mFolder)));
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
    mImage = QDir(mFolder).filePath(imageNameForIndex(started.setup, frame - 1));
    mRun = std::move(started);
    mImageLabel->setText(QStringLiteral("Rendering frame %1…").arg(frame));
    ++mRunsStarted;
    mRunner.start(mRun.job);
}

void FramePreview::runEnded(const RunEnd& end)
{
    finishBatch(mRun, end.succeeded());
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
    mImageLabel->setPixmap(QPixmap::fromImage(image));
    mImageLabel->setAccessibleName(QStringLiteral("Preview of frame %1").arg(mRun.options.onlyFrames.front() + 1));
    emit shown();
}

void FramePreview::showLine(const QString& line)
{
    mImageLabel->setPixmap(QPixmap());
    mImageLabel->setText(line);
    emit shown();
}
