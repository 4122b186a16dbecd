// Looking for a colour in a picture near a point: the knobs' ticks and the
// focus rings are a pixel or two wide, so a probe searches a small square.
#pragma once

#include <cstdlib>

#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/paint/image.h"

namespace larkspur::ui::test {

inline int colour_distance(paint::Color a, paint::Color b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The distance of the pixel nearest in colour to `c` within `reach` pixels of (x, y).
inline int nearest_colour(const paint::Image& image, float x, float y, int reach, paint::Color c) {
    int best = 3 * 255;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = int(x) + dx, py = int(y) + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
            const int d = colour_distance(image.pixel(px, py), c);
            if (d < best) best = d;
        }
    return best;
}

} // namespace larkspur::ui::test
