#pragma once
// The control file's GlobalSettings: the render options, then the options of
// every image format, the selected one named as DefaultFormat.

#include "core/batch/batch_setup.h"

#include <pugixml.hpp>

// Each appends its element to the given parent and returns it.
pugi::xml_node createGlobalSettings(pugi::xml_node tasks, const BatchSetup& setup);
pugi::xml_node createRenderOptions(pugi::xml_node globalSettings, const RenderOptions& render);
pugi::xml_node createBitmapFormatOptions(pugi::xml_node globalSettings, const FormatOptions& format);
