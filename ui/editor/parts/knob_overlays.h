// A knob's two overlays over its whole area: the magenta dot near the top
// right corner while the host moves the knob's parameter, and the cyan ring
// just outside the knob while it has the keyboard focus. Both are constant
// from their creation; one type per knob (a template over the knob's traits).
#pragma once

#include <array>

#include "ui/editor/editor_palette.h"
#include "ui/editor/knob_table.h"
#include "ui/editor/knobs/overlay_geometry.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

inline void freeze_look(BorderRect& r) {
    r.background.set_constant();
    r.border_width.set_constant();
    r.border_radius.set_constant();
    r.border_color.set_constant();
}

template <class Knob> struct KnobHostFlash final : ComponentType<KnobHostFlash<Knob>> {
    BorderRect dot;
    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&KnobHostFlash::dot); }
    static constexpr RectF area = knob_geometry(Knob::size).knob;
    static constexpr std::array<RectF, 1> geometry{knobs::host_flash_rect(area.width, area.height)};
    void init() {
        dot.background.set(Brush(palette::accent_magenta));
        dot.border_radius.set(knobs::HOST_FLASH_SIZE / 2);
        freeze_look(dot);
    }
};

template <class Knob> struct KnobFocusRing final : ComponentType<KnobFocusRing<Knob>> {
    BorderRect ring;
    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&KnobFocusRing::ring); }
    static constexpr RectF area = knob_geometry(Knob::size).knob;
    static constexpr std::array<RectF, 1> geometry{knobs::focus_ring_rect(area.width, area.height)};
    void init() {
        ring.background.set(Brush(Color::argb(0)));
        ring.border_width.set(knobs::FOCUS_RING_WIDTH);
        ring.border_radius.set(knobs::FOCUS_RING_RADIUS);
        ring.border_color.set(Brush(palette::accent_cyan));
        freeze_look(ring);
    }
};

} // namespace larkspur::ui
