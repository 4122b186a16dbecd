/*
 * Pins the overlay rectangles drawn around a control, given its width and height, with exact float
 * comparison because the inputs and results are small whole numbers.
 */
#include <gtest/gtest.h>

#include "ui/editor/knobs/overlay_geometry.h"

namespace larkspur::ui::knobs {
namespace {

void expect_rect(paint::RectF r, float x, float y, float w, float h) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

TEST(OverlayGeometry, RectanglesPerControlSize) {
    struct Knob {
        float w, h, flash_x;
    };
    // The flash's x is the width less 12, so its 4-px square ends 8 px short of the right edge:
    // 112 gives 100.
    const Knob knobs[] = {{112, 106, 100}, {84, 74, 72}, {92, 86, 80}, {88, 74, 76}, {45, 68, 33}};
    for (const Knob& k : knobs) {
        SCOPED_TRACE(k.w);
        expect_rect(host_flash_rect(k.w, k.h), k.flash_x, 11, 4, 4);
        expect_rect(focus_ring_rect(k.w, k.h), -3, -3, k.w + 6, k.h + 6);
    }
    expect_rect(focus_ring_rect(44, 30), -3, -3, 50, 36);
    expect_rect(glow_rect(44, 30), -2, -2, 48, 34);
    expect_rect(tint_rect(44, 30), 1, 1, 42, 28);
    expect_rect(focus_ring_rect(68, 30), -3, -3, 74, 36);
    expect_rect(glow_rect(68, 30), -2, -2, 72, 34);
    expect_rect(tint_rect(68, 30), 1, 1, 66, 28);
}

} // namespace
} // namespace larkspur::ui::knobs
