// The DELAY panel's picture of the two echo lines: a faint ruler of twelve
// marks behind everything, the title, the delay time at the top right, a
// divider with the LEFT and RIGHT lanes, six echo taps fading from left to
// right (less steeply the higher the feedback, alternating colours with
// ping-pong) and, in reverse mode, the "REVERSE WINDOW" note. A pure display
// of its four inputs; the holder places it.
#pragma once

#include <array>
#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/echo_panel_parts.h"
#include "ui/editor/widgets/echo_panel_values.h"
#include "ui/toolkit/layout/box_layout.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_layout.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/model.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

// Most of the picture is fixed once in init(): colours, captions, and the models that set how many
// marks and taps there are. What moves is derived: item_geometry() places the items from the frame
// the holder gives, and the time row depends on time_cells, which measures the caption and the
// read-out and solves their positions. A new time text therefore reaches the screen through
// time_text, then time_cells, then the two rectangles read from it.
struct StereoEchoPanel final : InlinePart<StereoEchoPanel> {
    BorderRect root;
    ClipItem clip;
    FilledRect ruler;
    TextItem title;
    EmptyItem time_group;
    TextItem time_caption;
    TextItem time_text;
    FilledRect divider;
    TextItem left_caption;
    TextItem right_caption;
    RepeaterNode<StereoEchoPanelRulerMark> ruler_marks;
    RepeaterNode<StereoEchoPanelTap> taps;
    ConditionalNode<StereoEchoPanelReverseNote> reverse_note;

    Property<float> feedback{0.35f};
    Property<bool> ping_pong;
    Property<SharedText> time{SharedText("300 ms")};
    Property<bool> reverse;
    // The time row's two cells ("TIME", the read-out), pushed to its right end.
    Property<LayoutCache> time_cells;

    // The shape nests depth first, and items() and dynamic_nodes() list their members in that same
    // order: the ruler's slot belongs to ruler_marks, the last two slots to taps and reverse_note.
    // A node added or moved here has to be added or moved there too.
    static constexpr auto description = shape::border(
        shape::clip(shape::filled(shape::dyn()), shape::text(), shape::empty(shape::text(), shape::text()),
                    shape::filled(), shape::text(), shape::text(), shape::dyn(), shape::dyn()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(
            &StereoEchoPanel::root, &StereoEchoPanel::clip, &StereoEchoPanel::ruler, &StereoEchoPanel::title,
            &StereoEchoPanel::time_group, &StereoEchoPanel::time_caption, &StereoEchoPanel::time_text,
            &StereoEchoPanel::divider, &StereoEchoPanel::left_caption, &StereoEchoPanel::right_caption);
    }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&StereoEchoPanel::ruler_marks, &StereoEchoPanel::taps,
                               &StereoEchoPanel::reverse_note);
    }

    RectF frame() { return holder->self_ref().ops().item_geometry(*holder, tree_index); }

    // Rectangles are relative to the parent node. The clip covers the whole frame, so its direct
    // children use panel coordinates, while the two time texts count from the left edge of
    // time_group.
    RectF item_geometry(std::uint32_t local) {
        using P = StereoEchoPanel;
        const RectF f = frame();
        const EchoPanelGeometry g = echo_panel_geometry(f.width, f.height);
        // Places a text by its top left corner at its natural size, so nothing but the corner is
        // needed from the geometry.
        auto natural_at = [&](TextItem& t, paint::PointF at) {
            return RectF{at.x, at.y, measure(t, Orientation::horizontal), measure(t, Orientation::vertical)};
        };
        if (local == node_of<&P::clip> || local == node_of<&P::ruler>) return {0, 0, f.width, f.height};
        if (local == node_of<&P::title>) return natural_at(title, {14, 10});
        if (local == node_of<&P::time_group>) return g.time_row;
        if (local == node_of<&P::time_caption> || local == node_of<&P::time_text>) {
            const LayoutCache& cells = time_cells.get();
            // The cache holds a start and a length per cell: entries 0 and 1 are the caption's, 2
            // and 3 the read-out's. The indexing is unchecked and relies on time_cells being
            // solved for exactly two cells.
            const std::size_t k = local == node_of<&P::time_caption> ? 0 : 1;
            return {cells[2 * k], 0, cells[2 * k + 1], 16};
        }
        if (local == node_of<&P::divider>) return g.divider;
        if (local == node_of<&P::left_caption>) return natural_at(left_caption, g.left_label);
        if (local == node_of<&P::right_caption>) return natural_at(right_caption, g.right_label);
        // The root gets no rectangle here, because its place is the holder's decision, read
        // through frame().
        return {};
    }

    // A text's natural length along one direction, through the window's measurer.
    float measure(TextItem& text, Orientation o) {
        LayoutInfo info;
        if (Rc<WindowAdapter> a = holder->globals->existing_window_adapter()) {
            info = text_item_layout_info(text, o, a->text_measurer());
        } else {
            // Before the window has its adapter there is no real measurer, so a fixed one gives a
            // provisional size.
            FixedTextMeasurer fixed;
            info = text_item_layout_info(text, o, fixed);
        }
        // A preferred length below the minimum is raised to the minimum.
        return std::max(info.preferred, info.min);
    }

    void init() {
        root.background.set(Brush::linear(180, {{0.0f, palette::display_bg}, {1.0f, palette::track_bg}}));
        root.border_color.set(Brush(palette::border));
        root.border_width.set(1);
        root.border_radius.set(12);
        // Same radius and border width as the root, so the content is cut along the frame's
        // rounded edge.
        clip.border_radius.set(12);
        clip.border_width.set(1);
        // Fully transparent: the ruler item only carries the marks.
        ruler.background.set(Brush(Color::argb(0)));
        look(title, palette::font_ui, 10, 800, 1.8f, palette::accent_cyan);
        title.text.set(SharedText("STEREO ECHO"));
        look(time_caption, palette::font_ui, 10, 700, 1, palette::text_label);
        time_caption.text.set(SharedText("TIME"));
        look(time_text, palette::font_mono, 12, 0, 0, palette::text_primary);
        // The one text here that changes, which is why it is left out of the loop that makes the
        // captions' texts constant.
        time_text.text.set_binding([this] { return time.get(); });
        // Both cells are 16 px high; centring puts the 10 px caption and the 12 px read-out on one
        // middle line.
        for (TextItem* t : {&time_caption, &time_text}) {
            t->vertical_alignment.set(paint::VAlign::center);
            t->vertical_alignment.set_constant();
        }
        // The line fades in over its first 15 % and out over its last 15 %.
        divider.background.set(Brush::linear(90, {{0.0f, Color::argb(0)},
                                                  {0.15f, palette::border},
                                                  {0.85f, palette::border},
                                                  {1.0f, Color::argb(0)}}));
        look(left_caption, palette::font_ui, 10, 700, 1, palette::text_label);
        left_caption.text.set(SharedText("LEFT"));
        look(right_caption, palette::font_ui, 10, 700, 1, palette::text_label);
        right_caption.text.set(SharedText("RIGHT"));
        for (TextItem* t : {&title, &time_caption, &left_caption, &right_caption}) t->text.set_constant();
        root.background.set_constant();
        root.border_color.set_constant();
        root.border_width.set_constant();
        root.border_radius.set_constant();
        clip.border_radius.set_constant();
        clip.border_width.set_constant();
        ruler.background.set_constant();
        divider.background.set_constant();

        // Runs again when the time text changes width. With a caption of 30 and a read-out of 48,
        // the two and their gap take 86 of the 154 px; aligned to the end, the caption starts at
        // 68 and the read-out at 106, ending at 154.
        time_cells.set_binding([this] {
            LayoutInfo caption = text_info(time_caption), readout = text_info(time_text);
            const std::array<LayoutInfo, 2> cells{caption, readout};
            BoxLayoutInput in;
            // The read-out ends at this x inside time_group, so the value has to agree with the
            // width of the time row from echo_panel_geometry().
            in.size = 154;
            in.spacing = 8;
            in.alignment = LayoutAlignment::end;
            in.cells = cells;
            return solve_box_layout(in);
        });
        ruler_marks.model.set(IntModel::make(echo_ruler_marks));
        taps.model.set(IntModel::make(echo_taps));
        reverse_note.condition.set_binding([this] { return reverse.get(); });
    }

private:
    // Sets a text's style and then freezes it, so call it once per text and only for values that
    // never change. The text itself and its alignment are left to the caller.
    static void look(TextItem& t, const char* family, float size, std::int32_t weight, float spacing,
                     Color colour) {
        t.font_family.set(SharedText(family));
        t.font_size.set(size);
        // Weight 0 means "leave the item's default weight"; the mono read-out uses it.
        if (weight != 0) t.font_weight.set(weight);
        t.letter_spacing.set(spacing);
        t.color.set(Brush(colour));
        t.font_family.set_constant();
        t.font_size.set_constant();
        t.font_weight.set_constant();
        t.letter_spacing.set_constant();
        t.color.set_constant();
    }
    // Picks the measurer as measure() does, but returns the whole horizontal LayoutInfo, since the
    // box solver needs the limits as well as the preferred length.
    LayoutInfo text_info(TextItem& text) {
        if (Rc<WindowAdapter> a = holder->globals->existing_window_adapter())
            return text_item_layout_info(text, Orientation::horizontal, a->text_measurer());
        FixedTextMeasurer fixed;
        return text_item_layout_info(text, Orientation::horizontal, fixed);
    }
};

} // namespace larkspur::ui
