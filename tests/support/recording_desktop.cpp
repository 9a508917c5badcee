/*
 * Stores what the desktop is asked for in lists that tests read, and answers a cluster job
 * question at once when an answer has been set.
 */
#include "support/recording_desktop.h"

void RecordingDesktop::alert(QWidget* window, const QString& title, const QString& message, const QString& detail)
{
    alerts << RecordedAlert{title, message};
    alertWindows << window;
    alertDetails << detail;
}

void RecordingDesktop::openPanel(QWidget*, const OpenPanelRequest& request, OpenPanelDone done)
{
    panels << RecordedPanel{request, std::move(done)};
}

void RecordingDesktop::askAboutClusterJob(RecordedClusterJobQuestion question)
{
    // Recorded before it is answered, so the callback already finds the question in the list. The
    // callback runs from this function's own copy and outlives a clear() made inside it.
    clusterJobQuestions << question;
    if (clusterJobAnswer)
        question.done(*clusterJobAnswer);
}

// Empties the records; the preset answers and openUrlSucceeds keep their values.
void RecordingDesktop::clear()
{
    alerts.clear();
    alertWindows.clear();
    alertDetails.clear();
    beeps = 0;
    logLines.clear();
    panels.clear();
    warnings.clear();
    savePanels.clear();
    questions.clear();
    folderQuestions.clear();
    existingFilesQuestions.clear();
    setupToolQuestions.clear();
    abortQuestions.clear();
    clusterJobQuestions.clear();
    confirmations.clear();
    confirmButtons.clear();
    confirmDone.clear();
    notifications.clear();
    abouts.clear();
    urls.clear();
    shellCommands.clear();
}
