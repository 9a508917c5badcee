#pragma once
// One frame's Task of the control file and the name of its output image.
// Every setting kvbatch writes is an attribute element: an element whose
// only content is one attribute, by default named "value".

#include <QString>
#include <cstdint>
#include <pugixml.hpp>

struct BatchSetup;

// Appends to `parent` a new element `name` holding exactly the one
// attribute `attribute` = `value`, and returns it.
pugi::xml_node createNode(pugi::xml_node parent, const QString& name, const QString& attribute, const QString& value);
// Adds one more attribute, after the ones the element already has.
void addAttributeToNode(pugi::xml_node node, const QString& attribute, const QString& value);

// From the index of the selected output format: 1 PNG, 2 TIF, 3 TGA, and
// JPG for every other index (none selected included).
QString formatTextForIndex(int formatIndex);
QString fileExtensionForIndex(int formatIndex);

// The part of an image name that tells the frames apart. Numbered styles
// count from 1 while run files count from 0: style 0 "-1", style 1 "-0001",
// style 2 "-a"; any other style gives no suffix at all.
QString fileSuffixForIndex(int suffixStyle, int32_t frameIndex);

// Prefix, frame suffix and extension: the output image's file name.
QString imageNameForIndex(const BatchSetup& setup, int32_t frameIndex);
// `image` with `tag` before its extension: "img-3.jpg" and "@1024x1024"
// give "img-3@1024x1024.jpg". An empty tag leaves the name as it is.
QString taggedImageName(const QString& image, const QString& tag);
// The tag of a frame rendered again at `width` × `height`: "@1024x1024"
// where that is not the size of `batch`, empty where it is.
QString imageSizeTag(const BatchSetup& batch, const QString& width, const QString& height);

// Appends a Task to `tasks` with its Image, Selection, Result and Preset
// children; the run file's Filter child comes last, once the run file's
// path is known.
pugi::xml_node appendTaskHead(pugi::xml_node tasks, const QString& imagePath, const QString& width,
                              const QString& height, const QString& resultPath);

// "bth-run-<frame>.kvxml", frames from 0.
QString runFileName(int32_t frameIndex);
