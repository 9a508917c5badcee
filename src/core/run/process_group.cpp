#include "core/run/process_group.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>

void signalProcessGroup(pid_t group, int signal)
{
    if (group <= 0)
        return;
    if (::kill(-group, signal) != 0 && errno == ESRCH)
        ::kill(group, signal);
}

namespace {

// The state letter and the process group of /proc/PID/stat: "PID (NAME) S
// PPID PGRP ...". The name may hold spaces and parentheses, so the fields
// are counted from the last closing parenthesis.
bool readStat(const QString& path, char* state, qint64* group)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.read(1024);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return false;
    *state = fields[0].front();
    bool ok = false;
    *group = fields[2].toLongLong(&ok);
    return ok;
}

}  // namespace

bool processGroupRunning(pid_t group)
{
    if (group <= 0)
        return false;
    // Nothing of the group is left, not even a zombie.
    if (::kill(-group, 0) != 0 && errno == ESRCH)
        return false;
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists(QStringLiteral("self/stat")))
        return true;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        char state = 0;
        qint64 memberGroup = 0;
        if (readStat(proc.filePath(entry + QStringLiteral("/stat")), &state, &memberGroup) && memberGroup == group
            && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}
