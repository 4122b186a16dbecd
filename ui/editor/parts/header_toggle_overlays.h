// The header toggles' overlays: a glow just outside and a tint just inside
// the toggle while it is on (in the toggle's accent), and a cyan focus ring
// while it has the keyboard focus. All constant from their creation; one
// template each over the toggle's look (width and accent).
#pragma once

#include <array>

#include "ui/editor/editor_palette.h"
#include "ui/editor/knobs/overlay_geometry.h"
#include "ui/editor/parts/knob_overlays.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

// Must match the 30 that HeaderToggle::rects() gives the toggle's body, or the overlays no longer
// line up with it.
inline constexpr float header_toggle_height = 30;

// Also the base of AbToggleTraits, so width sizes the toggle itself as well as its overlays: 44
// here gives a 44-wide body and a 40-wide label. The accent likewise feeds the toggle's own
// colours.
struct AbToggleLook {
    static constexpr float width = 44;
    static constexpr Color accent = palette::accent_violet;
};
struct BypassToggleLook {
    static constexpr float width = 68;
    static constexpr Color accent = palette::accent_magenta;
};

// The shadow and the outline share one opacity layer, so a single opacity dims both. Everything is
// computed at compile time from Look, and nothing is bound: showing and hiding is left to the
// toggle's condition on its node.
template <class Look> struct HeaderToggleGlow final : ComponentType<HeaderToggleGlow<Look>> {
    OpacityItem layer;
    ShadowRect shadow;
    BorderRect outline;
    static constexpr auto description = shape::opacity(shape::shadow(), shape::border());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&HeaderToggleGlow::layer, &HeaderToggleGlow::shadow, &HeaderToggleGlow::outline);
    }
    // Relative to the toggle, whereas inner is the same size moved to 0, 0 for the items inside
    // the layer.
    static constexpr RectF bounds = knobs::glow_rect(Look::width, header_toggle_height);
    static constexpr RectF inner{0, 0, bounds.width, bounds.height};
    // One rectangle per item, in the order of items(): layer, shadow, outline. A new item needs
    // its entry at the same position.
    static constexpr std::array<RectF, 3> geometry{bounds, inner, inner};
    void init() {
        layer.opacity.set(knobs::GLOW_OPACITY);
        shadow.border_radius.set(knobs::GLOW_RADIUS);
        shadow.color.set(Look::accent);
        shadow.blur.set(knobs::GLOW_BLUR);
        // Zero alpha leaves only the outline's border visible over the shadow.
        outline.background.set(Brush(Color::argb(0)));
        outline.border_width.set(1);
        outline.border_radius.set(knobs::GLOW_RADIUS);
        outline.border_color.set(Brush(Look::accent));
        layer.opacity.set_constant();
        shadow.border_radius.set_constant();
        shadow.color.set_constant();
        shadow.blur.set_constant();
        // The offsets are not set here, so the shadow keeps the ones it was created with.
        shadow.offset_x.set_constant();
        shadow.offset_y.set_constant();
        // Freezes background, border width, radius and colour together, so all four have to be set
        // before this call.
        freeze_look(outline);
    }
};

// Built like the glow but with a single filled rectangle, whose strength comes from the layer's
// opacity rather than from the accent colour.
template <class Look> struct HeaderToggleTint final : ComponentType<HeaderToggleTint<Look>> {
    OpacityItem layer;
    BorderRect fill;
    static constexpr auto description = shape::opacity(shape::border());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&HeaderToggleTint::layer, &HeaderToggleTint::fill); }
    static constexpr RectF bounds = knobs::tint_rect(Look::width, header_toggle_height);
    static constexpr std::array<RectF, 2> geometry{bounds, RectF{0, 0, bounds.width, bounds.height}};
    void init() {
        layer.opacity.set(knobs::TINT_OPACITY);
        fill.background.set(Brush(Look::accent));
        fill.border_radius.set(knobs::TINT_RADIUS);
        layer.opacity.set_constant();
        // Border width and colour are frozen too, although only background and radius are set
        // above; those two keep their initial values.
        freeze_look(fill);
    }
};

// Takes only the width from Look: the ring has the same cyan on both toggles, whatever their
// accent. With no opacity layer around it, the ring is the root item and its one rectangle is
// placed directly against the toggle.
template <class Look> struct HeaderToggleFocusRing final : ComponentType<HeaderToggleFocusRing<Look>> {
    BorderRect ring;
    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&HeaderToggleFocusRing::ring); }
    static constexpr std::array<RectF, 1> geometry{knobs::focus_ring_rect(Look::width, header_toggle_height)};
    void init() {
        // A transparent middle keeps the toggle's label readable inside the ring.
        ring.background.set(Brush(Color::argb(0)));
        ring.border_width.set(knobs::FOCUS_RING_WIDTH);
        ring.border_radius.set(knobs::FOCUS_RING_RADIUS);
        ring.border_color.set(Brush(palette::accent_cyan));
        freeze_look(ring);
    }
};

using AbToggleGlow = HeaderToggleGlow<AbToggleLook>;
using AbToggleTint = HeaderToggleTint<AbToggleLook>;
using AbToggleFocusRing = HeaderToggleFocusRing<AbToggleLook>;
using BypassToggleGlow = HeaderToggleGlow<BypassToggleLook>;
using BypassToggleTint = HeaderToggleTint<BypassToggleLook>;
using BypassToggleFocusRing = HeaderToggleFocusRing<BypassToggleLook>;

} // namespace larkspur::ui
