#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
void BatchController::loadFilterXML() {}

void BatchController::processComponentsNode(pugi::xml_node) {}

void BatchController::processPresetsNode(pugi::xml_node) {}

void BatchController::processInformationNode(pugi::xml_node) {}

void BatchController::setCurrentPreset() {}

