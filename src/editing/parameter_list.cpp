#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
int BatchController::numberOfRowsInTableView() const { return 0; }

QVariant BatchController::objectValueForTableColumn(int, int) const { return {}; }

void BatchController::setObjectValue(const QVariant&, int, int) {}

void BatchController::tableViewSelectionDidChange() {}

int BatchController::selectedRow() const { return -1; }

