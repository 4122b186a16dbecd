// The MOTION panel's picture of the pan wave: a dark panel, the title naming
// the wave and the rate ("PAN LFO · SINE · 1 Hz") at its natural size, and a
// fixed violet preview of the wave stretched over the panel. A pure display
// of its two inputs; the holder places it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/editor/widgets/pan_lfo_paths.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_layout.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

// Pictures the pan wave from two inputs: the wave number selects both the name in the title and
// the preview path, while the rate text goes into the title alone. init() binds those two outputs,
// gives the other settings fixed values and marks them constant. item_geometry() places the title
// by its measured size and stretches the wave over what the holder's rectangle leaves below it.
// The preview shows the wave's form and does not change with the rate.
struct PanLfoDisplay final : InlinePart<PanLfoDisplay> {
    BorderRect root;
    TextItem title;
    PathItem wave;

    // 0 to 5 stand for sine, triangle, square, rising saw, falling saw and sample-and-hold, in the
    // order used by pan_lfo_paths.cpp.
    Property<std::int32_t> wave_index;
    Property<SharedText> rate_text{SharedText("SINE \u00B7 1.0 Hz")};

    static constexpr auto description = shape::border(shape::text(), shape::path());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&PanLfoDisplay::root, &PanLfoDisplay::title, &PanLfoDisplay::wave);
    }

    // Looks up this part's rectangle in the holder's item tree on each call, so the wave's size
    // follows the holder's layout.
    RectF frame() { return holder->self_ref().ops().item_geometry(*holder, tree_index); }
    RectF item_geometry(std::uint32_t local) {
        const RectF f = frame();
        if (local == node_of<&PanLfoDisplay::title>)
            return {12, 9, natural(Orientation::horizontal), natural(Orientation::vertical)};
        // Leaves 10 at the sides and below, and 26 above for the title. A 440 x 96 panel shows the
        // 420 x 60 view box unscaled; at a height of 36 or less the wave gets no height, not a
        // negative one.
        if (local == node_of<&PanLfoDisplay::wave>)
            return {10, 26, f.width - 20, std::max(f.height - 36, 0.0f)};
        return {};
    }

    void init() {
        root.background.set(Brush(palette::display_bg));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(10);
        title.text.set_binding([this] { return pan_lfo_title(wave_index.get(), rate_text.get().view()); });
        title.font_family.set(SharedText(palette::font_ui));
        title.font_size.set(10);
        title.font_weight.set(700);
        title.letter_spacing.set(1.2f);
        title.color.set(Brush(palette::text_label));
        wave.commands.set_binding([this] { return SharedText(pan_lfo_preview_path(wave_index.get())); });
        wave.view_box.set(RectF{0, 0, 420, 60});
        wave.stroke.set(Brush(palette::accent_violet));
        wave.stroke_width.set(2);
        wave.fill.set(Brush(Color::argb(0)));
        // title.text and wave.commands are left out of the freezing below because their bindings
        // must keep following the inputs.
        root.background.set_constant();
        root.border_color.set_constant();
        root.border_width.set_constant();
        root.border_radius.set_constant();
        title.font_family.set_constant();
        title.font_size.set_constant();
        title.font_weight.set_constant();
        title.letter_spacing.set_constant();
        title.color.set_constant();
        title.horizontal_alignment.set_constant();
        title.vertical_alignment.set_constant();
        wave.view_box.set_constant();
        wave.stroke.set_constant();
        wave.stroke_width.set_constant();
        wave.stroke_line_cap.set_constant();
        wave.stroke_line_join.set_constant();
        wave.stroke_miter_limit.set_constant();
        wave.fill.set_constant();
        wave.fill_rule.set_constant();
        wave.clip.set_constant();
        wave.anti_alias.set_constant();
    }

private:
    // Takes the larger of minimum and preferred size, so the title's box is not smaller than its
    // layout minimum.
    float natural(Orientation o) {
        LayoutInfo info;
        // The window's measurer gives the real text size; without a window adapter the fixed
        // measurer stands in, so the title still gets a size.
        if (Rc<WindowAdapter> a = holder->globals->existing_window_adapter()) {
            info = text_item_layout_info(title, o, a->text_measurer());
        } else {
            FixedTextMeasurer fixed;
            info = text_item_layout_info(title, o, fixed);
        }
        return std::max(info.min, info.preferred);
    }
};

} // namespace larkspur::ui
