#pragma once
// Closing a window while one of its cluster sheets still follows a job:
// the window asks whether to cancel the job or leave it running. Leave
// Running does what the sheet's button of that name does (the batch record
// in the output folder stays, so File > Attach to Cluster Batch… or
// `kvbatch-cli attach` follow the job again) and the window closes; Cancel
// Cluster Job aborts as the sheet's Abort does and closes the window once
// the scheduler lists none of the job's tasks; Keep Window Open changes
// nothing.

class Desktop;
class QWidget;

// True when no cluster sheet of `window` follows a job, so it may close.
// Otherwise false: `desktop` asks the question on `window` (once, however
// often this is asked, and not while a sheet asks its own), and its answer
// closes the window again.
bool clusterJobsLetWindowClose(QWidget* window, Desktop& desktop);

// The question of clusterJobsLetWindowClose is open on `window`.
bool windowAsksAboutClusterJobs(const QWidget* window);
