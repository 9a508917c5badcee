#pragma once
// The render tool's progress on standard error. On a terminal: one line,
// rewritten in place, with a bar, the frame, the percentage, the time taken
// and the time left, which goes on ticking between the tool's lines.
// Elsewhere (a log file, a pipe): the tool's progress line itself, once per
// change, one line each.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class TerminalProgress : public QObject {
    Q_OBJECT
public:
    // `frames`: how many frames the tool renders. `quiet` (--quiet): no
    // progress at all, only the messages.
    TerminalProgress(int frames, bool terminal, bool quiet, QObject* parent = nullptr);

    // The run begins: the clock starts and the bar shows 0%.
    void start();
    // The tool's progress line has changed.
    void showLine(const QString& line);
    // A message of kvbatch-cli's own, on a line of its own.
    void message(const QString& text);
    // The run is over: the bar's line is ended, full when every frame was
    // rendered (the tool's last lines may have come in one read and only
    // the very last of them, which is not a percentage, been seen).
    void finish(bool complete);

private:
    void redraw();
    QString barText() const;
    void write(const QByteArray& bytes);

    int mFrames;
    bool mTerminal;
    bool mQuiet;
    QElapsedTimer mClock;
    QTimer mTick;
    std::optional<int> mPercent;
    QString mLine;  // the last line shown
    bool mBarShown = false;
};
