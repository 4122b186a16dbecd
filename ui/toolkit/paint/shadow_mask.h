// Blurred drop-shadow masks, computed in software (neither cairo nor GDI+
// blurs) and cached, since the same few shadow shapes are drawn every frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace larkspur::ui::paint {

// Coverage of a blurred rounded rectangle. Pixel (0, 0) of the mask lies at
// (-margin, -margin) from the rectangle's top-left corner, in mask pixels.
struct ShadowMask {
    int width = 0;
    int height = 0;
    int margin = 0;
    float scale = 1;                 // mask pixels per logical pixel
    std::vector<std::uint8_t> alpha; // width * height, row-major
    // The backend's own copy (a cairo surface, a GDI+ bitmap), made on first use.
    std::shared_ptr<void> native;
};

// The shadow a blur of `blur` logical pixels casts around a rectangle of the
// given size and corner radius, rendered at `scale` mask pixels per logical
// pixel. The blur is a gaussian of standard deviation blur / 2 (three box
// passes), reaching `blur` beyond the edge.
std::shared_ptr<ShadowMask> shadow_mask(float width, float height, float radius, float blur, float scale);
// The same with a radius per corner: top left, top right, bottom right, bottom
// left; inverted: the coverage of everything but the rectangle (an inset
// shadow's, cast by the outside onto the inside).
std::shared_ptr<ShadowMask> shadow_mask(float width, float height, const std::array<float, 4>& radii,
                                        float blur, float scale, bool inverted = false);

} // namespace larkspur::ui::paint
