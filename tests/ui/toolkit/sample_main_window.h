// A main-window-shaped sample built from inline parts, with no node number
// written anywhere: a header with a name area, one panel whose content holds
// two knob cells (a family of inline parts, each with its own ring repeater
// and focus-ring conditional) and one switch widget (an inline part whose
// glow is a dynamic node of the widget), and a popup node last.
#pragma once

#include <array>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/model.h"

namespace larkspur::ui::parts_sample {

// ---- a knob cell: one template over a small traits struct ----

template <class K> struct KnobCell;

// One lamp of a knob's ring; it reaches its knob through the owner data.
template <class K> struct RingLamp final : ComponentType<RingLamp<K>> {
    using Owner = KnobCell<K>;
    BorderRect lamp;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&RingLamp::lamp); }
    // Lamps are 4 wide on a step of 6, so row 3 starts at 18 and the eighth lamp ends at 46.
    RectF item_geometry(std::uint32_t) { return {float(row.get()) * 6, 0, 4, 4}; }
    void init() {
        lamp.background.set_binding([this] {
            // The factor 8 equals the row count set in KnobCell::init. A value of 0.3 gives 2.4,
            // so rows 0, 1 and 2 light; 0 lights none and 1 lights all eight.
            float lit = this->owner().value.get() * 8;
            return Brush(float(row.get()) < lit ? K::colour : Color::rgb(0x252C49));
        });
    }
};

template <class K> struct FocusRing final : ComponentType<FocusRing<K>> {
    using Owner = KnobCell<K>;
    BorderRect ring;
    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&FocusRing::ring); }
    // The cell is K::width by 60; this adds 2 on each side, so the border of width 2 set in init
    // has room outside the cell. For the time knob that is 84 by 64.
    RectF item_geometry(std::uint32_t) { return {-2, -2, K::width + 4, 64}; }
    void init() {
        ring.border_width.set(2);
        ring.border_color.set(Brush(K::colour));
    }
};

// Its items are part of the holder's tree, so the node indices it works with are local to the
// part. The ring lamps reach it through owner(), which makes value the one source for both the
// readout and the lamps.
template <class K> struct KnobCell final : InlinePart<KnobCell<K>> {
    OpacityItem wrapper;
    FilledRect cell;
    TextItem caption;
    TextItem readout;
    BorderRect dial;
    KeyArea keys;
    PointerArea pointer;
    RepeaterNode<RingLamp<K>> ring;
    ConditionalNode<FocusRing<K>> focus;

    Property<float> value;
    Property<float> x; // placed by the holder's row

    // The order here must agree with items() and dynamic_nodes(). The first dyn() sits under the
    // dial and is the lamp ring; the second closes the cell's children and is the focus ring.
    static constexpr auto description =
        shape::opacity(shape::filled(shape::text(), shape::text(), shape::border(shape::dyn()), shape::key(),
                                     shape::pointer(), shape::dyn()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&KnobCell::wrapper, &KnobCell::cell, &KnobCell::caption, &KnobCell::readout,
                            &KnobCell::dial, &KnobCell::keys, &KnobCell::pointer);
    }
    static constexpr auto dynamic_nodes() { return dynamic_members(&KnobCell::ring, &KnobCell::focus); }
    // Each rectangle is tied to its member, not to a position in the list. The wrapper is left out
    // because its place is computed in item_geometry. The dial is centred: at a width of 80 it
    // starts at 26, leaving 26 on the right.
    static constexpr auto rects() {
        return std::tuple(at<&KnobCell::cell>(RectF{0, 0, K::width, 60}),
                          at<&KnobCell::caption>(RectF{4, 2, K::width - 8, 12}),
                          at<&KnobCell::readout>(RectF{4, 46, K::width - 8, 12}),
                          at<&KnobCell::dial>(RectF{K::width / 2 - 14, 15, 28, 28}),
                          at<&KnobCell::keys>(RectF{0, 0, K::width, 60}),
                          at<&KnobCell::pointer>(RectF{0, 0, K::width, 60}));
    }

    // The wrapper has to be caught first, since its rectangle follows x, which the holder may
    // bind; all other nodes go to the base lookup.
    RectF item_geometry(std::uint32_t local) {
        if (local == node_of<&KnobCell::wrapper>) return {x.get(), 0, K::width, 60};
        return InlinePart<KnobCell>::item_geometry(local);
    }
    // The orientation is ignored, so K::width is returned for the vertical too. SampleMain reads
    // the horizontal min to place the next knob.
    LayoutInfo layout_info(Orientation) {
        LayoutInfo info;
        info.min = info.max = info.preferred = K::width;
        return info;
    }
    void init() {
        caption.text.set(K::caption);
        caption.color.set(Brush(Color::rgb(0x8A93B8)));
        readout.color.set(Brush(Color::rgb(0xE6E9F5)));
        // The cast drops the fraction instead of rounding: 0.5 reads 50 % and 0.999 reads 99 %.
        readout.text.set_binding(
            [this] { return SharedText(std::to_string(int(value.get() * 100)) + " %"); });
        cell.background.set(Brush(Color::rgb(0x161B33)));
        dial.background.set(Brush(Color::rgb(0x0C1123)));
        // Half the dial's side of 28, which makes it a circle.
        dial.border_radius.set(14);
        ring.model.set(IntModel::make(8));
        focus.condition.set_binding([this] { return keys.has_focus.get(); });
    }
};

struct TimeKnob {
    static constexpr float width = 80;
    static constexpr const char* caption = "TIME";
    static constexpr Color colour = Color::rgb(0x7C5CFF);
};
struct MixKnob {
    static constexpr float width = 64;
    static constexpr const char* caption = "MIX";
    static constexpr Color colour = Color::rgb(0x2EC4B6);
};

// ---- a widget: a switch with a glow ----

struct Switch;
struct SwitchGlow final : ComponentType<SwitchGlow> {
    using Owner = Switch;
    BorderRect glow;
    static constexpr auto description = shape::border();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&SwitchGlow::glow); }
    // The 36 by 18 track grown by 3 on each side, relative to the track that holds the glow node.
    static constexpr std::array<RectF, 1> geometry{RectF{-3, -3, 42, 24}};
    void init() {
        glow.background.set(Brush(Color::argb(0x557C5CFF)));
        // The track's radius of 9 plus the same margin of 3, so the two outlines stay parallel.
        glow.border_radius.set(12);
    }
};

struct Switch final : InlinePart<Switch> {
    EmptyItem root;
    TextItem label;
    BorderRect track;
    BorderRect thumb;
    KeyArea keys;
    PointerArea pointer;
    TextItem state;
    ConditionalNode<SwitchGlow> glow;
    // The single source of the widget's changing look: thumb position, state text and glow all
    // read it.
    Property<bool> on;

    // The glow is the track's first child, ahead of the thumb. items() leaves it out and goes
    // straight from track to thumb; the state text comes last because it belongs to the root,
    // after the track's children.
    static constexpr auto description = shape::empty(
        shape::text(), shape::border(shape::dyn(), shape::border(), shape::key(), shape::pointer()),
        shape::text());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&Switch::root, &Switch::label, &Switch::track, &Switch::thumb, &Switch::keys,
                            &Switch::pointer, &Switch::state);
    }
    static constexpr auto dynamic_nodes() { return dynamic_members(&Switch::glow); }
    static constexpr auto rects() {
        return std::tuple(at<&Switch::root>(RectF{200, 0, 120, 60}), at<&Switch::label>(RectF{0, 0, 120, 12}),
                          at<&Switch::track>(RectF{0, 20, 36, 18}), at<&Switch::keys>(RectF{0, 0, 36, 18}),
                          at<&Switch::pointer>(RectF{0, 0, 36, 18}),
                          at<&Switch::state>(RectF{44, 22, 40, 12}));
    }
    RectF item_geometry(std::uint32_t local) {
        // Off puts the 14 wide thumb at 2, on at 20, where it ends at 34: a gap of 2 to the end of
        // the 36 wide track either way.
        if (local == node_of<&Switch::thumb>) return {on.get() ? 20.0f : 2.0f, 2, 14, 14};
        return InlinePart<Switch>::item_geometry(local);
    }
    void init() {
        label.text.set("LISTEN");
        label.color.set(Brush(Color::rgb(0x8A93B8)));
        state.color.set(Brush(Color::rgb(0xE6E9F5)));
        state.text.set_binding([this] { return SharedText(on.get() ? "ON" : "OFF"); });
        track.background.set(Brush(Color::rgb(0x252C49)));
        track.border_radius.set(9);
        thumb.background.set(Brush(Color::rgb(0xE6E9F5)));
        thumb.border_radius.set(7);
        glow.condition.set_binding([this] { return on.get(); });
    }
};

// ---- the window ----

struct Popup final : ComponentType<Popup> {
    FilledRect panel;
    static constexpr auto description = shape::filled();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&Popup::panel); }
    static constexpr std::array<RectF, 1> geometry{RectF{0, 0, 140, 80}};
};

struct SampleMain final : ComponentType<SampleMain> {
    static constexpr bool is_root = true;

    WindowItem window;
    TransformItem design;
    FilledRect background;
    FilledRect header;
    TextItem title;
    FilledRect name_area;
    TextItem name;
    BorderRect panel;
    ClipItem panel_clip;
    FilledRect content;
    KnobCell<TimeKnob> time_knob;
    // Its x is bound in init to the time knob's x plus that knob's width plus 12: with the first
    // at 0 it sits at 92 and ends at 156, clear of the switch at 200.
    KnobCell<MixKnob> mix_knob;
    Switch listen;
    EmptyItem menu;
    ConditionalNode<Popup> popup;

    Property<float> ui_scale{0.8f};
    Property<paint::PointF> anchor;
    // Counts runs of the anchor binding, so a test can tell a cached read from a recomputed one.
    int anchor_evaluations = 0;

    // The knobs enter as parts and the switch as a widget, and that difference shows in the order
    // of dynamic_nodes(). The popup's node hangs under menu, the window's last child.
    static constexpr auto description = shape::window(
        shape::transform(shape::filled(shape::filled(shape::text(), shape::filled(shape::text())),
                                       shape::border(shape::clip(shape::filled(
                                           shape::part<KnobCell<TimeKnob>>(),
                                           shape::part<KnobCell<MixKnob>>(), shape::widget<Switch>(1)))))),
        shape::empty(shape::dyn()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&SampleMain::window, &SampleMain::design, &SampleMain::background,
                            &SampleMain::header, &SampleMain::title, &SampleMain::name_area,
                            &SampleMain::name, &SampleMain::panel, &SampleMain::panel_clip,
                            &SampleMain::content, &SampleMain::time_knob, &SampleMain::mix_knob,
                            &SampleMain::listen, &SampleMain::menu);
    }
    // Own nodes in pre-order (the knobs' are the window's own), then the widget's.
    static constexpr auto dynamic_nodes() {
        // Each knob stands for its ring and focus nodes. The popup comes before the switch
        // although the switch stands earlier in the tree, giving time ring, time focus, mix ring,
        // mix focus, popup, glow.
        return dynamic_members(&SampleMain::time_knob, &SampleMain::mix_knob, &SampleMain::popup,
                               &SampleMain::listen);
    }
    // The window is absent because its rectangle follows its live size, and the knobs and the
    // switch bring their own rectangles.
    static constexpr auto rects() {
        return std::tuple(
            at<&SampleMain::design>(RectF{0, 0, 500, 300}),
            at<&SampleMain::background>(RectF{0, 0, 500, 300}), at<&SampleMain::header>(RectF{0, 0, 500, 40}),
            at<&SampleMain::title>(RectF{12, 12, 120, 16}),
            at<&SampleMain::name_area>(RectF{300, 8, 120, 24}), at<&SampleMain::name>(RectF{8, 4, 104, 16}),
            at<&SampleMain::panel>(RectF{10, 50, 480, 200}),
            at<&SampleMain::panel_clip>(RectF{0, 0, 480, 200}),
            at<&SampleMain::content>(RectF{8, 30, 464, 160}), at<&SampleMain::menu>(RectF{0, 0, 400, 240}));
    }

    RectF item_geometry(std::uint32_t index) {
        if (index == node_of<&SampleMain::window>) return {0, 0, window.width.get(), window.height.get()};
        return ComponentType<SampleMain>::item_geometry(index);
    }

    void init() {
        window.background.set(Brush(Color::rgb(0x0B1020)));
        // Both axes read the same property, so the scale stays uniform and follows later changes
        // of ui_scale.
        design.scale_x.set_binding([this] { return ui_scale.get(); });
        design.scale_y.set_binding([this] { return ui_scale.get(); });
        background.background.set(Brush(Color::rgb(0x0B1020)));
        header.background.set(Brush(Color::rgb(0x12142A)));
        name_area.background.set(Brush(Color::rgb(0x1B1F3A)));
        title.text.set("Sample");
        name.text.set("Init Echo");
        title.color.set(Brush(Color::rgb(0xE6E9F5)));
        name.color.set(Brush(Color::rgb(0xE6E9F5)));
        panel.background.set(Brush(Color::rgb(0x141A33)));
        panel.border_radius.set(8);
        content.background.set(Brush(Color::rgb(0x10152B)));
        // The row: the mix knob follows the time knob, as wide as its layout says.
        mix_knob.x.set_binding(
            [this] { return time_knob.x.get() + time_knob.layout_info(Orientation::horizontal).min + 12; });
        // The name area is given by member, not by number, so the lookup needs no edit when nodes
        // are added before it.
        anchor.set_binding([this] {
            ++anchor_evaluations;
            return item_window_position(this->self_ref(), node_of<&SampleMain::name_area>);
        });
    }
};

} // namespace larkspur::ui::parts_sample
