#pragma once
// The events of a batch while it renders (batch_events.h): "progress" as
// the frames done change, with the pace, and "frame-done" as each frame's
// image appears in the folder, looked for whenever the count of frames done
// moves, once more at the end and, for a local run, every second besides
// (a tool need not say how far it is). A cluster batch's folder is on a
// shared file system, where every look costs the server: it is looked at
// only when the count moves. Made only with --events json.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <utility>
#include <vector>

struct BatchSetup;
struct WriteOptions;

// Each frame of the batch `setup` writes with `options`, and the path of
// its image.
std::vector<std::pair<int32_t, QString>> frameImages(const BatchSetup& setup, const WriteOptions& options);

class EventReporter : public QObject {
    Q_OBJECT
public:
    // `lookEverySecond`: look for the images between the moves of the count too.
    EventReporter(std::vector<std::pair<int32_t, QString>> images, bool lookEverySecond, QObject* parent = nullptr);

    // The run begins: the clock starts, and so does the look for images.
    void start();
    // The frames done now, of the frames being rendered, and the percentage
    // of them; sent when either has changed.
    void progress(int framesDone, int percent);
    // The run is over: the images that have appeared since the last look.
    void finish();

private:
    void lookForImages();

    std::vector<std::pair<int32_t, QString>> mPending;  // in frame order
    int mFrames;
    QElapsedTimer mClock;
    bool mLookEverySecond;
    QTimer mLook;
    int mFramesDone = -1;
    int mPercent = -1;
};
