#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
QString BatchController::getSelectedFormatText() const { return {}; }

QString BatchController::getSelectedFileExtension() const { return {}; }

QString BatchController::getFileSuffixForIndex(int32_t) const { return {}; }

