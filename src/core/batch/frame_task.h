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
// style 2 "-a", style 3 "-000001"; any other style gives no suffix at all.
QString fileSuffixForIndex(int suffixStyle, int32_t frameIndex);

// The folder inside the output folder that holds a frame's image: with
// style 3, one per thousand frames, by frame index div 1000 ("000" for
// frames 0 to 999, "001" …), so that no folder holds hundreds of thousands
// of files; empty, the output folder itself, with every other style.
QString imageFolderForIndex(int suffixStyle, int32_t frameIndex);

// The output image's path relative to the output folder: its folder (if
// any), then prefix, frame suffix and extension. Every image path of a
// batch (its Result, its manifest row, its has_image mark, the names an
// earlier batch takes) is formed here.
QString imageNameForIndex(const BatchSetup& setup, int32_t frameIndex);

// Whether `name`, as a manifest lists it, is an image in the batch's own
// folder: a plain file name, or one inside a thousand-frame folder
// ("000/img-000001.jpg"). Nothing else is followed, wherever it points.
bool isBatchImageName(const QString& name);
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
