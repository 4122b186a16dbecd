// A small line icon of the header buttons ("chevron-left", "chevron-right",
// "undo", "redo"): a frame holding one path.
#pragma once

#include <array>

#include "ui/toolkit/component_type.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct Icon final : InlinePart<Icon> {
    FilledRect root;
    PathItem glyph;

    static constexpr auto description = shape::filled(shape::path());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&Icon::root, &Icon::glyph); }
    static constexpr std::array<RectF, 2> geometry{RectF{0, 0, 16, 16}, RectF{0, 0, 16, 16}};
};

} // namespace larkspur::ui
