// Looking for a colour in a picture near a point: the knobs' ticks and the
// focus rings are a pixel or two wide, so a probe searches a small square;
// and whether a text shows in a place at all.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

// The pixel of `rect` that stands out most from `ground`: where a text drawn
// there has its strongest stroke (glyphs at fractional places spread a stem
// over two pixels, so no pixel need have the text's colour itself).
inline paint::Color strongest_against(const paint::Image& image, const paint::RectF& rect,
                                      paint::Color ground) {
    paint::Color best = ground;
    int most = -1;
    const int x0 = std::max(0, int(rect.x)), y0 = std::max(0, int(rect.y));
    const int x1 = std::min(image.width(), int(rect.x + rect.width)),
              y1 = std::min(image.height(), int(rect.y + rect.height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const paint::Color p = image.pixel(x, y);
            if (const int d = colour_distance(p, ground); d > most) {
                most = d;
                best = p;
            }
        }
    return best;
}

// Text of colour `ink` shows in `rect` over `ground`: its strongest pixel is
// at least half-way from the ground to the ink, and nearer the ink. A text
// drawn in the ground's colour (or not at all) leaves none.
inline ::testing::AssertionResult shows_text(const paint::Image& image, const paint::RectF& rect,
                                             paint::Color ink, paint::Color ground) {
    const paint::Color p = strongest_against(image, rect, ground);
    const int from_ground = colour_distance(p, ground), to_ink = colour_distance(p, ink);
    if (2 * from_ground >= colour_distance(ink, ground) && to_ink < from_ground)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no text of its colour in (" << rect.x << ", " << rect.y << ", " << rect.width << " x "
           << rect.height << "): the strongest pixel is " << from_ground << " from the ground and " << to_ink
           << " from the ink";
}

} // namespace larkspur::ui::test
