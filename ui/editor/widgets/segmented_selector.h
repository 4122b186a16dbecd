// A row of options, one chosen: a frame divided into equal cells (one per
// option text), the chosen one lit in cyan, and a magenta dot beside the
// frame while the host changed the parameter lately. A click asks for an
// option through `changed`; the selector never changes `selected` itself.
// Its holder places the frame; the cells share the frame's width.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/selector_cell.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/model.h"

namespace larkspur::ui {

// A list of option texts for a selector.
inline ModelHandle<SharedText> option_list(std::initializer_list<const char*> texts) {
    std::vector<SharedText> rows;
    for (const char* t : texts) rows.emplace_back(t);
    return VectorModel<SharedText>::make(std::move(rows));
}

struct SegmentedSelector final : InlinePart<SegmentedSelector> {
    BorderRect root;
    RepeaterNode<SegmentedSelectorCell> cells;
    ConditionalNode<SegmentedSelectorHostFlash> host_flash;

    Property<ModelHandle<SharedText>> options{option_list({"A", "B"})};
    Property<std::int32_t> selected;
    Property<bool> highlight;
    Property<float> font_size{9};
    Callback<void(std::int32_t)> changed;

    static constexpr auto description = shape::border(shape::dyn(), shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&SegmentedSelector::root); }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&SegmentedSelector::cells, &SegmentedSelector::host_flash);
    }

    // The frame as the holder places it (x, y, W, H).
    RectF frame() { return holder->self_ref().ops().item_geometry(*holder, tree_index); }
    std::size_t option_count() {
        const ModelHandle<SharedText>& m = options.get();
        return m ? m->row_count() : 0;
    }

    void init() {
        root.background.set(Brush(palette::panel_bg));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(7);
        root.background.set_constant();
        root.border_color.set_constant();
        root.border_width.set_constant();
        root.border_radius.set_constant();
        cells.model.set_binding([this] { return options.get(); });
        host_flash.condition.set_binding([this] { return highlight.get(); });
    }
};

} // namespace larkspur::ui
