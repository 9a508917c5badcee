#pragma once
// How fast a batch goes, for the line beside the progress bar: the time
// since it started, frames per minute, and the time left at that pace.
// Said only once two frames are done: one frame says too little of the pace.

#include <QString>
#include <QtGlobal>

// The frames done, of `frames`, when the tool's progress stands at
// `percent` of the whole batch.
int framesDone(int frames, int percent);

// "1:05 elapsed, 12.5 frames/min, about 0:24 left"; hours are shown once a
// time reaches one ("1:02:03"). Empty while fewer than two frames are done.
// Once every frame is done, nothing is left to say about the time left.
QString runPace(qint64 elapsedMs, int framesDone, int frames);
