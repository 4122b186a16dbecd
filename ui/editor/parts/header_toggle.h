// A text toggle of the header (A/B and BYPASS), held inline: the dimming
// wrapper and the body with its label, key and pointer areas; glow, tint and
// focus ring are dynamic nodes of the window, numbered where the toggle
// stands. One template over the toggle's traits (width, on-colour, label and
// its three overlay types).
#pragma once

#include <tuple>

#include "ui/editor/editor_palette.h"
#include "ui/editor/knobs/header_toggle_input.h"
#include "ui/editor/parts/header_toggle_overlays.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

template <class Traits> struct HeaderToggle final : InlinePart<HeaderToggle<Traits>> {
    OpacityItem wrapper;
    BorderRect body;
    TextItem label;
    KeyArea keys;
    PointerArea pointer;

    ConditionalNode<typename Traits::Glow> glow;
    ConditionalNode<typename Traits::Tint> tint;
    ConditionalNode<typename Traits::FocusRing> focus_ring;

    // State the overlays and colours read (the window binds on and source).
    Property<bool> source;
    Property<bool> pressed;
    Property<bool> on;

    static constexpr float width = Traits::width;

    static constexpr auto description = shape::opacity(shape::border(
        shape::dyn(), shape::dyn(), shape::text(), shape::key(), shape::pointer(), shape::dyn()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&HeaderToggle::wrapper, &HeaderToggle::body, &HeaderToggle::label,
                            &HeaderToggle::keys, &HeaderToggle::pointer);
    }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&HeaderToggle::glow, &HeaderToggle::tint, &HeaderToggle::focus_ring);
    }
    static constexpr auto rects() {
        return std::tuple(at<&HeaderToggle::body>(RectF{0, 0, width, 30}),
                          at<&HeaderToggle::label>(RectF{2, 2, width - 4, 26}),
                          at<&HeaderToggle::keys>(RectF{0, 0, width, 30}),
                          at<&HeaderToggle::pointer>(RectF{0, 0, width, 30}));
    }

    void init() {
        body.border_width.set(1);
        body.border_radius.set(7);
        const auto colors = [this] {
            return knobs::header_toggle_colors(pressed.get(), pointer.has_hover.get(), on.get(),
                                               Traits::accent);
        };
        body.background.set_binding([colors] { return Brush(colors().background); });
        body.border_color.set_binding([colors] { return Brush(colors().border); });
        label.font_family.set(SharedText(palette::font_ui));
        label.font_size.set(9);
        label.font_weight.set(700);
        label.letter_spacing.set(0.8f);
        label.horizontal_alignment.set(paint::HAlign::center);
        label.vertical_alignment.set(paint::VAlign::center);
        label.color.set_binding([colors] { return Brush(colors().label); });
        pointer.mouse_cursor.set(CursorShape::pointing_hand);
        glow.condition.set_binding([this] { return on.get(); });
        tint.condition.set_binding([this] { return on.get(); });
        focus_ring.condition.set_binding([this] { return keys.has_focus.get(); });
    }
};

struct AbToggleTraits : AbToggleLook {
    using Glow = AbToggleGlow;
    using Tint = AbToggleTint;
    using FocusRing = AbToggleFocusRing;
};
struct BypassToggleTraits : BypassToggleLook {
    using Glow = BypassToggleGlow;
    using Tint = BypassToggleTint;
    using FocusRing = BypassToggleFocusRing;
};

} // namespace larkspur::ui
