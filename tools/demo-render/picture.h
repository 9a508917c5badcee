#pragma once
// The picture demo-render makes for one task: a procedural image driven by
// the values of the run file's DefaultPreset, so that a batch visibly moves
// through its values. Every kind of control changes something of its own:
//   variation number  the base hue and a grain of value noise
//   Slider            one wave each: its value sets the wave's phase and height
//   IntSlider         one set of rings each: its value is the number of rings
//   Angle             rotates the whole pattern (the angles add up)
//   Checkbox          one effect each, by its place: invert, mirror, checker,
//                     colour swap
// The same values always give the same pixels.

#include <QImage>
#include <vector>

struct Look {
    int variation = 0;
    std::vector<double> sliders;
    std::vector<int> intSliders;
    std::vector<double> angles;
    std::vector<bool> checkboxes;
};

// Renders rows [firstRow, endRow) of `image` (ARGB32, any size) for `look`,
// blended half and half with `input` when that is not null (it must have the
// image's size). The alpha channel fades towards the corners, for the formats
// that keep it.
void renderRows(QImage& image, const Look& look, const QImage& input, int firstRow, int endRow);
