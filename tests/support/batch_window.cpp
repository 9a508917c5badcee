/*
 * Opens a main window on settings prepared for a small batch, waits for that batch in a local
 * event loop, and sorts the tool's own output from the run's status lines. The settings are stored
 * first, then the window is made and loaded, then its fields are filled in. The manifest variant
 * builds on the plain one and changes what differs. Starting the batch is left to the caller,
 * between opening the window and waiting.
 */
#include "support/batch_window.h"
#include "support/window_children.h"

#include "support/recording_desktop.h"
#include "support/test_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>
#include <QTimer>

std::unique_ptr<MainWindow> startBatchWindow(Desktop& desktop, const QString& tool, const QString& out)
{
    QSettings settings;
    settings.setValue("TOOLPATH", tool);
    settings.setValue("OUTPATH", out);
    settings.setValue("FILTERPATH", fixturePath("run/four_kinds.kvxml"));
    settings.sync();
    auto c = std::make_unique<MainWindow>(desktop);
    c->loadWindow();
    c->window()->show();
    child<QLineEdit>(*c, "mFrameCountField")->setText("3");
    child<QLineEdit>(*c, "mWidthField")->setText("24");
    child<QLineEdit>(*c, "mHeightField")->setText("16");
    child<QLineEdit>(*c, "mFileNamePrefixField")->setText("img");
    child<QComboBox>(*c, "mFileNameSuffixPopup")->setCurrentIndex(0);
    child<QComboBox>(*c, "mFileTypePopup")->setCurrentIndex(1);
    child<QCheckBox>(*c, "mOS_Cleanup")->setChecked(true);
    child<QCheckBox>(*c, "mOS_Logfile")->setChecked(true);
    child<QCheckBox>(*c, "mOS_Manifest")->setChecked(false);
    return c;
}

bool runUntilBatchEnds(const MainWindow& c, int timeoutMs)
{
    const auto ended = [&c] {
        const ProgressSheet& sheet = *c.batchRun().sheet();
        return !c.batchRun().runner().isRunning()
               && (!sheet.isVisible() || !child<QPushButton>(sheet, "mCloseButton")->isHidden());
    };
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    // A batch that is already over skips the loop, so the wait costs no poll interval.
    if (!ended())
        loop.exec();
    // Asked again because the loop also quits at the deadline; a batch that ended just then still
    // counts.
    return ended();
}

QString loggedOutput(const RecordingDesktop& desktop)
{
    QString output;
    for (const QString& line : desktop.logLines)
        if (!line.startsWith(QLatin1String("checkRenderTaskStatus with code=")))
            output += line;
    return output;
}

std::unique_ptr<MainWindow> startManifestWindow(RecordingDesktop& desktop, const QString& out)
{
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    child<QCheckBox>(*c, "mOS_Manifest")->setChecked(true);
    // An empty answer makes the desktop record the question and leave it open. The clear() below
    // empties the records but does not touch this answer.
    desktop.existingFilesAnswer.reset();
    desktop.clear();
    return c;
}
