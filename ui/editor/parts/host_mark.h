// The host-change mark: a 4 x 4 magenta dot beside a control while the host
// changed its parameter lately. One template over a traits struct naming the
// owner and where the dot stands in its parent.
#pragma once

#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

// The dot's box for a control w x h: 4 px right of it, centred on its height.
inline RectF host_mark_box(float w, float h) {
    return {w + 4, (h - 4) / 2, 4, 4};
}

template <class Traits> struct HostMark final : ComponentType<HostMark<Traits>> {
    using Owner = typename Traits::Owner;
    BorderRect dot;

    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&HostMark::dot); }
    RectF item_geometry(std::uint32_t index) { return index == 0 ? Traits::box(this->owner()) : RectF{}; }
    void init() {
        dot.background.set(Brush(palette::accent_magenta));
        dot.border_radius.set(2);
        dot.background.set_constant();
        dot.border_radius.set_constant();
        dot.border_width.set_constant();
    }
};

} // namespace larkspur::ui
