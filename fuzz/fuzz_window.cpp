#include "fuzz_window.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"

#include "window/main_window/main_window.h"
#include "window/platform/desktop.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Millions of inputs go through the window: nothing may pile up per input.
class QuietDesktop final : public Desktop {
public:
    void alert(QWidget*, const QString&, const QString&, const QString&) override {}
    void beep() override {}
    void log(const QString&) override {}
    void openPanel(QWidget*, const OpenPanelRequest&, OpenPanelDone) override {}
    bool openUrl(const QUrl&) override { return true; }
    void runShellCommand(const QString&) override {}
};

struct FuzzWindow {
    FuzzWindow()
    {
        // Before QApplication, so no display is needed and no user
        // settings are read or written.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
        qputenv("QT_LOGGING_RULES", "*.debug=false;kvbatch.info=false");
        application = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("kvbatch"));
        QCoreApplication::setApplicationName(QStringLiteral("kvbatch-fuzz"));
        controller = std::make_unique<MainWindow>(desktop);
        controller->loadWindow();
    }

    QTemporaryDir settings;
    QTemporaryDir scratch;
    int argc = 1;
    char name[5] = "fuzz";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    QuietDesktop desktop;
    std::unique_ptr<MainWindow> controller;
};

FuzzWindow& fuzzWindow()
{
    // Never destroyed: libFuzzer ends the process with exit(), and tearing
    // a window down from an atexit handler after QApplication is gone is
    // not something to test here.
    static FuzzWindow* window = new FuzzWindow;
    return *window;
}

}  // namespace

// The window is made before the first input, so no input pays for it and
// nothing it keeps for good is taken for that input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzWindow();
    return 0;
}

MainWindow& fuzzController()
{
    return *fuzzWindow().controller;
}

QString fuzzScratchFolder()
{
    return fuzzWindow().scratch.path();
}

void loadFilterBytes(const uint8_t* data, size_t size)
{
    MainWindow& c = fuzzController();
    const QString path = fuzzScratchFolder() + QStringLiteral("/filter.kvxml");
    QFile file(path);
    fuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the filter file");
    fuzzCheck(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
              "cannot write the filter file");
    file.close();
    c.filterSession().setPath(path);
    c.filterSession().load();
}

void fuzzCheck(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

bool strictlyWellFormed(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    // XML 1.0, as the filters are: a name may hold a colon without a
    // namespace declared for it.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}
