// The fourteen item kinds: plain structs of properties that components embed.
// The render walk draws them, hit-testing and event routing dispatch on their
// kind, the layout solver measures text items. An item carries no geometry of
// its own: its rectangle is answered by its component (ItemTreeOps::item_geometry),
// relative to its parent item. Lengths are logical pixels.
#pragma once

#include <cstdint>

#include "ui/toolkit/events.h"
#include "ui/toolkit/layout_info.h"
#include "ui/toolkit/paint/brush.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/paint/text.h"
#include "ui/toolkit/property.h"
#include "ui/toolkit/shared_text.h"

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

// The window's root item. Width and height follow the window (written by the
// toolkit); the rest are window settings the adapter applies.
struct WindowItem {
    static constexpr ItemKind kind = ItemKind::window_item;
    Property<float> width;
    Property<float> height;
    Property<Brush> background{Brush(Color::rgb(0xFFFFFF))};
    Property<SharedText> title;
    Property<bool> always_on_top;
    Property<SharedText> default_font_family;
    Property<float> default_font_size;
    Property<std::int32_t> default_font_weight;
};

struct EmptyItem {
    static constexpr ItemKind kind = ItemKind::empty_item;
};

struct FilledRect {
    static constexpr ItemKind kind = ItemKind::filled_rect;
    Property<Brush> background;
};

// Fill, then a border inside the rectangle; one radius for all four corners.
struct BorderRect {
    static constexpr ItemKind kind = ItemKind::border_rect;
    Property<Brush> background;
    Property<float> border_width;
    Property<float> border_radius;
    Property<Brush> border_color;
};

// The drop shadow of the rounded rectangle that is the item's geometry. Its
// drawn bounds: the rectangle moved by the offset and grown by blur + spread.
struct ShadowRect {
    static constexpr ItemKind kind = ItemKind::shadow_rect;
    Property<Color> color;
    Property<float> offset_x;
    Property<float> offset_y;
    Property<float> blur;
    Property<float> spread;
    Property<float> border_radius;
};

// While `clip` is set its children are clipped to its (rounded) rectangle and
// pointer events outside it do not reach them.
struct ClipItem {
    static constexpr ItemKind kind = ItemKind::clip_item;
    Property<bool> clip{true};
    Property<float> border_radius;
    Property<float> border_width;
};

struct OpacityItem {
    static constexpr ItemKind kind = ItemKind::opacity_item;
    Property<float> opacity{1.0f};
};

// Children moved to `origin` (item coordinates), scaled, rotated, moved back.
struct TransformItem {
    static constexpr ItemKind kind = ItemKind::transform_item;
    Property<float> rotation; // degrees, clockwise on screen
    Property<float> scale_x{1.0f};
    Property<float> scale_y{1.0f};
    Property<PointF> origin;

    // Item coordinates of the children -> item coordinates of this item.
    paint::Affine matrix() const {
        PointF o = origin.get();
        return paint::Affine::translation(o.x, o.y) * paint::Affine::rotation(rotation.get()) *
               paint::Affine::scaling(scale_x.get(), scale_y.get()) * paint::Affine::translation(-o.x, -o.y);
    }
};

// One text. Width and height bound the text's box (0: the item's geometry
// decides); layout_info() measures it.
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
    Property<Color> stroke_color;
    Property<float> stroke_width;
    Property<float> width;
    Property<float> height;

    paint::TextStyle style() const {
        return {font_family.get().str(), font_size.get(), font_weight.get(), italic.get(),
                letter_spacing.get()};
    }
};

// A vector path in SVG path syntax, mapped from `view_box` onto the item's
// rectangle (an empty view box: the path's own coordinates).
struct PathItem {
    static constexpr ItemKind kind = ItemKind::path_item;
    Property<SharedText> commands;
    Property<RectF> view_box;
    Property<Brush> fill;
    Property<Brush> stroke;
    Property<float> stroke_width;
    Property<bool> clip;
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
};

// An editable single-line text. Cursor and anchor are byte offsets into the
// UTF-8 text, always on code point boundaries; the selection lies between them.
struct TextField {
    static constexpr ItemKind kind = ItemKind::text_field;
    Property<SharedText> text;
    Property<SharedText> font_family;
    Property<float> font_size{paint::default_font_pixel_size};
    Property<std::int32_t> font_weight{paint::default_font_weight};
    Property<Brush> color{Brush(Color::rgb(0x000000))};
    Property<Brush> selection_background{Brush(Color::argb(0x660078D4))};
    Property<paint::HAlign> horizontal_alignment{paint::HAlign::left};
    Property<paint::VAlign> vertical_alignment{paint::VAlign::center};
    Property<bool> enabled{true};
    Property<bool> read_only;
    Property<bool> has_focus;
    Property<std::int32_t> cursor_position;
    Property<std::int32_t> anchor_position;
    Property<std::int32_t> max_length; // code points; 0: no limit
    Callback<void()> edited;
    Callback<void()> accepted;
    Callback<EventResult(const KeyEvent&)> key_pressed; // offered first; accept to consume
    Callback<void(bool)> focus_changed;

    paint::TextStyle style() const {
        return {font_family.get().str(), font_size.get(), font_weight.get(), false, 0};
    }
};

// A viewport onto content larger than the item. The viewport position is the
// content's offset (0 or negative); its size is the content's size. Wheel
// and drag move it within bounds.
struct ScrollArea {
    static constexpr ItemKind kind = ItemKind::scroll_area;
    Property<float> viewport_x;
    Property<float> viewport_y;
    Property<float> viewport_width;
    Property<float> viewport_height;
    Property<bool> interactive{true};
};

} // namespace larkspur::ui
