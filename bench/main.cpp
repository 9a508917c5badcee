#include "bench.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstring>
#include <memory>

double benchOption(const QStringList& args, const char* name, double fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toDouble() : fallback;
}

namespace {

struct Command {
    const char* name;
    int (*run)(const QStringList& args);
    // It drives the real window, so it needs a GUI application; the others
    // run on Qt Core alone, as kvbatch-cli does.
    bool window;
};

const Command kCommands[] = {
    {"load", benchLoad, true},
    {"batch", benchBatch, true},
    {"batch-core", benchBatchCore, false},
    {"cli", benchCli, false},
    {"follow", benchFollow, true},
    {"gallery", benchGallery, true},
    {"gallery-open", benchGalleryOpen, true},
    {"local", benchLocal, false},
    {"farm", benchFarm, false},
    {"farm-submit", benchFarmSubmit, false},
    {"explore", benchExplore, false},
    {"plot-model", benchPlotModel, false},
    {"plot-mark", benchPlotMark, true},
};

}  // namespace

int main(int argc, char* argv[])
{
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        if (argc > 1 && std::strcmp(argv[1], candidate.name) == 0)
            command = &candidate;
    }
    if (!command) {
        QTextStream(stderr) << "usage: kvbatch-bench "
                               "load|batch|batch-core|cli|follow|local|farm|farm-submit|gallery|explore|plot-model|"
                               "plot-mark [options]\n";
        return 2;
    }
    // A benchmark usually runs where nobody is at a screen: the window is
    // drawn offscreen unless the caller chose a platform.
    if (command->window && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = command->window ? std::make_unique<QApplication>(argc, argv)
                                                                  : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kvbatch-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("kvbatch-bench"));
    return command->run(QCoreApplication::arguments().mid(2));
}
