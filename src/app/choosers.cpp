/*
 * Gives the slots behind the chooser buttons, the filter reload, the donation action and the panel
 * completions empty bodies, so calling one changes no path, no field and no stored setting.
 */
#include "app/batch_controller.h"

// PENDING: placeholder bodies, replaced by the subsystem's real code.
void BatchController::setRenderTool() {}

void BatchController::setOutputDir() {}

void BatchController::setImageFile() {}

void BatchController::setFilter() {}

void BatchController::clearImage() {}

void BatchController::reloadFilter() {}

void BatchController::donate() {}

void BatchController::openToolPanelDidEnd(const QStringList&, int) {}

void BatchController::openOutputPanelDidEnd(const QStringList&, int) {}

void BatchController::openImagePanelDidEnd(const QStringList&, int) {}

void BatchController::openFilterPanelDidEnd(const QStringList&, int) {}

