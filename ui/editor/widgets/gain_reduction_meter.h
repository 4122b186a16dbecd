// The SIDECHAIN panel's meter: title, read-out with its unit, status, the
// bar in its track and the scale.
#pragma once

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/pending_part.h"
#include "ui/toolkit/component_type.h"
#include "ui/toolkit/dynamic_nodes.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct GainReductionMeter final : InlinePart<GainReductionMeter> {
    BorderRect root;
    TextItem title;
    EmptyItem readout_group;
    TextItem readout;
    TextItem unit;
    TextItem status;
    BorderRect track;
    BorderRect bar;
    TextItem scale_top;
    TextItem scale_middle;
    TextItem scale_bottom;

    static constexpr auto description =
        shape::border(shape::text(), shape::empty(shape::text(), shape::text()), shape::text(),
                      shape::border(shape::border()), shape::text(), shape::text(), shape::text());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(
            &GainReductionMeter::root, &GainReductionMeter::title, &GainReductionMeter::readout_group,
            &GainReductionMeter::readout, &GainReductionMeter::unit, &GainReductionMeter::status,
            &GainReductionMeter::track, &GainReductionMeter::bar, &GainReductionMeter::scale_top,
            &GainReductionMeter::scale_middle, &GainReductionMeter::scale_bottom);
    }
    void init() {
        root.background.set(Brush(palette::panel_bg));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(10);
    }
};

} // namespace larkspur::ui
