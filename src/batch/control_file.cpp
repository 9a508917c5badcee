#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
bool BatchController::createBatchFiles() { return false; }

void BatchController::createGlobalSettings(pugi::xml_node) {}

void BatchController::createRenderOptions(pugi::xml_node) {}

void BatchController::createBitmapFormatOptions(pugi::xml_node) {}

QString BatchController::stringFromCheckbox(const QCheckBox*) { return {}; }

QString BatchController::stringFromSelectedMatrix(const QButtonGroup*) { return {}; }

