// The toggle switch's overlays around its pill, in the pill's coordinates:
// the glow while on, the host-change dot, and the focus ring while the pill
// has the keyboard focus. Every property is frozen once made.
#pragma once

#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/host_mark.h"
#include "ui/editor/widgets/toggle_switch_values.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

struct ToggleSwitch;

// The opacity layer is the root, so its 0.3 fades shadow and outline as one.
struct ToggleSwitchGlow final : ComponentType<ToggleSwitchGlow> {
    OpacityItem layer;
    ShadowRect shadow;
    BorderRect outline;

    static constexpr auto description = shape::opacity(shape::shadow(), shape::border());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&ToggleSwitchGlow::layer, &ToggleSwitchGlow::shadow, &ToggleSwitchGlow::outline);
    }
    RectF item_geometry(std::uint32_t index) {
        const RectF box = switch_glow_box();
        // Only the root carries the box's offset from the pill. The two children start at 0, 0
        // within it; returning the same box for them would apply the offset twice.
        if (index == 0) return box;
        return index <= 2 ? RectF{0, 0, box.width, box.height} : RectF{};
    }
    void init() {
        layer.opacity.set(0.3f);
        shadow.color.set(palette::accent_cyan);
        shadow.blur.set(6);
        // The same radius as the outline's below, so that the shadow's corners match the line.
        shadow.border_radius.set(10);
        // A zero-alpha fill leaves just the 1 px border, so the outline does not cover what lies
        // inside it.
        outline.background.set(Brush(Color::argb(0)));
        outline.border_color.set(Brush(palette::accent_cyan));
        outline.border_width.set(1);
        outline.border_radius.set(10);
        layer.opacity.set_constant();
        shadow.color.set_constant();
        shadow.blur.set_constant();
        shadow.border_radius.set_constant();
        outline.background.set_constant();
        outline.border_color.set_constant();
        outline.border_width.set_constant();
        outline.border_radius.set_constant();
    }
};

// A single bordered item with no opacity layer, so unlike the glow it shows the accent colour at
// full strength.
struct ToggleSwitchFocusRing final : ComponentType<ToggleSwitchFocusRing> {
    BorderRect ring;

    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&ToggleSwitchFocusRing::ring); }
    RectF item_geometry(std::uint32_t index) { return index == 0 ? switch_focus_ring_box() : RectF{}; }
    void init() {
        ring.background.set(Brush(Color::argb(0)));
        ring.border_color.set(Brush(palette::accent_cyan));
        ring.border_width.set(2);
        ring.border_radius.set(8);
        ring.background.set_constant();
        ring.border_color.set_constant();
        ring.border_width.set_constant();
        ring.border_radius.set_constant();
    }
};

// In the 8-px gap right of the pill, centred on its height.
struct SwitchHostMarkTraits {
    using Owner = ToggleSwitch;
    // The box does not depend on the switch passed in, so its full type is not needed here.
    template <class O> static RectF box(O&) { return switch_host_mark_box(); }
};
using ToggleSwitchHostFlash = HostMark<SwitchHostMarkTraits>;

} // namespace larkspur::ui
