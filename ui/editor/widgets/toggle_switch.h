// A labelled on/off switch: label, track with its glow, thumb, host flash,
// key and pointer areas and focus ring, and the state text.
#pragma once

#include "ui/toolkit/component_type.h"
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
};

} // namespace larkspur::ui
