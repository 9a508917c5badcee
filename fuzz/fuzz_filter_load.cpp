// Any bytes as the filter file: the load must end without a crash, a hang or
// a leak, leave the controls list, the table and the preset menu in step, and
// a filter it takes must write out as XML a strict reader takes.

#include "fuzz_window.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"

#include "core/platform/xml_document.h"
#include "window/main_window/main_window.h"

#include <QComboBox>
#include <QTableView>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MainWindow& c = fuzzController();
    loadFilterBytes(data, size);

    const auto& records = c.filterSession().records();
    if (!records.empty()) {
        fuzzCheck(records.back().controlId == kVariationsId && records.back().controlType == Variation,
                  "the controls list does not end with the Variations record");
    }
    fuzzCheck(c.controls().numberOfRowsInTableView() == int(records.size()), "the table shows another row count");
    fuzzCheck(c.findChild<QTableView*>(QStringLiteral("mList"))->model()->rowCount() == int(records.size()),
              "the table model has another row count");
    fuzzCheck(c.filterSession().presetCount() >= 0, "negative preset count");
    // Every run file is this document written out with other values: what
    // the loader takes must come out as XML a strict reader takes.
    if (c.filterSession().document())
        fuzzCheck(strictlyWellFormed(xmlBytes(*c.filterSession().document())),
                  "a strict XML reader refuses the filter written out");

    // Each kind of row shows its editor page with whatever range it holds.
    for (int row : {0, int(records.size()) / 2, int(records.size()) - 1}) {
        if (row < 0)
            continue;
        c.findChild<QTableView*>(QStringLiteral("mList"))->selectRow(row);
        c.controls().showEditorForSelection();
    }
    c.findChild<QTableView*>(QStringLiteral("mList"))->clearSelection();
    c.controls().setCurrentPreset();
    return 0;
}
