/*
 * Shows a run's progress on standard error, either as a bar redrawn in place or as plain lines.
 * start must come first, as it starts the clock that barText reads; after that showLine and a
 * one-second timer both end in redraw. mLine holds the last text shown, which serves to skip
 * repeats and to blank out leftovers.
 */
#include "cli/terminal_progress.h"

#include "cli/cli_messages.h"
#include "core/run/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBarWidth = 24;

QString twoDigits(qint64 number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// "0:07", "12:34", "1:02:03".
QString duration(qint64 ms)
{
    // 3723000 ms are 3723 s and give 1:02:03; parts of a second are dropped.
    const qint64 seconds = ms / 1000;
    if (seconds < 3600)
        return QString::number(seconds / 60) + u':' + twoDigits(seconds % 60);
    return QString::number(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

}  // namespace

TerminalProgress::TerminalProgress(int frames, bool terminal, bool quiet, QObject* parent)
    : QObject(parent)
    , mFrames(frames)
    , mTerminal(terminal)
    , mQuiet(quiet)
{
    mTick.setInterval(1000);
    connect(&mTick, &QTimer::timeout, this, &TerminalProgress::redraw);
}

void TerminalProgress::start()
{
    mClock.start();
    if (!mTerminal || mQuiet)
        return;
    mTick.start();
    redraw();
}

void TerminalProgress::showLine(const QString& line)
{
    if (mQuiet)
        return;
    if (!mTerminal) {
        // An empty line prints nothing but is remembered, so the same progress line after it is
        // printed again.
        if (line != mLine && !line.isEmpty())
            write(line.toLocal8Bit() + '\n');
        mLine = line;
        return;
    }
    // A line without a percentage leaves the last one standing.
    if (const std::optional<int> percent = progressPercent(line))
        mPercent = percent;
    redraw();
}

void TerminalProgress::message(const QString& text)
{
    // Ends the bar's line first; the next redraw then starts a fresh one with nothing to blank
    // out.
    if (mBarShown) {
        write("\n");
        mBarShown = false;
        mLine.clear();
    }
    printMessage(text);
}

void TerminalProgress::finish(bool complete)
{
    mTick.stop();
    if (mTerminal && complete && !mQuiet) {
        mPercent = 100;
        redraw();
    }
    if (mBarShown)
        write("\n");
    mBarShown = false;
}

QString TerminalProgress::barText() const
{
    const int percent = mPercent.value_or(0);
    const int filled = percent * kBarWidth / 100;
    const qint64 elapsed = mClock.elapsed();
    QString eta = QStringLiteral("--:--");
    // At 25% of 80 frames after 60 s: 6 of 24 marks, frame 20, and 60 * 75 / 25 = 180 s left,
    // shown as 3:00. At 0% the division is impossible, so the dashes stay.
    if (percent > 0)
        eta = duration(elapsed * (100 - percent) / percent);
    return QStringLiteral("[%1%2] frame %3 of %4 %5%  elapsed %6  ETA %7")
        .arg(QString(filled, u'#'), QString(kBarWidth - filled, u' '))
        .arg(qint64(percent) * mFrames / 100)
        .arg(mFrames)
        .arg(percent, 3)
        .arg(duration(elapsed), eta);
}

void TerminalProgress::redraw()
{
    const QString text = barText();
    if (mBarShown && text == mLine)
        return;
    // Blanks over whatever a longer line before left behind.
    const qsizetype pad = std::max<qsizetype>(0, mLine.size() - text.size());
    write('\r' + (text + QString(pad, u' ')).toLocal8Bit());
    mLine = text;
    mBarShown = true;
}

void TerminalProgress::write(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
