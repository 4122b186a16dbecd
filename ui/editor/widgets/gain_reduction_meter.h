// The SIDECHAIN panel's meter: the title, the read-out in dB with its unit,
// the sidechain status word, the bar in its track (24 dB full scale) and the
// scale under it. A pure display of its two inputs; the holder places it and
// its width and height follow that place.
#pragma once

#include <array>
#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/editor/widgets/gain_reduction_values.h"
#include "ui/toolkit/layout/box_layout.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_layout.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

// Shows one gain-reduction value as both a number and a bar, next to a status word that picks its
// own colour. init() gives the items their looks, binds the read-out, status and cell layout to
// the inputs, and marks as constant what stays fixed. item_geometry() then answers for one item at
// a time, using the holder's rectangle, measured text sizes and the solved read-out cells. The
// bar's width is worked out there from the current reduction, not stored in a property. Child
// rectangles are relative to their parent item, so the bar's place counts from the track's corner.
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

    // Reduction in dB as a positive number; the read-out adds the minus sign itself.
    Property<float> gain_reduction;
    Property<SharedText> status_text{SharedText("INTERNAL")};
    // The read-out row's two cells (value, unit), 150 wide, 4 apart.
    Property<LayoutCache> readout_cells;

    // items() lists the members in this shape's depth-first order, parent before children. Adding
    // or moving an item means changing both together, or members and nodes no longer match.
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

    // The holder's item tree knows where this part stands; the rectangle is fetched on each call,
    // so a resize needs no copy updated here.
    RectF frame() { return holder->self_ref().ops().item_geometry(*holder, tree_index); }

    RectF item_geometry(std::uint32_t local) {
        using M = GainReductionMeter;
        const RectF f = frame();
        const float w = f.width, h = f.height;
        auto natural_height = [&](TextItem& t) { return measure(t, Orientation::vertical).preferred; };
        auto natural_width = [&](TextItem& t) { return measure(t, Orientation::horizontal).preferred; };
        if (local == node_of<&M::title>) return {14, 12, natural_width(title), natural_height(title)};
        if (local == node_of<&M::readout_group>) return {14, 26, 150, 34};
        if (local == node_of<&M::readout> || local == node_of<&M::unit>) {
            // The cache holds a start and a size per cell: the read-out uses entries 0 and 1, the
            // unit 2 and 3.
            const LayoutCache& cells = readout_cells.get();
            const std::size_t k = local == node_of<&M::readout> ? 0 : 1;
            return {cells[2 * k], 0, cells[2 * k + 1], 34};
        }
        // The box ends at w - 14, level with the track's right end, and the text is right-aligned
        // in it, so a longer word grows to the left.
        if (local == node_of<&M::status>) return {w - 160, 14, 146, natural_height(status)};
        if (local == node_of<&M::track>) return {14, h - 52, w - 28, 14};
        // Takes the whole meter width, since gr_bar_width() subtracts margins and borders itself:
        // 12 dB in a meter 330 wide gives 150. The offset of 1 and the height of 12 keep the bar
        // inside the track's border.
        if (local == node_of<&M::bar>) return {1, 1, gr_bar_width(gain_reduction.get(), w), 12};
        if (local == node_of<&M::scale_top>)
            return {14, h - 32, natural_width(scale_top), natural_height(scale_top)};
        // A 28-wide box centred on w / 2, with centred text, puts the label under the middle of
        // the track, where the bar ends at 12 dB.
        if (local == node_of<&M::scale_middle>) return {w / 2 - 14, h - 32, 28, natural_height(scale_middle)};
        if (local == node_of<&M::scale_bottom>) return {w - 58, h - 32, 44, natural_height(scale_bottom)};
        return {};
    }

    void init() {
        root.background.set(Brush(palette::panel_bg));
        root.border_color.set(Brush(palette::border));
        root.border_width.set(1);
        root.border_radius.set(10);
        text_look(title, palette::font_ui, 10, 800, palette::text_label, 1.4f);
        title.text.set(SharedText("GAIN REDUCTION"));
        text_look(readout, palette::font_mono, 26, 700, palette::accent_magenta);
        // Both cells are 34 high, so aligning the read-out and its unit to the bottom lines up the
        // 26 and 10 sizes along the row's lower edge.
        readout.vertical_alignment.set(paint::VAlign::bottom);
        readout.text.set_binding([this] { return gr_readout_text(gain_reduction.get()); });
        text_look(unit, palette::font_mono, 10, paint::default_font_weight, palette::text_label);
        unit.text.set(SharedText("dB"));
        unit.vertical_alignment.set(paint::VAlign::bottom);
        text_look(status, palette::font_mono, 10, 700, palette::accent_cyan);
        status.horizontal_alignment.set(paint::HAlign::right);
        status.text.set_binding([this] { return status_text.get(); });
        // Replaces the plain cyan that text_look() has just set, so the colour follows the status
        // word.
        status.color.set_binding([this] { return Brush(gr_status_colour(status_text.get().view())); });
        track.background.set(Brush(palette::track_bg));
        track.border_color.set(Brush(palette::border_subtle));
        track.border_width.set(1);
        track.border_radius.set(7);
        bar.background.set(Brush(palette::accent_magenta));
        // One less than the track's radius of 7, to follow the inside of its 1-wide border.
        bar.border_radius.set(6);
        for (TextItem* t : {&scale_top, &scale_middle, &scale_bottom})
            text_look(*t, palette::font_mono, 10, paint::default_font_weight, palette::text_scale);
        scale_top.text.set(SharedText("0"));
        scale_middle.text.set(SharedText("-12"));
        scale_middle.horizontal_alignment.set(paint::HAlign::center);
        scale_bottom.text.set(SharedText("-24 dB"));
        scale_bottom.horizontal_alignment.set(paint::HAlign::right);
        freeze(root);
        freeze(track);
        freeze(bar);
        // The read-out and the status are missing from this list because their texts are bound to
        // the inputs; freezing those would stop them following.
        for (TextItem* t : {&title, &unit, &scale_top, &scale_middle, &scale_bottom}) {
            t->text.set_constant();
            t->color.set_constant();
        }
        readout.color.set_constant();
        // The unit's place depends on how wide the number is: a read-out measured at 60 puts the
        // unit at 64.
        readout_cells.set_binding([this] {
            const std::array<LayoutInfo, 2> cells{measure(readout, Orientation::horizontal),
                                                  measure(unit, Orientation::horizontal)};
            BoxLayoutInput in;
            in.size = 150;
            in.spacing = 4;
            in.alignment = LayoutAlignment::start;
            in.cells = cells;
            return solve_box_layout(in);
        });
    }

private:
    // Sets the font settings and freezes them, but leaves the colour live: the status binds its
    // colour afterwards, and the other callers freeze theirs in init().
    static void text_look(TextItem& t, const char* family, float size, std::int32_t weight, Color colour,
                          float spacing = 0) {
        t.font_family.set(SharedText(family));
        t.letter_spacing.set(spacing);
        t.font_size.set(size);
        t.font_weight.set(weight);
        t.color.set(Brush(colour));
        t.font_family.set_constant();
        t.font_size.set_constant();
        t.font_weight.set_constant();
        t.letter_spacing.set_constant();
    }
    // Call it once the rectangle's look is set; a setting left alone, such as the bar's border, is
    // frozen at its default.
    static void freeze(BorderRect& r) {
        r.background.set_constant();
        r.border_color.set_constant();
        r.border_width.set_constant();
        r.border_radius.set_constant();
    }
    // Measures with the window's own text measurer when there is a window adapter. Without one it
    // falls back to the fixed measurer, so layout still gets sizes.
    LayoutInfo measure(TextItem& text, Orientation o) {
        if (Rc<WindowAdapter> a = holder->globals->existing_window_adapter())
            return text_item_layout_info(text, o, a->text_measurer());
        FixedTextMeasurer fixed;
        return text_item_layout_info(text, o, fixed);
    }
};

} // namespace larkspur::ui
