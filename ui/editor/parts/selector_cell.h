// The segmented selector's sub-components: one cell per option (a repeated
// element over the selector's options, the row its option index, the data
// its text), the faint glow inside the chosen cell, and the host-change dot
// beside the frame. One cell type serves every selector: each reads its own
// selector through owner().
#pragma once

#include <cstdint>

#include "ui/editor/parts/host_mark.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/property.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

struct SegmentedSelector;
struct SegmentedSelectorCell;

struct SegmentedSelectorCellGlow final : ComponentType<SegmentedSelectorCellGlow> {
    using Owner = SegmentedSelectorCell;
    OpacityItem layer;
    ShadowRect shadow;
    BorderRect pad;

    static constexpr auto description = shape::opacity(shape::shadow(), shape::border());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&SegmentedSelectorCellGlow::layer, &SegmentedSelectorCellGlow::shadow,
                            &SegmentedSelectorCellGlow::pad);
    }
    RectF item_geometry(std::uint32_t index);
    void init();
};

struct SegmentedSelectorCell final : ComponentType<SegmentedSelectorCell> {
    using Owner = SegmentedSelector;
    FilledRect cell;
    ConditionalNode<SegmentedSelectorCellGlow> glow;
    TextItem text;
    PointerArea touch;
    Property<std::int32_t> row; // the option's index
    Property<SharedText> data;  // the option's text

    static constexpr auto description = shape::filled(shape::dyn(), shape::text(), shape::pointer());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&SegmentedSelectorCell::cell, &SegmentedSelectorCell::text,
                            &SegmentedSelectorCell::touch);
    }
    static constexpr auto dynamic_nodes() { return dynamic_members(&SegmentedSelectorCell::glow); }

    // Whether this cell's option is the selector's chosen one.
    bool chosen();
    // The cell's width and height (its selector's share and height).
    float cell_width();
    float cell_height();
    RectF item_geometry(std::uint32_t index);
    void init();
};

// Beside the frame, centred on its height.
struct SelectorHostMarkTraits {
    using Owner = SegmentedSelector;
    template <class O> static RectF box(O& selector) {
        const RectF f = selector.frame();
        return host_mark_box(f.width, f.height);
    }
};
using SegmentedSelectorHostFlash = HostMark<SelectorHostMarkTraits>;

} // namespace larkspur::ui
