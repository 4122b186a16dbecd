// The delay-division selector that stands in the MODE row while tempo sync
// is on: a segmented selector of its own, 186 x 30, lighting the window's
// division and storing a clicked one before it reports it.
#pragma once

#include <tuple>

#include "ui/editor/widgets/segmented_selector.h"
#include "ui/toolkit/tree/component_type.h"

namespace larkspur::ui {

struct MainWindowItems;

// "1/4", "1/8", "1/16": the delay's and the gate's divisions.
ModelHandle<SharedText> division_options();

struct TimeDivisionSelector final : ComponentType<TimeDivisionSelector> {
    using Owner = MainWindowItems;
    SegmentedSelector selector;

    static constexpr auto description = shape::part<SegmentedSelector>();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&TimeDivisionSelector::selector); }
    static constexpr auto dynamic_nodes() { return dynamic_members(&TimeDivisionSelector::selector); }
    static constexpr auto rects() {
        return std::tuple(at<&TimeDivisionSelector::selector>(RectF{0, 0, 186, 30}));
    }
    void init(); // main_window_selectors.cpp
};

} // namespace larkspur::ui
