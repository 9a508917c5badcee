// Any bytes as the filter file: the load must end without a crash, a hang or
// a leak, leave the controls list, the table and the preset menu in step, and
// a filter it takes must write out as XML a strict reader takes.

#include "fuzz_window.h"

#include "core/platform/xml_document.h"
#include "window/batch_controller.h"

#include <QComboBox>
#include <QTableView>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BatchController& c = fuzzController();
    loadFilterBytes(data, size);

    const auto& records = c.mControlsArray;
    if (!records.empty()) {
        fuzzCheck(records.back().controlId == kVariationsId && records.back().controlType == Variation,
                  "the controls list does not end with the Variations record");
    }
    fuzzCheck(c.numberOfRowsInTableView() == int(records.size()), "the table shows another row count");
    fuzzCheck(c.ui.mList->model()->rowCount() == int(records.size()), "the table model has another row count");
    fuzzCheck(c.mPresetCount >= 0, "negative preset count");
    // Every run file is this document written out with other values: what
    // the loader takes must come out as XML a strict reader takes.
    if (c.mFilterDoc)
        fuzzCheck(strictlyWellFormed(xmlBytes(*c.mFilterDoc)), "a strict XML reader refuses the filter written out");

    // Each kind of row shows its editor page with whatever range it holds.
    for (int row : {0, int(records.size()) / 2, int(records.size()) - 1}) {
        if (row < 0)
            continue;
        c.ui.mList->selectRow(row);
        c.showEditorForSelection();
    }
    c.ui.mList->clearSelection();
    c.setCurrentPreset();
    return 0;
}
