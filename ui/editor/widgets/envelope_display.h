// An envelope's picture: the filled area under the curve and the curve.
#pragma once

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/pending_part.h"
#include "ui/toolkit/component_type.h"
#include "ui/toolkit/dynamic_nodes.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct EnvelopeDisplay final : InlinePart<EnvelopeDisplay> {
    BorderRect root;
    PathItem fill;
    PathItem curve;

    static constexpr auto description = shape::border(shape::path(), shape::path());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&EnvelopeDisplay::root, &EnvelopeDisplay::fill, &EnvelopeDisplay::curve);
    }
    void init() {
        root.background.set(Brush(palette::knob_face));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(10);
    }
};

} // namespace larkspur::ui
