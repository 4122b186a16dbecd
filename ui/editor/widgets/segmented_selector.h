// A row of options, one selected: a frame holding the option cells (a
// repeater) and the host flash.
#pragma once

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/pending_part.h"
#include "ui/toolkit/component_type.h"
#include "ui/toolkit/dynamic_nodes.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct SegmentedSelector final : InlinePart<SegmentedSelector> {
    BorderRect root;
    RepeaterNode<SegmentedSelectorCell> cells;
    ConditionalNode<SegmentedSelectorHostFlash> host_flash;

    static constexpr auto description = shape::border(shape::dyn(), shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&SegmentedSelector::root); }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&SegmentedSelector::cells, &SegmentedSelector::host_flash);
    }
    void init() {
        root.background.set(Brush(palette::panel_bg));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(7);
    }
};

} // namespace larkspur::ui
