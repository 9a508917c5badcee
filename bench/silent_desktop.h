#pragma once
// A Desktop for the benchmarks: nobody is at the screen, so alerts and log
// lines go to standard error and are counted, and nothing else happens.

#include "window/platform/desktop.h"

#include <QTextStream>

class SilentDesktop final : public Desktop {
public:
    void alert(QWidget*, const QString& title, const QString& message, const QString&) override
    {
        QTextStream(stderr) << "alert: " << title << ' ' << message << '\n';
        ++alerts;
    }
    void beep() override {}
    void log(const QString& line) override { QTextStream(stderr) << line << '\n'; }
    void openPanel(QWidget*, const OpenPanelRequest&, OpenPanelDone) override {}
    bool openUrl(const QUrl&) override { return true; }
    void runShellCommand(const QString&) override {}

    int alerts = 0;
};
