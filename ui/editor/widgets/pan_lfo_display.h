// The MOTION panel's picture of the pan wave: title and wave path.
#pragma once

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/pending_part.h"
#include "ui/toolkit/component_type.h"
#include "ui/toolkit/dynamic_nodes.h"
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
    void init() {
        root.background.set(Brush(palette::knob_face));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(10);
    }
};

} // namespace larkspur::ui
