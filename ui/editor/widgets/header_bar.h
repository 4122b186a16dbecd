// The header's left end: the logo (three paths, the last one dimmed) and,
// as its dynamic node, the maker's brand label.
#pragma once

#include <tuple>

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/section_captions.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

struct HeaderBar final : InlinePart<HeaderBar> {
    FilledRect root;
    FilledRect logo;
    PathItem logo_arc;
    PathItem logo_wave;
    OpacityItem logo_echo_dim;
    PathItem logo_echo;
    ConditionalNode<HeaderBarBrandLabel> brand_label;

    static constexpr auto description = shape::filled(
        shape::filled(shape::path(), shape::path(), shape::opacity(shape::path())), shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&HeaderBar::root, &HeaderBar::logo, &HeaderBar::logo_arc, &HeaderBar::logo_wave,
                            &HeaderBar::logo_echo_dim, &HeaderBar::logo_echo);
    }
    static constexpr auto dynamic_nodes() { return dynamic_members(&HeaderBar::brand_label); }
    static constexpr auto rects() {
        constexpr RectF mark{0, 0, 34, 34};
        return std::tuple(at<&HeaderBar::logo>(mark), at<&HeaderBar::logo_arc>(mark),
                          at<&HeaderBar::logo_wave>(mark), at<&HeaderBar::logo_echo_dim>(mark),
                          at<&HeaderBar::logo_echo>(mark));
    }
    // Our mark in a 64 x 64 box: two wings, the monogram between them and a
    // cyan highlight along its strokes.
    void init() {
        constexpr RectF box{0, 0, 64, 64};
        root.background.set(Brush(Color::argb(0)));
        logo.background.set(Brush(Color::argb(0)));
        logo_arc.commands.set(SharedText("M4 42 Q12 20 29 12 Q21 27 23 46 Q13 45 4 42 Z "
                                         "M60 42 Q52 20 35 12 Q43 27 41 46 Q51 45 60 42 Z"));
        logo_arc.view_box.set(box);
        logo_arc.fill.set(Brush::linear(
            135,
            {{0.0f, Color::rgb(0xC7CED2)}, {0.55f, Color::rgb(0x7B8489)}, {1.0f, Color::rgb(0xEEF1F2)}}));
        logo_wave.commands.set(SharedText("M25 16 L25 50 M41 17 L27 33 L41 49"));
        logo_wave.view_box.set(box);
        logo_wave.stroke_width.set(5);
        logo_wave.stroke_line_cap.set(paint::LineCap::round);
        logo_wave.stroke_line_join.set(paint::LineJoin::round);
        logo_wave.stroke.set(Brush::linear(135, {{0.0f, Color::rgb(0xF6F8F9)},
                                                 {0.35f, Color::rgb(0xCFD6D9)},
                                                 {0.65f, Color::rgb(0x9AA3A8)},
                                                 {1.0f, Color::rgb(0x6F787D)}}));
        logo_echo_dim.opacity.set(0.95f);
        logo_echo.commands.set(SharedText("M25 16 L25 50 M27 33 L41 17"));
        logo_echo.view_box.set(box);
        logo_echo.stroke_width.set(0.9f);
        logo_echo.stroke_line_cap.set(paint::LineCap::round);
        logo_echo.stroke.set(Brush(palette::accent_cyan));
        brand_label.condition.set(true);
        // The mark never changes: both backgrounds and every setting of the
        // three paths end frozen here (the dimming layer's opacity, like all
        // opacities, and the brand label's condition stay live).
        root.background.set_constant();
        logo.background.set_constant();
        for (PathItem* p : {&logo_arc, &logo_wave, &logo_echo})
            std::apply([p](auto... member) { ((p->*member).set_constant(), ...); }, PathItem::properties());
    }
};

} // namespace larkspur::ui
