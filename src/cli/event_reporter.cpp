/*
 * Turns the course of a running batch into events and watches the disk for its images. The list
 * from frameImages() becomes the reporter's pending list; the timer, progress() and finish() all
 * end in lookForImages(), which announces the images found and drops them from that list. start()
 * has to come before progress(), which reads the clock started there.
 */
#include "cli/event_reporter.h"

#include "cli/batch_events.h"
#include "core/batch/batch_outputs.h"
#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"
#include "core/batch/frame_task.h"
#include "core/platform/path_join.h"

#include <QJsonObject>

#include <algorithm>

std::vector<std::pair<int32_t, QString>> frameImages(const BatchSetup& setup, const WriteOptions& options)
{
    std::vector<std::pair<int32_t, QString>> images;
    const QString folder = setup.outputFolder.value_or(QString());
    for (const int32_t frame : writtenFrames(setup, options))
        images.emplace_back(
            frame, joinPathComponent(folder, taggedImageName(imageNameForIndex(setup, frame), options.imageTag)));
    return images;
}

// mFrames is read from mPending after the move, which works because mPending is declared before it
// in the class. It keeps the full count while mPending shrinks.
EventReporter::EventReporter(std::vector<std::pair<int32_t, QString>> images, bool lookEverySecond, QObject* parent)
    : QObject(parent)
    , mPending(std::move(images))
    , mFrames(int(mPending.size()))
    , mLookEverySecond(lookEverySecond)
{
    mLook.setInterval(1000);
    connect(&mLook, &QTimer::timeout, this, &EventReporter::lookForImages);
}

void EventReporter::start()
{
    mClock.start();
    if (mLookEverySecond && !mPending.empty())
        mLook.start();
}

void EventReporter::progress(int framesDone, int percent)
{
    // Both fields start at -1, so a first report of 0 frames and 0 percent is still sent.
    if (framesDone == mFramesDone && percent == mPercent)
        return;
    // A frame more done by the tool's count: its image is likely there.
    const bool frameMore = framesDone != mFramesDone;
    mFramesDone = framesDone;
    mPercent = percent;
    const qint64 elapsed = mClock.elapsed();
    QJsonObject fields{
        {QStringLiteral("framesDone"), framesDone},
        {QStringLiteral("frames"), mFrames},
        {QStringLiteral("percent"), percent},
        {QStringLiteral("elapsedSeconds"), double(elapsed) / 1000.0},
    };
    // One frame says too little of the pace, as beside the window's bar.
    if (framesDone >= 2 && elapsed > 0) {
        // With 4 of 10 frames done after 120000 ms, this gives 2 frames a minute and 6 * 60 / 2 =
        // 180 seconds left. At least 2 frames are done here, so the pace cannot be 0 in the
        // division.
        const double perMinute = framesDone * 60000.0 / double(elapsed);
        fields.insert(QStringLiteral("framesPerMinute"), perMinute);
        fields.insert(QStringLiteral("secondsLeft"), (mFrames - framesDone) * 60.0 / perMinute);
    }
    sendEvent(QStringLiteral("progress"), fields);
    if (frameMore)
        lookForImages();
}

void EventReporter::finish()
{
    // An image still absent at this last look gets no event.
    mLook.stop();
    lookForImages();
}

void EventReporter::lookForImages()
{
    // Moves the images not there yet to the front and those found to the back, each group still in
    // frame order. With frames 1, 2, 3 pending and only 2 on disk, the list becomes 1, 3, 2 and
    // `appeared` points at 2.
    const auto appeared = std::stable_partition(mPending.begin(), mPending.end(),
                                                [](const auto& image) { return !holdsFile(image.second); });
    for (auto image = appeared; image != mPending.end(); ++image)
        sendEvent(QStringLiteral("frame-done"),
                  QJsonObject{{QStringLiteral("frame"), image->first}, {QStringLiteral("image"), image->second}});
    // Erasing what was just sent is what keeps a frame from being announced twice.
    mPending.erase(appeared, mPending.end());
}
