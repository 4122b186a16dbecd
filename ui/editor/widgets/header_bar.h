// The header's left end: the logo (three paths, the last one dimmed) and,
// as its dynamic node, the maker's brand label.
#pragma once

#include "ui/toolkit/component_type.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct HeaderBar final : InlinePart<HeaderBar> {
    FilledRect root;
    FilledRect logo;
    PathItem logo_arc;
    PathItem logo_wave;
    OpacityItem logo_echo_dim;
    PathItem logo_echo;

    static constexpr auto description = shape::filled(
        shape::filled(shape::path(), shape::path(), shape::opacity(shape::path())), shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&HeaderBar::root, &HeaderBar::logo, &HeaderBar::logo_arc, &HeaderBar::logo_wave,
                            &HeaderBar::logo_echo_dim, &HeaderBar::logo_echo);
    }
};

} // namespace larkspur::ui
