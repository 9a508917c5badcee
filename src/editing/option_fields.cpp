#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
void BatchController::FileSuffixSet() {}

void BatchController::controlTextDidBeginEditing(QLineEdit*) {}

void BatchController::controlTextDidChange(QLineEdit*) {}

