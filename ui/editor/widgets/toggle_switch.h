// A labelled on/off switch: label, track with its glow, thumb, host flash,
// key and pointer areas and focus ring, and the state text.
#pragma once

#include <tuple>

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/pending_part.h"
#include "ui/toolkit/component_type.h"
#include "ui/toolkit/dynamic_nodes.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct ToggleSwitch final : InlinePart<ToggleSwitch> {
    EmptyItem root;
    TextItem label;
    BorderRect track;
    BorderRect thumb;
    KeyArea keys;
    PointerArea pointer;
    TextItem state_text;
    ConditionalNode<ToggleSwitchGlow> glow;
    ConditionalNode<ToggleSwitchHostFlash> host_flash;
    ConditionalNode<ToggleSwitchFocusRing> focus_ring;

    static constexpr auto description =
        shape::empty(shape::text(),
                     shape::border(shape::dyn(), shape::border(), shape::dyn(), shape::key(),
                                   shape::pointer(), shape::dyn()),
                     shape::text());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&ToggleSwitch::root, &ToggleSwitch::label, &ToggleSwitch::track,
                            &ToggleSwitch::thumb, &ToggleSwitch::keys, &ToggleSwitch::pointer,
                            &ToggleSwitch::state_text);
    }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&ToggleSwitch::glow, &ToggleSwitch::host_flash, &ToggleSwitch::focus_ring);
    }
    // The track's frame at the row's start; label, thumb and state text come
    // with the widget's own step.
    static constexpr auto rects() {
        return std::tuple(at<&ToggleSwitch::track>(RectF{0, 6, 34, 16}),
                          at<&ToggleSwitch::keys>(RectF{0, 0, 34, 16}),
                          at<&ToggleSwitch::pointer>(RectF{0, 0, 34, 16}));
    }
    void init() {
        track.background.set(Brush(palette::panel_bg));
        track.border_color.set(Brush(palette::border));
        track.border_width.set(1);
        track.border_radius.set(8);
    }
};

} // namespace larkspur::ui
