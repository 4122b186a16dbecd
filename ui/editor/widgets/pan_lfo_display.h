// The MOTION panel's picture of the pan wave: title and wave path.
#pragma once

#include "ui/toolkit/component_type.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct PanLfoDisplay final : InlinePart<PanLfoDisplay> {
    BorderRect root;
    TextItem title;
    PathItem wave;

    static constexpr auto description = shape::border(shape::text(), shape::path());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&PanLfoDisplay::root, &PanLfoDisplay::title, &PanLfoDisplay::wave);
    }
};

} // namespace larkspur::ui
