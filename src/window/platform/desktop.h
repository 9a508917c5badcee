#pragma once
// Everything kvbatch does that reaches the person at the screen goes through
// this one interface: the error alert, the beep, the system log, the file
// chooser, the browser and the shell. The application uses QtDesktop; tests
// install a recording one and look at what was asked.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// What a file chooser is asked to offer.
struct OpenPanelRequest {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    QString directory;      // starting folder; empty: the dialog's own default
    QString file;           // preselected item; empty: none
    QStringList types;      // allowed extensions without the dot; empty: any
};

// Called when the chooser closes: the chosen paths (first one counts) and
// 1 for OK, 0 for Cancel.
using OpenPanelDone = std::function<void(const QStringList& filenames, int returnCode)>;

class Desktop {
public:
    virtual ~Desktop() = default;

    // A critical alert with one "OK" button, shown window-modal on `window`.
    // Returns at once; nothing runs when the user closes it.
    virtual void alert(QWidget* window, const QString& title, const QString& message) = 0;
    virtual void beep() = 0;
    // One line in the system log.
    virtual void log(const QString& line) = 0;
    virtual void openPanel(QWidget* window, const OpenPanelRequest& request, OpenPanelDone done) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    // Runs a command line through /bin/sh and waits for it; the result is ignored.
    virtual void runShellCommand(const QString& commandLine) = 0;
};

// The real thing: QMessageBox, QApplication::beep, the "kvbatch" logging
// category, QFileDialog, QDesktopServices and /bin/sh.
class QtDesktop final : public Desktop {
public:
    void alert(QWidget* window, const QString& title, const QString& message) override;
    void beep() override;
    void log(const QString& line) override;
    void openPanel(QWidget* window, const OpenPanelRequest& request, OpenPanelDone done) override;
    void openUrl(const QUrl& url) override;
    void runShellCommand(const QString& commandLine) override;
};
