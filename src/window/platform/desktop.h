#pragma once
// Everything kvbatch does that reaches the person at the screen goes through
// this one interface: the error and warning alerts, the beep, the system
// log, the file choosers, the question about unsaved changes, the browser and
// the shell. The application uses QtDesktop; tests install a recording one
// and look at what was asked.

#include "core/problem.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// What a file chooser is asked to offer.
struct OpenPanelRequest {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    QString directory;  // starting folder; empty: the dialog's own default
    QString file;       // preselected item; empty: none
    QStringList types;  // allowed extensions without the dot; empty: any
    QString title;      // what the chooser chooses: "Choose the Render Tool"
    // The entries of the chooser's file type menu, the first one chosen
    // ("Images (*.png *.jpg)", "All files (*)"); empty: one made from `types`.
    QStringList nameFilters;
};

// Called when the chooser closes: the chosen paths (the first one counts);
// none after Cancel.
using OpenPanelDone = std::function<void(const QStringList& chosen)>;

// What a save chooser is asked to offer.
struct SavePanelRequest {
    QString directory;  // starting folder; empty: the dialog's own default
    QString file;       // proposed name or path; empty: none
    QString type;       // the extension without the dot, added to a name typed without it
    QString title;      // what is saved: "Save the Setup"
};

// Called when the save chooser closes: the path to write; empty after Cancel.
using SavePanelDone = std::function<void(const QString& chosen)>;

// The answers to "save the changes first?".
enum class SaveAnswer { Save, Discard, Cancel };
using AskToSaveDone = std::function<void(SaveAnswer answer)>;

// The answers to "the output folder already holds files of this batch":
// remove them first, put the batch into a new folder, or do not start.
// `remember` is the "Do not ask again" check box.
enum class ExistingFilesAnswer { Replace, NewFolder, Cancel };
using ExistingFilesDone = std::function<void(ExistingFilesAnswer answer, bool remember)>;

// The answers to "the output folder does not exist".
enum class MissingFolderAnswer { Create, ChooseAnother, Cancel };
using MissingFolderDone = std::function<void(MissingFolderAnswer answer)>;

// The answers to "this setup runs a render tool you have not run before":
// run it, run the user's own tool instead, or do not start.
enum class SetupToolAnswer { RunIt, KeepMyTool, Cancel };
using SetupToolDone = std::function<void(SetupToolAnswer answer)>;

// The answers to "a cluster job is still followed" when a window or a
// cluster sheet is closed: cancel the job, leave it running to follow
// again later, or keep the window (or the sheet) open and following.
enum class ClusterJobAnswer { CancelJob, LeaveRunning, Keep };
using ClusterJobDone = std::function<void(ClusterJobAnswer answer)>;

class Desktop {
public:
    virtual ~Desktop() = default;

    // A critical alert with one "OK" button, shown window-modal on `window`,
    // the title as its headline and the message below it; Return and Escape
    // close it. Returns at once; nothing runs when the user closes it.
    // `detail`, when there is one, is the text behind its details button:
    // what the system said, and of which path.
    virtual void alert(QWidget* window, const QString& title, const QString& message,
                       const QString& detail = QString()) = 0;
    virtual void beep() = 0;
    // What the window says of every failure: one beep, then the alert.
    void showProblem(QWidget* window, const Problem& problem)
    {
        beep();
        alert(window, problem.title, problem.message, problem.detail);
    }
    // One line in the system log.
    virtual void log(const QString& line) = 0;
    virtual void openPanel(QWidget* window, const OpenPanelRequest& request, OpenPanelDone done) = 0;
    // A warning alert with one "OK" button, window-modal like alert(): for
    // what the user should know but need not act on. A desktop without one
    // shows its alert.
    virtual void warning(QWidget* window, const QString& title, const QString& message)
    {
        alert(window, title, message);
    }
    // The save chooser, window-modal; `done` runs when it closes. A desktop
    // with nobody at the screen cancels at once.
    virtual void savePanel(QWidget*, const SavePanelRequest&, SavePanelDone done) { done(QString()); }
    // Whether to save the unsaved changes to `setupName` before going on,
    // window-modal; `done` gets the answer. Closing the question is Cancel,
    // and so is the answer of a desktop with nobody to ask: nothing is lost.
    virtual void askToSave([[maybe_unused]] QWidget* window, [[maybe_unused]] const QString& setupName,
                           AskToSaveDone done)
    {
        done(SaveAnswer::Cancel);
    }
    // The output folder `folder` does not exist: create it, choose another,
    // or neither; window-modal, Return creates, Escape cancels. A desktop
    // with nobody to ask cancels: nothing is made on disk unasked.
    virtual void askAboutMissingFolder([[maybe_unused]] QWidget* window, [[maybe_unused]] const QString& folder,
                                       MissingFolderDone done)
    {
        done(MissingFolderAnswer::Cancel);
    }
    // A setup names `toolPath` as its render tool, a program this user has
    // neither chosen nor run: run it, keep the user's own tool, or neither;
    // window-modal, Escape cancels. A desktop with nobody to ask cancels:
    // no program runs unasked.
    virtual void askAboutSetupTool([[maybe_unused]] QWidget* window, [[maybe_unused]] const QString& toolPath,
                                   SetupToolDone done)
    {
        done(SetupToolAnswer::Cancel);
    }
    // The About box, window-modal and titled "About <application>": the
    // window's icon, `headline` and `text` below it. A desktop with nobody at
    // the screen shows nothing.
    virtual void about(QWidget*, const QString&, const QString&) {}
    // Whether a batch may replace the files an earlier one left in its
    // output folder (`title` and `message` say how many, and the first),
    // window-modal; `done` gets the answer. Closing the question is Cancel,
    // and so is the answer of a desktop with nobody to ask.
    virtual void askAboutExistingFiles([[maybe_unused]] QWidget* window, [[maybe_unused]] const QString& title,
                                       [[maybe_unused]] const QString& message, ExistingFilesDone done)
    {
        done(ExistingFilesAnswer::Cancel, false);
    }
    // "Abort the batch?", asked when the sheet of a running batch is closed:
    // Abort or Keep Rendering, window-modal on `sheet`; `done` gets true for
    // Abort. Closing the question keeps rendering, and so does a desktop with
    // nobody to ask: a batch is not lost unasked.
    virtual void askToAbortBatch([[maybe_unused]] QWidget* sheet, std::function<void(bool abort)> done) { done(false); }
    // The window is closed while its cluster sheets follow `jobs` (the
    // scheduler's ids, none while the job is still being submitted), whose
    // batches are in `folders`: cancel them, leave them running, or keep
    // the window open; window-modal, Return leaves them running, Escape
    // keeps the window. A desktop with nobody to ask keeps it: a job is
    // not cancelled, nor left out of sight, unasked.
    virtual void askAboutClusterJobsOnClose([[maybe_unused]] QWidget* window, [[maybe_unused]] const QStringList& jobs,
                                            [[maybe_unused]] const QStringList& folders, ClusterJobDone done)
    {
        done(ClusterJobAnswer::Keep);
    }
    // The same question from a cluster sheet closed while it follows `jobs`
    // (its runner's ids, as they stand) of the batch in `folder`; its third
    // answer keeps following, and Return and Escape both give it.
    virtual void askAboutClusterJobOnSheetClose([[maybe_unused]] QWidget* sheet,
                                                [[maybe_unused]] const QStringList& jobs,
                                                [[maybe_unused]] const QString& folder, ClusterJobDone done)
    {
        done(ClusterJobAnswer::Keep);
    }
    // A question with two answers, window-modal: `goOn` (the batch goes on,
    // as the message says) or Cancel; `done` gets true for `goOn`. Closing
    // it is Cancel, and so is the answer of a desktop with nobody to ask.
    virtual void confirm([[maybe_unused]] QWidget* window, [[maybe_unused]] const QString& title,
                         [[maybe_unused]] const QString& message, [[maybe_unused]] const QString& goOn,
                         std::function<void(bool goOn)> done)
    {
        done(false);
    }
    // A desktop notification, for news the user is not looking at: a
    // batch that ended while the window was in the background. A desktop
    // without a notification service shows nothing.
    virtual void notify([[maybe_unused]] const QString& summary, [[maybe_unused]] const QString& body) {}
    // Hands `url` to the desktop's program for it (the browser, an image
    // viewer, the file manager); false when the desktop has none or could
    // not start it.
    virtual bool openUrl(const QUrl& url) = 0;
    // openUrl, and when the hand-over fails a beep and an alert on `window`
    // that says so and names the file, the folder or the address. Whether
    // it was handed over.
    bool openOnDesktop(QWidget* window, const QUrl& url);
    // Runs a command line through /bin/sh and waits for it; the result is ignored.
    virtual void runShellCommand(const QString& commandLine) = 0;
};

// The real thing: QMessageBox, QApplication::beep, the "kvbatch" logging
// category, QFileDialog, freedesktop notifications, QDesktopServices and
// /bin/sh.
class QtDesktop final : public Desktop {
public:
    void alert(QWidget* window, const QString& title, const QString& message, const QString& detail) override;
    void beep() override;
    void log(const QString& line) override;
    void openPanel(QWidget* window, const OpenPanelRequest& request, OpenPanelDone done) override;
    void warning(QWidget* window, const QString& title, const QString& message) override;
    void savePanel(QWidget* window, const SavePanelRequest& request, SavePanelDone done) override;
    void askToSave(QWidget* window, const QString& setupName, AskToSaveDone done) override;
    void askAboutExistingFiles(QWidget* window, const QString& title, const QString& message,
                               ExistingFilesDone done) override;
    void askAboutMissingFolder(QWidget* window, const QString& folder, MissingFolderDone done) override;
    void askAboutSetupTool(QWidget* window, const QString& toolPath, SetupToolDone done) override;
    void askToAbortBatch(QWidget* sheet, std::function<void(bool abort)> done) override;
    void askAboutClusterJobsOnClose(QWidget* window, const QStringList& jobs, const QStringList& folders,
                                    ClusterJobDone done) override;
    void askAboutClusterJobOnSheetClose(QWidget* sheet, const QStringList& jobs, const QString& folder,
                                        ClusterJobDone done) override;
    void confirm(QWidget* window, const QString& title, const QString& message, const QString& goOn,
                 std::function<void(bool goOn)> done) override;
    // Over D-Bus, to the freedesktop notification service, without waiting
    // for its answer.
    void notify(const QString& summary, const QString& body) override;
    void about(QWidget* window, const QString& headline, const QString& text) override;
    bool openUrl(const QUrl& url) override;
    void runShellCommand(const QString& commandLine) override;
};
