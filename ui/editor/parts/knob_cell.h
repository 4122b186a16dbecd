// One knob of the main window, held inline: the wrapper that dims it, the
// cell with its caption and value read-out, the dial face with its ring,
// pointer and centre dot, and its key and pointer areas. The ring, the host
// flash and the focus ring are dynamic nodes of the window (the knob's own,
// numbered where the knob stands). One template over the knob's traits
// (knob_table.h); the holder places the wrapper.
#pragma once

#include <tuple>

#include "ui/editor/editor_palette.h"
#include "ui/editor/knob_table.h"
#include "ui/editor/knobs/knob_input.h"
#include "ui/editor/parts/knob_overlays.h"
#include "ui/editor/parts/knob_ring_segment.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/model.h"

namespace larkspur::ui {

// The knob's shape, the same for every knob.
struct KnobCellShape {
    static constexpr auto description = shape::opacity(shape::filled(
        shape::text(), shape::text(),
        shape::border(shape::dyn(), shape::transform(shape::filled(shape::border())), shape::border()),
        shape::dyn(), shape::key(), shape::pointer(), shape::dyn()));
};

inline constexpr int ring_segment_count = 64;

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

    RepeaterNode<KnobRingSegment<Knob>> ring;
    ConditionalNode<KnobHostFlash<Knob>> host_flash;
    ConditionalNode<KnobFocusRing<Knob>> focus_ring;

    // Written by the holder: the value shown (the holder places the wrapper).
    Property<float> value;

    static constexpr KnobGeometry geometry_of = knob_geometry(Knob::size);

    static constexpr auto description = KnobCellShape::description;
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&KnobCell::wrapper, &KnobCell::cell, &KnobCell::caption, &KnobCell::value_text,
                            &KnobCell::dial, &KnobCell::pointer_turn, &KnobCell::pointer_holder,
                            &KnobCell::pointer_bar, &KnobCell::centre_dot, &KnobCell::keys,
                            &KnobCell::pointer);
    }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&KnobCell::ring, &KnobCell::host_flash, &KnobCell::focus_ring);
    }
    static constexpr auto rects() {
        constexpr KnobGeometry g = geometry_of;
        return std::tuple(at<&KnobCell::cell>(g.knob), at<&KnobCell::caption>(g.caption),
                          at<&KnobCell::value_text>(g.value_text), at<&KnobCell::dial>(g.dial),
                          at<&KnobCell::pointer_turn>(g.pointer_turn),
                          at<&KnobCell::pointer_holder>(g.pointer_turn),
                          at<&KnobCell::pointer_bar>(g.pointer_bar), at<&KnobCell::centre_dot>(g.centre_dot),
                          at<&KnobCell::keys>(g.knob), at<&KnobCell::pointer>(g.knob));
    }

    Color accent() const {
        return Knob::accent == KnobAccent::cyan ? palette::accent_cyan : palette::accent_violet;
    }

    void init() {
        const float d = geometry_of.dial.width;
        caption.text.set(SharedText(Knob::caption));
        caption.font_family.set(SharedText(palette::font_ui));
        caption.font_size.set(10);
        caption.font_weight.set(700);
        caption.letter_spacing.set(1);
        caption.color.set(Brush(palette::text_label));
        caption.horizontal_alignment.set(paint::HAlign::center);
        caption.vertical_alignment.set(paint::VAlign::center);
        value_text.font_family.set(SharedText(palette::font_mono));
        value_text.font_size.set(Knob::size == KnobSize::large ? 11.0f : 10.0f);
        value_text.color.set(Brush(palette::text_primary));
        value_text.horizontal_alignment.set(paint::HAlign::center);
        cell.background.set(Brush(Color::argb(0)));
        dial.background.set(Brush(palette::knob_face));
        dial.border_width.set(1.5f);
        dial.border_radius.set(d / 2);
        dial.border_color.set_binding(
            [this] { return Brush(knobs::knob_outline_color(value.get(), accent())); });
        pointer_turn.origin.set(PointF{d / 2, d / 2});
        pointer_turn.rotation.set_binding([this] { return knobs::knob_pointer_angle(value.get()); });
        pointer_holder.background.set(Brush(Color::argb(0)));
        pointer_bar.background.set(Brush(accent()));
        pointer_bar.border_radius.set(geometry_of.pointer_bar.width / 2);
        centre_dot.background.set(Brush(accent()));
        centre_dot.border_radius.set(2);
        ring.model.set(IntModel::make(ring_segment_count));
        focus_ring.condition.set_binding([this] { return keys.has_focus.get(); });
    }
};

// The names the rest of the editor uses for a knob's three dynamic-node
// types: TimeKnobRingSegment, TimeKnobHostFlash, TimeKnobFocusRing, ...
#define LARKSPUR_X(id, Name, caption, size, accent)                                                          \
    struct Name##Knob;                                                                                       \
    using Name##KnobRingSegment = KnobRingSegment<Name##Knob>;                                               \
    using Name##KnobHostFlash = KnobHostFlash<Name##Knob>;                                                   \
    using Name##KnobFocusRing = KnobFocusRing<Name##Knob>;
LARKSPUR_MAIN_WINDOW_KNOBS(LARKSPUR_X)
#undef LARKSPUR_X

} // namespace larkspur::ui
