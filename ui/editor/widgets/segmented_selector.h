// A row of options, one selected: a frame holding the option cells (a
// repeater) and the host flash.
#pragma once

#include "ui/toolkit/component_type.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct SegmentedSelector final : InlinePart<SegmentedSelector> {
    BorderRect root;

    static constexpr auto description = shape::border(shape::dyn(), shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&SegmentedSelector::root); }
};

} // namespace larkspur::ui
