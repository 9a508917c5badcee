#pragma once
// A Desktop that shows nothing and remembers everything it was asked, so
// tests can check the alerts, beeps, log lines and choosers kvbatch used.

#include "window/platform/desktop.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

struct RecordedAlert {
    QString title;
    QString message;
    bool operator==(const RecordedAlert&) const = default;
};

struct RecordedPanel {
    OpenPanelRequest request;
    OpenPanelDone done;
};

struct RecordedSavePanel {
    SavePanelRequest request;
    SavePanelDone done;
};

// A question about unsaved changes; the test answers through `done`.
struct RecordedQuestion {
    QString setupName;
    AskToSaveDone done;
};

class RecordingDesktop final : public Desktop {
public:
    void alert(QWidget* window, const QString& title, const QString& message) override;
    void beep() override { ++beeps; }
    void log(const QString& line) override { logLines << line; }
    void openPanel(QWidget* window, const OpenPanelRequest& request, OpenPanelDone done) override;
    void warning(QWidget*, const QString& title, const QString& message) override
    {
        warnings << RecordedAlert{title, message};
    }
    void savePanel(QWidget*, const SavePanelRequest& request, SavePanelDone done) override
    {
        savePanels << RecordedSavePanel{request, std::move(done)};
    }
    void askToSave(QWidget*, const QString& setupName, AskToSaveDone done) override
    {
        questions << RecordedQuestion{setupName, std::move(done)};
    }
    void openUrl(const QUrl& url) override { urls << url; }
    void runShellCommand(const QString& commandLine) override { shellCommands << commandLine; }

    void clear();

    QList<RecordedAlert> alerts;
    QList<QWidget*> alertWindows;
    int beeps = 0;
    QStringList logLines;
    QList<RecordedPanel> panels;
    QList<RecordedAlert> warnings;
    QList<RecordedSavePanel> savePanels;
    QList<RecordedQuestion> questions;
    QList<QUrl> urls;
    QStringList shellCommands;
};
