/*
 * Estimates from the average so far: a percentage becomes a frame count, which with the elapsed
 * time gives speed and time left.
 */
#include "core/run/run_pace.h"

#include <QLocale>
#include <algorithm>

namespace {

QString clockTime(qint64 ms)
{
    // Rounds to the nearest second: 1499 ms gives 1, 1500 gives 2.
    const qint64 seconds = std::max<qint64>(0, (ms + 500) / 1000);
    const qint64 hours = seconds / 3600;
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(twoDigits(seconds % 60));
}

}  // namespace

int framesDone(int frames, int percent)
{
    // Multiplied in 64 bits so a large frame count cannot overflow; rounds down, so 33% of 50 is
    // 16.
    return int(qint64(frames) * std::clamp(percent, 0, 100) / 100);
}

QString runPace(qint64 elapsedMs, int framesDone, int frames)
{
    if (framesDone < 2 || elapsedMs <= 0)
        return QString();
    const double perMinute = framesDone * 60000.0 / double(elapsedMs);
    QString text = QStringLiteral("%1 elapsed, %2 frames/min")
                       .arg(clockTime(elapsedMs), QLocale::c().toString(perMinute, 'f', perMinute < 10 ? 1 : 0));
    // 10 of 15 frames in 60000 ms leave 5 at 6000 ms each: 0:30.
    if (framesDone < frames)
        text += QStringLiteral(", about %1 left")
                    .arg(clockTime(qint64(double(elapsedMs) / framesDone * (frames - framesDone))));
    return text;
}
