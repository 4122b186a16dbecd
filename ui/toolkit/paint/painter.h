// The one drawing interface of the toolkit. The render walk draws every item
// kind through it; cairo+pango (Linux) and GDI+ (Windows) implement it over an
// Image. All coordinates are logical pixels in the current transform.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "ui/toolkit/paint/brush.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/paint/svg_path.h"
#include "ui/toolkit/paint/text.h"

namespace larkspur::ui::paint {

enum class LineCap : std::uint8_t { butt, round, square };
enum class LineJoin : std::uint8_t { miter, round, bevel };
enum class FillRule : std::uint8_t { nonzero, evenodd };

struct PathStyle {
    std::optional<Brush> fill;
    Brush stroke; // drawn when the width is above 0 and the brush is visible
    float stroke_width = 0;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    float miter_limit = 4;
    FillRule fill_rule = FillRule::nonzero;
    bool anti_alias = true;
};

struct ShadowStyle {
    Color color;
    float offset_x = 0;
    float offset_y = 0;
    float blur = 0;
    float radius = 0;
    // A radius per corner (top left, top right, bottom right, bottom left) instead of `radius`.
    std::optional<std::array<float, 4>> corner_radii;
    // Inset: the shadow falls inside the rectangle, cast by its outside onto
    // a hole moved by the offset and shrunk by `spread`.
    bool inset = false;
    float spread = 0;
    // The painters' own step for an inset shadow: the inverted mask of the hole.
    bool inverted = false;
};

class Image;

class Painter {
public:
    virtual ~Painter() = default;

    // ---- state: saved and restored as a stack (transform and clip) ----
    virtual void save() = 0;
    virtual void restore() = 0;
    // Applies `m` before the current transform (child coordinates -> parent).
    virtual void transform(const Affine& m) = 0;
    virtual Affine current_transform() const = 0;
    void translate(float dx, float dy) { transform(Affine::translation(dx, dy)); }
    // Moves to `origin`, scales, rotates, moves back: how a transform item maps its children.
    void rotate_scale_about(PointF origin, float degrees, float sx = 1, float sy = 1) {
        transform(Affine::translation(origin.x, origin.y) * Affine::rotation(degrees) *
                  Affine::scaling(sx, sy) * Affine::translation(-origin.x, -origin.y));
    }

    // Intersects the clip with a rectangle / rounded rectangle.
    virtual void clip_rect(const RectF& rect) = 0;
    virtual void clip_rounded_rect(const RectF& rect, float radius) = 0;
    // Intersects the clip with the union of rectangles (none: nothing stays).
    virtual void clip_rects(std::span<const RectF> rects) = 0;
    // The clip's bounding box in device pixels.
    virtual RectF device_clip_bounds() const = 0;
    // The size in pixels of what the painter draws into.
    virtual SizeF device_size() const = 0;

    // Everything drawn until the matching end_layer() is composited with this
    // opacity as one group. `device_bounds` (device pixels; empty: unknown)
    // covers what the layer will draw; a backend may allocate only that much.
    virtual void begin_layer(float opacity, const RectF& device_bounds) = 0;
    virtual void end_layer() = 0;

    // ---- primitives ----
    virtual void fill_rect(const RectF& rect, const Brush& brush) = 0;
    // Fill, then a border of `border_width` inside the rectangle's edge. The
    // radius is clamped to half the shorter side.
    virtual void draw_rounded_rect(const RectF& rect, float radius, const Brush& fill, float border_width,
                                   const Brush& border) = 0;
    // The blurred shadow of a rounded rectangle, moved by the offset.
    virtual void draw_shadow(const RectF& rect, const ShadowStyle& shadow) = 0;
    // A path in local coordinates; `brush_box` spans gradient fills.
    virtual void draw_path(const PathData& path, const PathStyle& style, const RectF& brush_box) = 0;
    // One line of text with its baseline's left end at `origin`.
    virtual void draw_text_run(const ResolvedFont& font, std::string_view text, float letter_spacing,
                               PointF origin, const Brush& brush) = 0;
    // The outline of the same glyphs, `width` wide, centred on their edges.
    virtual void stroke_text_run(const ResolvedFont& font, std::string_view text, float letter_spacing,
                                 PointF origin, Color color, float width) = 0;
    // Makes everything drawn so far visible in the image.
    virtual void flush() = 0;
    // Replaces the whole pixels of `device_rect` that lie inside the clip's
    // bounding box with those of `source` at the same place, as they are:
    // a kept picture of what lies under the drawing. Ignores the transform;
    // `source` has the painter's device size; no opacity layer may be open.
    virtual void copy_pixels(const Image& source, const RectF& device_rect) = 0;

    virtual FontEngine& fonts() = 0;

    // ---- composed from the primitives ----
    // An inset shadow (style.inset) drawn from fills and the inverted blurred
    // mask; the painters' draw_shadow hands it here.
    void draw_inset_shadow(const RectF& rect, const ShadowStyle& style);
    // SVG path data in a view box, stretched onto `box` less the stroke width.
    void draw_view_box_path(const PathData& path, const RectF& view_box, const RectF& box,
                            const PathStyle& style);
    // A text laid out in `box`: lines, wrap, elision, alignment; clipped to the
    // box when it overflows; outlined when the stroke is visible.
    void draw_text(const RectF& box, std::string_view text, const TextStyle& style,
                   const TextOptions& options, const Brush& brush, const TextStroke& stroke = {});
};

} // namespace larkspur::ui::paint
