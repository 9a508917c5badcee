#pragma once
// A Desktop that shows nothing and remembers everything it was asked, so
// tests can check the alerts, beeps, log lines and choosers kvbatch used.

#include "window/platform/desktop.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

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

// The question about an output folder that does not exist.
struct RecordedFolderQuestion {
    QString folder;
    MissingFolderDone done;
};

// The question about files an earlier batch left in the output folder.
struct RecordedExistingFilesQuestion {
    QString title;
    QString message;
    ExistingFilesDone done;
};

// The question about a cluster job still followed when a window or a
// cluster sheet closes: `asker` is what was closed.
struct RecordedClusterJobQuestion {
    QWidget* asker = nullptr;
    QStringList jobs;
    QStringList folders;
    ClusterJobDone done;
};

class RecordingDesktop final : public Desktop {
public:
    void alert(QWidget* window, const QString& title, const QString& message, const QString& detail) override;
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
    void askAboutMissingFolder(QWidget*, const QString& folder, MissingFolderDone done) override
    {
        folderQuestions << RecordedFolderQuestion{folder, std::move(done)};
    }
    void about(QWidget*, const QString& headline, const QString& text) override
    {
        abouts << RecordedAlert{headline, text};
    }
    // Answered at once with existingFilesAnswer when it is set; else the
    // test answers through the recorded question.
    void askAboutExistingFiles(QWidget*, const QString& title, const QString& message, ExistingFilesDone done) override
    {
        existingFilesQuestions << RecordedExistingFilesQuestion{title, message, done};
        if (existingFilesAnswer)
            done(*existingFilesAnswer, false);
    }
    // Recorded, and answered at once with setupToolAnswer.
    void askAboutSetupTool(QWidget*, const QString& toolPath, SetupToolDone done) override
    {
        setupToolQuestions << toolPath;
        done(setupToolAnswer);
    }
    // Recorded; the test answers through the recorded `done`.
    void askToAbortBatch(QWidget*, std::function<void(bool abort)> done) override { abortQuestions << std::move(done); }
    // Recorded, and answered at once with clusterJobAnswer when it is set;
    // else the test answers through the recorded question.
    void askAboutClusterJobsOnClose(QWidget* window, const QStringList& jobs, const QStringList& folders,
                                    ClusterJobDone done) override
    {
        askAboutClusterJob(RecordedClusterJobQuestion{window, jobs, folders, std::move(done)});
    }
    void askAboutClusterJobOnSheetClose(QWidget* sheet, const QStringList& jobs, const QString& folder,
                                        ClusterJobDone done) override
    {
        askAboutClusterJob(RecordedClusterJobQuestion{sheet, jobs, {folder}, std::move(done)});
    }
    // Answered at once with confirmAnswer when it is set; else the test
    // answers through the recorded `done`.
    void confirm(QWidget*, const QString& title, const QString& message, const QString& goOn,
                 std::function<void(bool goOn)> done) override
    {
        confirmations << RecordedAlert{title, message};
        confirmButtons << goOn;
        if (confirmAnswer)
            done(*confirmAnswer);
        else
            confirmDone << std::move(done);
    }
    void notify(const QString& summary, const QString& body) override { notifications << RecordedAlert{summary, body}; }
    // Recorded, and handed over as openUrlSucceeds says.
    bool openUrl(const QUrl& url) override
    {
        urls << url;
        return openUrlSucceeds;
    }
    void runShellCommand(const QString& commandLine) override { shellCommands << commandLine; }

    void clear();

    QList<RecordedAlert> alerts;
    QList<QWidget*> alertWindows;
    QStringList alertDetails;  // each alert's detail text, "" for none
    int beeps = 0;
    QStringList logLines;
    QList<RecordedPanel> panels;
    QList<RecordedAlert> warnings;
    QList<RecordedSavePanel> savePanels;
    QList<RecordedQuestion> questions;
    QList<RecordedFolderQuestion> folderQuestions;
    QList<RecordedExistingFilesQuestion> existingFilesQuestions;
    // What the existing-files question is answered at once: Replace, as a
    // batch into a folder an earlier batch used always did before it asked.
    // None leaves the answer to the test.
    std::optional<ExistingFilesAnswer> existingFilesAnswer = ExistingFilesAnswer::Replace;
    // The tools asked about, and what the question is answered: Cancel, as
    // a desktop with nobody to ask answers.
    QStringList setupToolQuestions;
    SetupToolAnswer setupToolAnswer = SetupToolAnswer::Cancel;
    QList<std::function<void(bool abort)>> abortQuestions;
    // Whether the desktop has a program for what openUrl is given: false
    // stands for one without ("Unable to detect a launcher").
    bool openUrlSucceeds = true;
    QList<RecordedClusterJobQuestion> clusterJobQuestions;
    // What the cluster job question is answered at once. None, as a person
    // who has not answered yet: the window or sheet stays open meanwhile.
    std::optional<ClusterJobAnswer> clusterJobAnswer;
    QList<RecordedAlert> confirmations;
    QStringList confirmButtons;
    QList<std::function<void(bool goOn)>> confirmDone;
    // What confirm() is answered at once: go on. None leaves it to the test.
    std::optional<bool> confirmAnswer = true;
    QList<RecordedAlert> notifications;
    QList<RecordedAlert> abouts;
    QList<QUrl> urls;
    QStringList shellCommands;

private:
    void askAboutClusterJob(RecordedClusterJobQuestion question);
};
