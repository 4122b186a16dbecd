// One knob of the main window, held inline: the wrapper that dims it, the
// cell with its caption and value read-out, the dial face with its ring,
// pointer and centre dot, and its key and pointer areas. The ring, the host
// flash and the focus ring are dynamic nodes of the window (the knob's own,
// numbered where the knob stands). One template over the knob's traits
// (knob_table.h).
#pragma once

#include "ui/toolkit/component_type.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

// The knob's shape, the same for every knob.
struct KnobCellShape {
    static constexpr auto description = shape::opacity(shape::filled(
        shape::text(), shape::text(),
        shape::border(shape::dyn(), shape::transform(shape::filled(shape::border())), shape::border()),
        shape::dyn(), shape::key(), shape::pointer(), shape::dyn()));
};

template <class Knob> struct KnobCell final : InlinePart<KnobCell<Knob>> {
    OpacityItem wrapper;
    FilledRect cell;
    TextItem caption;
    TextItem value_text;
    BorderRect dial;
    TransformItem pointer_turn;
    FilledRect pointer_holder;
    BorderRect pointer_bar;
    BorderRect centre_dot;
    KeyArea keys;
    PointerArea pointer;

    static constexpr auto description = KnobCellShape::description;
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&KnobCell::wrapper, &KnobCell::cell, &KnobCell::caption, &KnobCell::value_text,
                            &KnobCell::dial, &KnobCell::pointer_turn, &KnobCell::pointer_holder,
                            &KnobCell::pointer_bar, &KnobCell::centre_dot, &KnobCell::keys,
                            &KnobCell::pointer);
    }
};

} // namespace larkspur::ui
