/*
 * Places and styles the echo panel's ruler marks and taps. Both types work out their rectangles
 * from the panel's current frame, with data as the index into its geometry. Each init() sets the
 * fixed look once and leaves bindings only for what follows feedback or ping-pong.
 */
#include "ui/editor/parts/echo_panel_parts.h"

#include "ui/editor/editor_palette.h"
#include "ui/editor/widgets/echo_panel_values.h"
#include "ui/editor/widgets/stereo_echo_panel.h"

namespace larkspur::ui {

RectF StereoEchoPanelRulerMark::item_geometry(std::uint32_t index) {
    const RectF f = owner().frame();
    // The clamp keeps an index outside the table from reading past it: -1 gives the first mark,
    // echo_ruler_marks the last.
    const RectF r =
        echo_panel_geometry(f.width, f.height).ruler_mark[std::clamp(data.get(), 0, echo_ruler_marks - 1)];
    // Only item 0 carries the place in the panel; the fill is relative to it, so it starts at 0,
    // 0.
    return index == 0 ? r : RectF{0, 0, r.width, r.height};
}

void StereoEchoPanelRulerMark::init() {
    layer.opacity.set(0.06f);
    mark.background.set(Brush(Color::rgb(0x6B8BC4)));
    layer.opacity.set_constant();
    mark.background.set_constant();
}

RectF StereoEchoPanelTap::item_geometry(std::uint32_t index) {
    const RectF f = owner().frame();
    switch (index) {
    case 0: return echo_panel_geometry(f.width, f.height).tap[std::clamp(data.get(), 0, echo_taps - 1)];
    case 1: return {0, 0, 15, 15};
    // Centred in the 15-wide ring: 3 + 9 + 3.
    case 2: return {3, 3, 9, 9};
    default: return {};
    }
}

void StereoEchoPanelTap::init() {
    group.opacity.set_binding([this] { return echo_tap_opacity(data.get(), owner().feedback.get()); });
    ring.background.set(Brush(palette::display_bg));
    ring.border_width.set(2);
    ring.border_radius.set(8);
    ring.border_color.set_binding(
        [this] { return Brush(echo_tap_colour(data.get(), owner().ping_pong.get())); });
    dot.background.set_binding(
        [this] { return Brush(echo_tap_colour(data.get(), owner().ping_pong.get())); });
    dot.border_radius.set(5);
    ring.background.set_constant();
    ring.border_width.set_constant();
    ring.border_radius.set_constant();
    dot.border_radius.set_constant();
    dot.border_width.set_constant();
}

} // namespace larkspur::ui
