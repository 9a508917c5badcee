/*
 * Turns a batch's render and format options into an XML subtree, one element per setting with its
 * text in an attribute called "value". createGlobalSettings makes the parent element and hands it
 * to the other two functions, whose call order puts the render options ahead of the format
 * options. Each function only appends, so a second call on the same parent adds a second block
 * instead of updating the first.
 */
#include "core/batch/control_file.h"

#include "core/batch/frame_task.h"

pugi::xml_node createGlobalSettings(pugi::xml_node tasks, const BatchSetup& setup)
{
    // A pugi node is a light handle, so passing it by value still changes the caller's document,
    // and the returned handle is usable only while that document lives.
    pugi::xml_node globalSettings = tasks.append_child("GlobalSettings");
    createRenderOptions(globalSettings, setup.render);
    createBitmapFormatOptions(globalSettings, setup.format);
    return globalSettings;
}

pugi::xml_node createRenderOptions(pugi::xml_node globalSettings, const RenderOptions& render)
{
    pugi::xml_node options = globalSettings.append_child("RenderingOptions");
    const QString value = QStringLiteral("value");
    createNode(options, QStringLiteral("UseMultithreading"), value, checkText(render.multithreading));
    createNode(options, QStringLiteral("Dither"), value, checkText(render.dither));
    createNode(options, QStringLiteral("Progressive"), value, checkText(render.progressive));
    // Fixed text, like Jitter and RAMUsageLimit below: these do not come from `render`, so no
    // setup can change them.
    createNode(options, QStringLiteral("OptimizeBlurs"), value, QStringLiteral("true"));
    createNode(options, QStringLiteral("AntiAliasBitmapComponentSources"), value, checkText(render.antiAlias));
    createNode(options, QStringLiteral("Jitter"), value, QStringLiteral("0"));
    createNode(options, QStringLiteral("TemporaryFilesLocation"), value, QString());
    createNode(options, QStringLiteral("RAMUsageLimit"), value, QStringLiteral("60"));
    createNode(options, QStringLiteral("NormalMapFlipY"), value, checkText(render.normalMapFlipY));
    return options;
}

pugi::xml_node createBitmapFormatOptions(pugi::xml_node globalSettings, const FormatOptions& format)
{
    pugi::xml_node options = globalSettings.append_child("BitmapFormatOptions");
    const QString value = QStringLiteral("value");
    const QString bitDepth = QStringLiteral("BitDepth");
    const QString transparency = QStringLiteral("IncludeTransparency");
    const QString compression = QStringLiteral("ImageCompression");
    const QString flipRowOrder = QStringLiteral("FlipRowOrder");
    // Names the selected format, for example index 2 as "TIF". The selection decides nothing else
    // here: the blocks below are written for every format, chosen or not.
    createNode(options, QStringLiteral("DefaultFormat"), value, formatTextForIndex(format.formatIndex));

    pugi::xml_node jpg = options.append_child("JPG");
    createNode(jpg, QStringLiteral("Quality"), value, format.jpegQuality);
    createNode(jpg, QStringLiteral("FullPrecision"), value, checkText(format.jpegFullPrecision));

    pugi::xml_node png = options.append_child("PNG");
    // Depth and compression are kept as the titles of their buttons, such as "16" and "Best", so
    // they are copied as text without a number conversion.
    createNode(png, bitDepth, value, format.pngBitDepth);
    createNode(png, transparency, value, checkText(format.pngTransparency));
    createNode(png, compression, value, format.pngCompression);

    pugi::xml_node tif = options.append_child("TIF");
    createNode(tif, bitDepth, value, format.tifBitDepth);
    createNode(tif, transparency, value, checkText(format.tifTransparency));
    createNode(tif, QStringLiteral("FloatFormat"), value, checkText(format.tifFloatFormat));
    createNode(tif, compression, value, format.tifCompression);

    pugi::xml_node tga = options.append_child("TGA");
    createNode(tga, bitDepth, value, format.tgaBitDepth);
    createNode(tga, transparency, value, checkText(format.tgaTransparency));
    createNode(tga, flipRowOrder, value, checkText(format.tgaFlipRowOrder));

    pugi::xml_node bmp = options.append_child("BMP");
    // BMP, and EXR after it, take nothing from `format`; their settings are constants.
    createNode(bmp, bitDepth, value, QStringLiteral("32"));
    createNode(bmp, flipRowOrder, value, QStringLiteral("false"));

    pugi::xml_node exr = options.append_child("EXR");
    createNode(exr, bitDepth, value, QStringLiteral("32"));
    createNode(exr, flipRowOrder, value, QStringLiteral("false"));
    createNode(exr, transparency, value, QStringLiteral("true"));
    createNode(exr, compression, value, QStringLiteral("PIZ"));

    // PFM gets an element with no settings under it.
    options.append_child("PFM");
    return options;
}
