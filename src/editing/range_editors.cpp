#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
void BatchController::listClick() {}

void BatchController::saveSL() {}

void BatchController::saveISL() {}

void BatchController::saveASL() {}

void BatchController::saveCHK() {}

void BatchController::saveVAR() {}

void BatchController::connectRangeEditors() {}

