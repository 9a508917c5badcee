#include "bench.h"

#include <QApplication>
#include <QTextStream>

double benchOption(const QStringList& args, const char* name, double fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toDouble() : fallback;
}

int main(int argc, char* argv[])
{
    // The commands drive the real window, so they need an application; run
    // them with QT_QPA_PLATFORM=offscreen where there is no display.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kvbatch-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("kvbatch-bench"));
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("load"))
        return benchLoad(args);
    if (command == QLatin1String("batch"))
        return benchBatch(args);
    if (command == QLatin1String("batch-core"))
        return benchBatchCore(args);
    if (command == QLatin1String("cli"))
        return benchCli(args);
    if (command == QLatin1String("follow"))
        return benchFollow(args);
    QTextStream(stderr) << "usage: kvbatch-bench load|batch|batch-core|cli|follow [options]\n";
    return 2;
}
