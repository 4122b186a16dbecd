// A labelled on/off switch: the caption, the pill (its track, the sliding
// knob, key and pointer areas, and the glow, host-change dot and focus ring
// as dynamic nodes) and the "ON"/"OFF" read-out, in one centred row. A click
// on the pill or Space/Return while it has the focus asks for the opposite
// state through `toggled`; the switch never changes `checked` itself.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/switch_overlays.h"
#include "ui/editor/widgets/toggle_switch_values.h"
#include "ui/toolkit/tree/animation.h"
#include "ui/toolkit/layout/box_layout.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_layout.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

// The owner's `checked` is the single source of the look: the colours, the read-out, the glow and
// the knob's target are all bound to it. A click or key only reports the wanted state, and the
// picture follows once the owner has written `checked`. Widths come from one measurement of the
// caption, used by layout_info() to tell the holder what is needed and by `row` to place the three
// cells in the width actually given.
struct ToggleSwitch final : InlinePart<ToggleSwitch> {
    EmptyItem root;
    TextItem label;
    BorderRect track;
    BorderRect thumb;
    KeyArea keys;
    PointerArea pointer;
    TextItem state_text;
    ConditionalNode<ToggleSwitchGlow> glow;
    ConditionalNode<ToggleSwitchHostFlash> host_flash;
    ConditionalNode<ToggleSwitchFocusRing> focus_ring;

    Property<bool> checked;
    Property<bool> highlight;
    Callback<void(bool)> toggled;
    // The knob's x in the pill, sliding towards its resting place.
    Property<float> knob_x;
    // The row's cells (caption, pill, read-out) solved over the switch's width.
    Property<LayoutCache> row;

    // The pill's children stand in drawing order: glow, knob, host-change dot, key area, pointer
    // area, focus ring. items() and dynamic_nodes() follow the same depth-first order and must
    // change together with this shape.
    static constexpr auto description =
        shape::empty(shape::text(),
                     shape::border(shape::dyn(), shape::border(), shape::dyn(), shape::key(),
                                   shape::pointer(), shape::dyn()),
                     shape::text());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&ToggleSwitch::root, &ToggleSwitch::label, &ToggleSwitch::track,
                            &ToggleSwitch::thumb, &ToggleSwitch::keys, &ToggleSwitch::pointer,
                            &ToggleSwitch::state_text);
    }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&ToggleSwitch::glow, &ToggleSwitch::host_flash, &ToggleSwitch::focus_ring);
    }

    // The frame as the holder places it.
    RectF frame() { return holder->self_ref().ops().item_geometry(*holder, tree_index); }

    // Caption, pill and read-out are placed in the switch's coordinates; the knob and the key and
    // pointer areas are children of the pill, so theirs start at the pill's corner.
    RectF item_geometry(std::uint32_t local) {
        const LayoutCache& cells = row.get();
        // Start of a cell, or 0 while the cache has no entry for it, so an unsolved row is not
        // read past its end.
        auto x = [&](std::size_t cell) { return cells.size() > 2 * cell ? cells[2 * cell] : 0.0f; };
        constexpr RectF pill{0, 0, switch_pill_width, switch_pill_height};
        if (local == node_of<&ToggleSwitch::label>)
            return {x(0), 0, cells.size() > 1 ? cells[1] : 0.0f, switch_height};
        if (local == node_of<&ToggleSwitch::track>) return {x(1), 0, pill.width, pill.height};
        // The x is the animated value, not the resting place, so the knob is drawn wherever the
        // slide has got to.
        if (local == node_of<&ToggleSwitch::thumb>) return {knob_x.get(), 2, 12, 12};
        if (local == node_of<&ToggleSwitch::keys> || local == node_of<&ToggleSwitch::pointer>) return pill;
        if (local == node_of<&ToggleSwitch::state_text>) return {x(2), 0, 24, switch_height};
        return {};
    }
    // The row's width needs: caption + 74 px, 28 px high.
    LayoutInfo layout_info(Orientation orientation) {
        // A caption 40 px wide asks for 114: 40, the 34 px pill, the 24 px read-out and two gaps
        // of 8.
        const LayoutInfo caption = caption_info();
        LayoutInfo info;
        if (orientation == Orientation::horizontal) {
            info.min = caption.min + switch_fixed_width;
            // The caption's preferred width is brought within its own limits before the fixed part
            // is added.
            info.preferred = std::clamp(caption.preferred, caption.min, caption.max) + switch_fixed_width;
            info.stretch = caption.stretch + 1 + 0;
        } else {
            // The height is fixed from all three sides and does not depend on the caption's font.
            info.min = info.preferred = info.max = switch_height;
            info.stretch = std::min({caption.stretch, 1.0f, 0.0f});
        }
        return info;
    }

    void init() {
        // Only a starting text: unlike the caption's style it is not made constant, so the holder
        // can put its own caption here.
        label.text.set(SharedText("ON"));
        label.font_family.set(SharedText(palette::font_ui));
        label.font_size.set(10);
        label.font_weight.set(700);
        label.letter_spacing.set(0.6f);
        label.color.set(Brush(palette::text_label));
        label.vertical_alignment.set(paint::VAlign::center);
        state_text.text.set_binding([this] { return SharedText(checked.get() ? "ON" : "OFF"); });
        state_text.font_family.set(SharedText(palette::font_mono));
        state_text.font_size.set(10);
        state_text.font_weight.set(700);
        state_text.color.set_binding(
            [this] { return Brush(checked.get() ? palette::accent_cyan : palette::text_scale); });
        state_text.vertical_alignment.set(paint::VAlign::center);
        // Only what is fixed for both texts is frozen. The read-out's colour is bound to `checked`
        // and must stay out of this loop; its letter spacing is frozen at the default.
        for (TextItem* t : {&label, &state_text}) {
            t->font_family.set_constant();
            t->font_size.set_constant();
            t->font_weight.set_constant();
            t->letter_spacing.set_constant();
            t->vertical_alignment.set_constant();
        }
        label.color.set_constant();

        track.background.set_binding(
            [this] { return Brush(checked.get() ? palette::accent_cyan : palette::panel_bg); });
        track.border_color.set_binding(
            [this] { return Brush(checked.get() ? palette::accent_cyan : palette::border_subtle); });
        track.border_width.set(1);
        track.border_radius.set(8);
        track.border_width.set_constant();
        track.border_radius.set_constant();
        thumb.background.set_binding(
            [this] { return Brush(checked.get() ? Color::rgb(0xFFFFFF) : palette::text_label); });
        thumb.border_radius.set(6);
        thumb.border_radius.set_constant();
        // The target is 2 when off and 20 when on. A change of `checked` moves the target, and the
        // animation takes knob_x there in 120 ms.
        knob_animation.init(
            knob_x, [this] { return switch_knob_x(checked.get()); }, switch_knob_slide_ms,
            switch_knob_easing);

        keys.key_pressed.set_handler([this](const KeyEvent& e) {
            // Other keys are rejected, so they are not reported as used by the switch.
            if (!switch_key_flips(e.text)) return EventResult::reject;
            // The wanted state is computed from the current `checked`. Until the owner updates it,
            // a second press asks for the same state again.
            toggled.call(!checked.get());
            return EventResult::accept;
        });
        pointer.mouse_cursor.set(CursorShape::pointing_hand);
        pointer.mouse_cursor.set_constant();
        // These flags keep their defaults from here on, so the switch has no disabled state to be
        // set later.
        pointer.enabled.set_constant();
        keys.enabled.set_constant();
        keys.focus_on_click.set_constant();
        keys.focus_on_tab.set_constant();
        // The focus first, so the ring is there when the flip is reported.
        pointer.clicked.set_handler([this] {
            // The key area takes the focus, not the pointer area, so Space and Return work after a
            // click. The focus needs the item's index in the holder's tree, which holder_node()
            // gives. Without a window adapter this step is skipped and the flip is still reported.
            if (Rc<WindowAdapter> a = holder->globals->existing_window_adapter())
                a->window().set_focus_item(ItemWeak{holder->self, holder_node(node_of<&ToggleSwitch::keys>)});
            toggled.call(!checked.get());
        });

        // With a width of 134 and a caption of 40, the row needs 114, and half of the spare 20
        // goes to the left: caption at 10, pill at 58, read-out at 100.
        row.set_binding([this] {
            // The read-out's cell is 24 px for "ON" and "OFF" alike, so flipping the switch does
            // not shift the caption or the pill.
            const std::array<LayoutInfo, 3> cells{caption_info(), cell::fixed(switch_pill_width),
                                                  cell::fixed_over(24, state_info())};
            BoxLayoutInput in;
            in.size = frame().width;
            in.spacing = 8;
            in.alignment = LayoutAlignment::center;
            in.cells = cells;
            return solve_box_layout(in);
        });
        glow.condition.set_binding([this] { return checked.get(); });
        host_flash.condition.set_binding([this] { return highlight.get(); });
        focus_ring.condition.set_binding([this] { return keys.has_focus.get(); });
    }

private:
    // Drives knob_x, so it has to live as long as the switch does.
    FloatAnimation knob_animation;

    // Texts measure through the window's measurer (a fixed one before the window has its adapter).
    static LayoutInfo measure(ToggleSwitch& s, TextItem& text) {
        if (Rc<WindowAdapter> a = s.holder->globals->existing_window_adapter())
            return text_item_layout_info(text, Orientation::horizontal, a->text_measurer());
        FixedTextMeasurer fixed;
        return text_item_layout_info(text, Orientation::horizontal, fixed);
    }
    LayoutInfo caption_info() { return measure(*this, label); }
    LayoutInfo state_info() { return measure(*this, state_text); }
};

} // namespace larkspur::ui
