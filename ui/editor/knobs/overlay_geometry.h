// Where the outline overlays of a control lie, relative to the control's own
// rectangle of size W x H: the host-change dot near a knob's top right
// corner, the focus ring just outside a knob or a header toggle, and a
// toggle's glow (just outside) and tint (just inside). Their looks are
// constants of the overlay types.
#pragma once

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::knobs {

inline constexpr float HOST_FLASH_SIZE = 4;
inline constexpr float FOCUS_RING_WIDTH = 2;
inline constexpr float FOCUS_RING_RADIUS = 8;
inline constexpr float GLOW_OPACITY = 0.35f;
inline constexpr float GLOW_RADIUS = 9;
inline constexpr float GLOW_BLUR = 6;
inline constexpr float TINT_OPACITY = 0.1f;
inline constexpr float TINT_RADIUS = 6;

constexpr paint::RectF host_flash_rect(float w, float) {
    return {w - 12, 11, HOST_FLASH_SIZE, HOST_FLASH_SIZE};
}
constexpr paint::RectF focus_ring_rect(float w, float h) {
    return {-3, -3, w + 6, h + 6};
}
constexpr paint::RectF glow_rect(float w, float h) {
    return {-2, -2, w + 4, h + 4};
}
constexpr paint::RectF tint_rect(float w, float h) {
    return {1, 1, w - 2, h - 2};
}

} // namespace larkspur::ui::knobs
