// A small line icon of the header buttons ("chevron-left", "chevron-right",
// "undo", "redo"): a transparent 16 x 16 box holding one stroked drawing,
// chosen by name (icon_paths.h) and drawn in one colour.
#pragma once

#include <array>

#include "ui/editor/editor_palette.h"
#include "ui/editor/widgets/icon_paths.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

struct Icon final : InlinePart<Icon> {
    FilledRect root;
    PathItem glyph;

    Property<SharedText> name{SharedText("power")};
    Property<Color> colour{palette::text_primary};

    static constexpr auto description = shape::filled(shape::path());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&Icon::root, &Icon::glyph); }
    static constexpr std::array<RectF, 2> geometry{RectF{0, 0, 16, 16}, RectF{0, 0, 16, 16}};

    void init() {
        root.background.set(Brush(Color::argb(0)));
        root.background.set_constant();
        glyph.commands.set_binding([this] { return SharedText(icon_path(name.get().view())); });
        glyph.stroke.set_binding([this] { return Brush(colour.get()); });
        glyph.view_box.set(RectF{0, 0, 16, 16});
        glyph.stroke_width.set(1.6f);
        glyph.stroke_line_cap.set(paint::LineCap::butt);
        glyph.stroke_line_join.set(paint::LineJoin::miter);
        glyph.stroke_miter_limit.set(4);
        glyph.fill.set(Brush(Color::argb(0)));
        glyph.view_box.set_constant();
        glyph.stroke_width.set_constant();
        glyph.stroke_line_cap.set_constant();
        glyph.stroke_line_join.set_constant();
        glyph.stroke_miter_limit.set_constant();
        glyph.fill.set_constant();
        glyph.fill_rule.set_constant();
        glyph.clip.set_constant();
        glyph.anti_alias.set_constant();
    }
    // The owner's settings, once: name and colour are then frozen too.
    void show(const char* icon_name, Color icon_colour) {
        name.set(SharedText(icon_name));
        colour.set(icon_colour);
        name.set_constant();
        colour.set_constant();
    }
};

} // namespace larkspur::ui
