#include "support/recording_desktop.h"

void RecordingDesktop::alert(QWidget* window, const QString& title, const QString& message)
{
    alerts << RecordedAlert{title, message};
    alertWindows << window;
}

void RecordingDesktop::openPanel(QWidget*, const OpenPanelRequest& request, OpenPanelDone done)
{
    panels << RecordedPanel{request, std::move(done)};
}

void RecordingDesktop::clear()
{
    alerts.clear();
    alertWindows.clear();
    beeps = 0;
    logLines.clear();
    panels.clear();
    warnings.clear();
    savePanels.clear();
    questions.clear();
    urls.clear();
    shellCommands.clear();
}
