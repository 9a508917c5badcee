#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
bool BatchController::createTaskSettingForIndex(int32_t, pugi::xml_node) { return false; }

