// The preset list: the window's last child, so that its popup (its dynamic
// node) is drawn above everything else.
#pragma once

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/pending_part.h"
#include "ui/toolkit/component_type.h"
#include "ui/toolkit/dynamic_nodes.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct PresetMenu final : InlinePart<PresetMenu> {
    EmptyItem root;
    ConditionalNode<PresetMenuPopup> popup;

    static constexpr auto description = shape::empty(shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&PresetMenu::root); }
    static constexpr auto dynamic_nodes() { return dynamic_members(&PresetMenu::popup); }
};

} // namespace larkspur::ui
