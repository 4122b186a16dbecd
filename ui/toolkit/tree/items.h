// The fourteen item kinds: plain structs of properties that components embed.
// The render walk draws them, hit-testing and event routing dispatch on their
// kind, the layout solver measures text items. An item carries no geometry of
// its own: its rectangle is answered by its component (ItemTreeOps::item_geometry),
// relative to its parent item. Lengths are logical pixels.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>

#include "ui/toolkit/tree/events.h"
#include "ui/toolkit/layout/layout_info.h"
#include "ui/toolkit/paint/brush.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/text.h"
#include "ui/toolkit/core/property.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

using paint::Brush;
using paint::Color;
using paint::PointF;
using paint::RectF;

namespace detail {
template <> struct ValueEquality<PointF> {
    static bool equal(const PointF& a, const PointF& b) { return a.x == b.x && a.y == b.y; }
};
} // namespace detail

enum class ItemKind : std::uint8_t {
    window_item,
    empty_item,
    filled_rect,
    border_rect,
    shadow_rect,
    clip_item,
    opacity_item,
    transform_item,
    text_item,
    path_item,
    pointer_area,
    key_area,
    text_field,
    scroll_area,
};
inline constexpr int item_kind_count = 14;

// Every kind names its properties in order with properties() (member
// pointers), so that a list can say "all of this item" or "all of it but its
// size" (item_properties.h) without naming each one.

// The window's root item. Width and height follow the window (written by the
// toolkit); the rest are window settings the adapter applies. The icon is
// SVG path data drawn in its view box (0, 0, 16, 16 when empty) in the icon's
// colour; frameless asks for a window without the system's frame.
struct WindowItem {
    static constexpr ItemKind kind = ItemKind::window_item;
    Property<float> width;
    Property<float> height;
    Property<Brush> background{Brush(Color::rgb(0xFFFFFF))};
    Property<SharedText> title;
    Property<bool> frameless;
    Property<float> resize_border_width;
    Property<bool> always_on_top;
    Property<SharedText> icon;
    Property<Color> icon_color{Color::rgb(0x000000)};
    Property<SharedText> default_font_family;
    Property<float> default_font_size;
    Property<std::int32_t> default_font_weight;
    static constexpr auto properties() {
        return std::tuple{&WindowItem::width,
                          &WindowItem::height,
                          &WindowItem::background,
                          &WindowItem::title,
                          &WindowItem::frameless,
                          &WindowItem::resize_border_width,
                          &WindowItem::always_on_top,
                          &WindowItem::icon,
                          &WindowItem::icon_color,
                          &WindowItem::default_font_family,
                          &WindowItem::default_font_size,
                          &WindowItem::default_font_weight};
    }
};

struct EmptyItem {
    static constexpr ItemKind kind = ItemKind::empty_item;
    static constexpr auto properties() { return std::tuple{}; }
};

struct FilledRect {
    static constexpr ItemKind kind = ItemKind::filled_rect;
    Property<Brush> background;
    static constexpr auto properties() { return std::tuple{&FilledRect::background}; }
};

// Fill, then a border inside the rectangle; one radius for all four corners.
struct BorderRect {
    static constexpr ItemKind kind = ItemKind::border_rect;
    Property<Brush> background;
    Property<float> border_width;
    Property<float> border_radius;
    Property<Brush> border_color;
    static constexpr auto properties() {
        return std::tuple{&BorderRect::background, &BorderRect::border_width, &BorderRect::border_radius,
                          &BorderRect::border_color};
    }
};

// The drop shadow of the rounded rectangle that is the item's geometry. Its
// drawn bounds: the rectangle moved by the offset and grown by blur + spread.
// A corner radius above 0 overrides border_radius for that corner. An inset
// shadow falls inside the rectangle instead, from its edges inwards.
struct ShadowRect {
    static constexpr ItemKind kind = ItemKind::shadow_rect;
    Property<Color> color;
    Property<float> offset_x;
    Property<float> offset_y;
    Property<float> blur;
    Property<float> spread;
    Property<float> border_radius;
    Property<float> top_left_radius;
    Property<float> top_right_radius;
    Property<float> bottom_left_radius;
    Property<float> bottom_right_radius;
    Property<bool> inset;
    static constexpr auto properties() {
        return std::tuple{&ShadowRect::color,
                          &ShadowRect::offset_x,
                          &ShadowRect::offset_y,
                          &ShadowRect::blur,
                          &ShadowRect::spread,
                          &ShadowRect::border_radius,
                          &ShadowRect::top_left_radius,
                          &ShadowRect::top_right_radius,
                          &ShadowRect::bottom_left_radius,
                          &ShadowRect::bottom_right_radius,
                          &ShadowRect::inset};
    }
    // The radius drawn at each corner: top left, top right, bottom right, bottom left.
    std::array<float, 4> radii() const {
        float all = border_radius.get();
        auto pick = [all](float r) { return r > 0 ? r : all; };
        return {pick(top_left_radius.get()), pick(top_right_radius.get()), pick(bottom_right_radius.get()),
                pick(bottom_left_radius.get())};
    }
};

// While `clip` is set its children are clipped to its (rounded) rectangle and
// pointer events outside it do not reach them.
struct ClipItem {
    static constexpr ItemKind kind = ItemKind::clip_item;
    Property<bool> clip{true};
    Property<float> border_radius;
    Property<float> border_width;
    static constexpr auto properties() {
        return std::tuple{&ClipItem::clip, &ClipItem::border_radius, &ClipItem::border_width};
    }
};

struct OpacityItem {
    static constexpr ItemKind kind = ItemKind::opacity_item;
    Property<float> opacity{1.0f};
    static constexpr auto properties() { return std::tuple{&OpacityItem::opacity}; }
};

// Children moved to `origin` (item coordinates), scaled, rotated, moved back.
struct TransformItem {
    static constexpr ItemKind kind = ItemKind::transform_item;
    Property<float> rotation; // degrees, clockwise on screen
    Property<float> scale_x{1.0f};
    Property<float> scale_y{1.0f};
    Property<PointF> origin;
    static constexpr auto properties() {
        return std::tuple{&TransformItem::rotation, &TransformItem::scale_x, &TransformItem::scale_y,
                          &TransformItem::origin};
    }

    // Item coordinates of the children -> item coordinates of this item.
    paint::Affine matrix() const {
        PointF o = origin.get();
        return paint::Affine::translation(o.x, o.y) * paint::Affine::rotation(rotation.get()) *
               paint::Affine::scaling(scale_x.get(), scale_y.get()) * paint::Affine::translation(-o.x, -o.y);
    }
};

// One text. Width and height bound the text's box (0: the item's geometry
// decides); layout_info() measures it. At most max_lines lines show (0: any
// number); line_height scales the font's line spacing. A stroke above 0 wide
// outlines the glyphs: centred on their edges, or outside them (under the fill).
struct TextItem {
    static constexpr ItemKind kind = ItemKind::text_item;
    Property<SharedText> text;
    Property<SharedText> font_family;
    Property<float> font_size{paint::default_font_pixel_size};
    Property<std::int32_t> font_weight{paint::default_font_weight};
    Property<bool> italic;
    Property<Brush> color{Brush(Color::rgb(0x000000))};
    Property<paint::HAlign> horizontal_alignment{paint::HAlign::left};
    Property<paint::VAlign> vertical_alignment{paint::VAlign::top};
    Property<paint::TextWrap> wrap{paint::TextWrap::no_wrap};
    Property<paint::TextOverflow> overflow{paint::TextOverflow::clip};
    Property<float> letter_spacing;
    Property<std::int32_t> max_lines;
    Property<float> line_height{1.0f};
    Property<Color> stroke_color;
    Property<float> stroke_width;
    Property<paint::TextStrokeStyle> stroke_style{paint::TextStrokeStyle::outside};
    Property<float> width;
    Property<float> height;
    static constexpr auto properties() {
        return std::tuple{&TextItem::width,
                          &TextItem::height,
                          &TextItem::text,
                          &TextItem::font_size,
                          &TextItem::font_weight,
                          &TextItem::color,
                          &TextItem::horizontal_alignment,
                          &TextItem::vertical_alignment,
                          &TextItem::max_lines,
                          &TextItem::font_family,
                          &TextItem::italic,
                          &TextItem::wrap,
                          &TextItem::overflow,
                          &TextItem::letter_spacing,
                          &TextItem::line_height,
                          &TextItem::stroke_color,
                          &TextItem::stroke_width,
                          &TextItem::stroke_style};
    }
    paint::TextOptions options() const {
        return {
            horizontal_alignment.get(), vertical_alignment.get(), wrap.get(), overflow.get(), max_lines.get(),
            line_height.get()};
    }
    paint::TextStroke stroke() const { return {stroke_color.get(), stroke_width.get(), stroke_style.get()}; }

    paint::TextStyle style() const {
        return {font_family.get().str(), font_size.get(), font_weight.get(), italic.get(),
                letter_spacing.get()};
    }
};

// A vector path in SVG path syntax, mapped from `view_box` onto the item's
// rectangle (an empty view box: the path's own coordinates), less the stroke
// width. Butt caps and mitred joins (limit 4) unless told otherwise.
struct PathItem {
    static constexpr ItemKind kind = ItemKind::path_item;
    Property<SharedText> commands;
    Property<RectF> view_box;
    Property<Brush> fill;
    Property<paint::FillRule> fill_rule{paint::FillRule::nonzero};
    Property<Brush> stroke;
    Property<float> stroke_width;
    Property<paint::LineCap> stroke_line_cap{paint::LineCap::butt};
    Property<paint::LineJoin> stroke_line_join{paint::LineJoin::miter};
    Property<float> stroke_miter_limit{4.0f};
    Property<bool> clip;
    Property<bool> anti_alias{true};
    static constexpr auto properties() {
        return std::tuple{&PathItem::commands,
                          &PathItem::view_box,
                          &PathItem::fill,
                          &PathItem::fill_rule,
                          &PathItem::stroke,
                          &PathItem::stroke_width,
                          &PathItem::stroke_line_cap,
                          &PathItem::stroke_line_join,
                          &PathItem::stroke_miter_limit,
                          &PathItem::clip,
                          &PathItem::anti_alias};
    }
};

// Pointer input over its rectangle. `pressed`, `has_hover` and the positions
// are written by the toolkit; positions in the item's own coordinates.
struct PointerArea {
    static constexpr ItemKind kind = ItemKind::pointer_area;
    Property<bool> enabled{true};
    Property<bool> pressed;
    Property<bool> has_hover;
    Property<float> pressed_x;
    Property<float> pressed_y;
    Property<float> mouse_x;
    Property<float> mouse_y;
    Property<CursorShape> mouse_cursor{CursorShape::arrow};
    Callback<void()> clicked;
    Callback<void()> double_clicked;
    Callback<void()> moved;
    Callback<void(const PointerEvent&)> pointer_event;
    Callback<EventResult(const WheelEvent&)> scroll_event;
    static constexpr auto properties() {
        return std::tuple{&PointerArea::enabled,   &PointerArea::pressed,     &PointerArea::has_hover,
                          &PointerArea::pressed_x, &PointerArea::pressed_y,   &PointerArea::mouse_x,
                          &PointerArea::mouse_y,   &PointerArea::mouse_cursor};
    }
};

// Keyboard focus. A press inside takes the focus when enabled and
// `focus_on_click`; the window keeps one focus item.
struct KeyArea {
    static constexpr ItemKind kind = ItemKind::key_area;
    Property<bool> enabled{true};
    Property<bool> has_focus;
    Property<bool> focus_on_click{true};
    Property<bool> focus_on_tab{true};
    Callback<EventResult(const KeyEvent&)> key_pressed;
    Callback<EventResult(const KeyEvent&)> key_released;
    Callback<void(bool)> focus_changed;
    static constexpr auto properties() {
        return std::tuple{&KeyArea::enabled, &KeyArea::has_focus, &KeyArea::focus_on_click,
                          &KeyArea::focus_on_tab};
    }
};

// An editable text. Cursor and anchor are byte offsets into the UTF-8 text,
// always on code point boundaries; the selection lies between them, drawn in
// the selection colours. A single-line field refuses line breaks (a pasted
// text keeps its first line). The caret is cursor_width pixels wide.
struct TextField {
    static constexpr ItemKind kind = ItemKind::text_field;
    Property<SharedText> text;
    Property<SharedText> font_family;
    Property<float> font_size{paint::default_font_pixel_size};
    Property<std::int32_t> font_weight{paint::default_font_weight};
    Property<Brush> color{Brush(Color::rgb(0x000000))};
    Property<Brush> selection_background{Brush(Color::argb(0x660078D4))};
    Property<Brush> selection_foreground{Brush(Color::rgb(0x000000))};
    Property<paint::HAlign> horizontal_alignment{paint::HAlign::left};
    Property<paint::VAlign> vertical_alignment{paint::VAlign::center};
    Property<bool> enabled{true};
    Property<bool> read_only;
    Property<bool> single_line{true};
    Property<float> cursor_width{1.0f};
    Property<bool> has_focus;
    Property<std::int32_t> cursor_position;
    Property<std::int32_t> anchor_position;
    Property<std::int32_t> max_length; // code points; 0: no limit
    Callback<void()> edited;
    Callback<void()> accepted;
    Callback<EventResult(const KeyEvent&)> key_pressed; // offered first; accept to consume
    Callback<void(bool)> focus_changed;
    static constexpr auto properties() {
        return std::tuple{&TextField::text,
                          &TextField::font_family,
                          &TextField::font_size,
                          &TextField::font_weight,
                          &TextField::color,
                          &TextField::selection_background,
                          &TextField::selection_foreground,
                          &TextField::horizontal_alignment,
                          &TextField::vertical_alignment,
                          &TextField::enabled,
                          &TextField::read_only,
                          &TextField::single_line,
                          &TextField::cursor_width,
                          &TextField::has_focus,
                          &TextField::cursor_position,
                          &TextField::anchor_position,
                          &TextField::max_length};
    }

    paint::TextStyle style() const {
        return {font_family.get().str(), font_size.get(), font_weight.get(), false, 0};
    }
};

// A viewport onto content larger than the item. The viewport position is the
// content's offset (0 or negative); its size is the content's size. The wheel
// (while wheel_enabled) and a drag (while drag_enabled) move it within bounds;
// `interactive` switches both. A drag may start over the content's own pointer
// areas: once it has gone past a few pixels the area takes the pointer, and
// the pressed item is cancelled instead of clicked.
struct ScrollArea {
    static constexpr ItemKind kind = ItemKind::scroll_area;
    Property<float> viewport_x;
    Property<float> viewport_y;
    Property<float> viewport_width;
    Property<float> viewport_height;
    Property<bool> interactive{true};
    Property<bool> drag_enabled{true};
    Property<bool> wheel_enabled{true};
    static constexpr auto properties() {
        return std::tuple{&ScrollArea::viewport_x,      &ScrollArea::viewport_y,  &ScrollArea::viewport_width,
                          &ScrollArea::viewport_height, &ScrollArea::interactive, &ScrollArea::drag_enabled,
                          &ScrollArea::wheel_enabled};
    }
};

} // namespace larkspur::ui
