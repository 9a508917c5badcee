// kvbatch-bench load [--controls N] [--mb M] [--runs R]
//
// Loads a synthetic filter of N controls (the four kinds in turn) and about
// M MB (presets that set every control make up the rest) through the real
// controller and window: loadFilterXML with the table reload and the events
// it leaves for the shown window. Then parses the same bytes with pugixml
// alone, the floor no loader can beat. Each figure is the best of R runs.

#include "bench.h"
#include "silent_desktop.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"

#include "window/main_window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

const char* const kElements[] = {"SliderControl", "IntSliderControl", "AngleControl", "CheckboxControl"};

QByteArray syntheticFilter(int controls, qsizetype bytes)
{
    QByteArray filter =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kvbatch-bench load -->\n<Filter>\n"
        "  <Information name-en=\"Bench\" author=\"kvbatch-bench\"/>\n  <Components>\n";
    for (int i = 0; i < controls; ++i) {
        const int kind = i % 4;
        const QByteArray id = QByteArray::number(i);
        filter += QByteArray("    <") + kElements[kind] + " id=\"c" + id + "\">\n      <Name value-en=\"Control " + id
                  + "\"/>\n";
        // Every other IntSlider has a RangeMax.
        if (kind == 1 && (i / 4) % 2 == 0)
            filter += "      <RangeMax value=\"" + QByteArray::number(10 + i % 500) + "\"/>\n";
        filter += QByteArray("    </") + kElements[kind] + ">\n";
    }
    filter += "  </Components>\n  <Presets>\n";
    const QByteArray end = "  </Presets>\n</Filter>\n";
    for (int preset = 0; preset == 0 || filter.size() + end.size() < bytes; ++preset) {
        filter += "    <Preset name-en=\"Preset " + QByteArray::number(preset) + "\">\n      <Settings variation=\""
                  + QByteArray::number(preset + 1) + "\"/>\n      <Controls>\n";
        for (int i = 0; i < controls && filter.size() + end.size() < bytes; ++i) {
            const QByteArray head = QByteArray("        <") + kElements[i % 4] + " id=\"c" + QByteArray::number(i)
                                    + "\">";
            const QByteArray value = i % 4 == 3 ? QByteArray("<Checked value=\"true\"/>")
                                                : "<Value value=\"" + QByteArray::number(i % 100) + "\"/>";
            filter += head + value + "</" + kElements[i % 4] + ">\n";
        }
        filter += "      </Controls>\n    </Preset>\n";
    }
    return filter + end;
}

}  // namespace

int benchLoad(const QStringList& args)
{
    const int controls = int(benchOption(args, "--controls", 10000));
    const double mb = benchOption(args, "--mb", 10);
    const int runs = int(benchOption(args, "--runs", 5));
    if (controls < 0 || mb <= 0 || runs < 1) {
        std::fprintf(stderr, "usage: kvbatch-bench load [--controls N] [--mb M] [--runs R]\n");
        return 2;
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QByteArray bytes = syntheticFilter(controls, qsizetype(mb * 1024 * 1024));
    const QString path = dir.filePath(QStringLiteral("bench.kvxml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    SilentDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QApplication::processEvents();
    c.filterSession().setPath(path);

    constexpr unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration
                                 | pugi::parse_doctype;
    // Load and parse take turns, so that a machine that slows down or speeds
    // up meanwhile weighs on both figures alike.
    qint64 loadNs = std::numeric_limits<qint64>::max();
    qint64 parseNs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        c.filterSession().load();
        QApplication::processEvents();
        loadNs = std::min(loadNs, timer.nsecsElapsed());
        if (desktop.alerts > 0 || c.filterSession().records().size() != size_t(controls) + 1) {
            std::fprintf(stderr, "the filter did not load: %zu records\n", c.filterSession().records().size());
            return 1;
        }

        timer.restart();
        pugi::xml_document document;
        if (!document.load_buffer(bytes.constData(), size_t(bytes.size()), options)) {
            std::fprintf(stderr, "pugixml does not parse the filter\n");
            return 1;
        }
        parseNs = std::min(parseNs, timer.nsecsElapsed());
    }

    std::printf("load: %d controls, %.1f MB: %.1f ms; parse alone %.1f ms; ratio %.2f\n", controls,
                double(bytes.size()) / (1024 * 1024), double(loadNs) / 1e6, double(parseNs) / 1e6,
                double(loadNs) / double(std::max<qint64>(parseNs, 1)));
    return 0;
}
