#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
void BatchController::lauchBatchRenderer() {}

void BatchController::cancelBatch() {}

void BatchController::sheetClose() {}

void BatchController::launchRenderTask() {}

void BatchController::pipePoll() {}

void BatchController::checkRenderTaskStatus(int, QProcess::ExitStatus) {}

void BatchController::showLastMessageLine() {}

void BatchController::writeLogFile() {}

