/*
 * Builds larger drawing operations from the painter's own primitives: paths fitted from a view
 * box, shadows inside a rectangle and laid-out text. Each works in the caller's coordinates under
 * the current transform. Any clip it adds sits between save() and restore(), so every exit after a
 * save() must restore.
 */
#include "ui/toolkit/paint/painter.h"

#include <algorithm>
#include <cmath>

#include "ui/toolkit/paint/shadow_mask.h"

namespace larkspur::ui::paint {

// A stroke that would not show counts as width 0 in the fit. With an empty view box the points are
// only moved to the box's corner, not scaled.
void Painter::draw_view_box_path(const PathData& path, const RectF& view_box, const RectF& box,
                                 const PathStyle& style) {
    if (path.empty()) return;
    float stroke = style.stroke_width > 0 && !style.stroke.invisible() ? style.stroke_width : 0;
    // Map the points rather than the painter, so that the stroke keeps its width.
    Affine m =
        view_box.empty() ? Affine::translation(box.x, box.y) : view_box_transform(view_box, box, stroke);
    draw_path(transformed(path, m), style, box);
}

// Shades the part of `rect` outside a hole, which is `rect` moved by the offset and shrunk by the
// spread. The clip keeps the shading inside the rounded rectangle.
void Painter::draw_inset_shadow(const RectF& rect, const ShadowStyle& sh) {
    if (rect.empty() || sh.color.a == 0) return;
    Affine m = current_transform();
    // One scale for both axes, from the area the transform gives: 2 by 8 yields 4, and rotation
    // changes nothing. The test below also stops on NaN, before anything is saved.
    float scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    if (!(scale > 0)) return;
    save();
    clip_rounded_rect(rect, sh.radius);
    Brush solid(sh.color);
    float shrink = std::max(0.0f, sh.spread);
    RectF hole = rect.translated(sh.offset_x, sh.offset_y).inflated(-shrink);
    // The spread has used up the rectangle, as 10 does at width 20, so all of it is in shadow.
    if (hole.empty()) {
        fill_rect(rect, solid);
        restore();
        return;
    }
    ShadowStyle in = sh;
    in.inset = false;
    in.inverted = true;
    // The hole already carries the offset; keeping it here would apply it twice.
    in.offset_x = in.offset_y = 0;
    std::array<float, 4> corners =
        sh.corner_radii.value_or(std::array<float, 4>{sh.radius, sh.radius, sh.radius, sh.radius});
    for (float& c : corners) c = std::max(0.0f, c - shrink);
    in.corner_radii = corners;
    // Around the mask everything is in the shadow: four bands up to its edges.
    auto mask = shadow_mask(hole.width, hole.height, corners, sh.blur, scale, true);
    // The mask is measured in device pixels, so divide by the scale: a margin of 12 at scale 2
    // puts its left edge 6 before the hole. Only its size is used here.
    RectF mr{hole.x - float(mask->margin) / scale, hole.y - float(mask->margin) / scale,
             float(mask->width) / scale, float(mask->height) / scale};
    auto band = [&](float x0, float y0, float x1, float y1) {
        if (x1 > x0 && y1 > y0) fill_rect({x0, y0, x1 - x0, y1 - y0}, solid);
    };
    // Top and bottom bands take the full width and the side bands fit between them. An overlap
    // would darken a translucent colour twice.
    band(rect.x, rect.y, rect.right(), mr.y);
    band(rect.x, mr.bottom(), rect.right(), rect.bottom());
    band(rect.x, std::max(rect.y, mr.y), mr.x, std::min(rect.bottom(), mr.bottom()));
    band(mr.right(), std::max(rect.y, mr.y), rect.right(), std::min(rect.bottom(), mr.bottom()));
    draw_shadow(hole, in);
    restore();
}

void Painter::draw_text(const RectF& box, std::string_view text, const TextStyle& style,
                        const TextOptions& options, const Brush& brush, const TextStroke& stroke) {
    if (text.empty() || (brush.invisible() && !stroke.visible())) return;
    FontEngine& engine = fonts();
    ResolvedFont font = engine.resolve(style);
    TextLayout layout = layout_text(engine, font, text, style.letter_spacing, options, box.width);
    float lh = layout.metrics.line_height * (options.line_height > 0 ? options.line_height : 1.0f);
    float y = box.y;
    // Text taller than the box starts above it when centred: 30 in 20 moves y by -5, which the
    // overflow test catches.
    switch (options.valign) {
    case VAlign::top: break;
    case VAlign::center: y += (box.height - layout.size.height) / 2; break;
    case VAlign::bottom: y += box.height - layout.size.height; break;
    }
    // Half a unit of tolerance spares text that only just exceeds the box a clip.
    bool overflows =
        layout.size.width > box.width + 0.5f || layout.size.height > box.height + 0.5f || y < box.y - 0.5f;
    if (overflows) {
        save();
        clip_rect(box);
    }
    for (const auto& line : layout.lines) {
        float x = box.x;
        switch (options.halign) {
        case HAlign::left: break;
        case HAlign::center: x += (box.width - line.width) / 2; break;
        case HAlign::right: x += box.width - line.width; break;
        }
        // An empty line draws nothing but still moves y down.
        if (!line.text.empty()) {
            PointF at{x, y + layout.metrics.ascent};
            // Outside: the outline under the fill, twice as wide, so the fill covers its inner half.
            if (stroke.visible() && stroke.style == TextStrokeStyle::outside)
                stroke_text_run(font, line.text, style.letter_spacing, at, stroke.color, 2 * stroke.width);
            if (!brush.invisible()) draw_text_run(font, line.text, style.letter_spacing, at, brush);
            // Centred: drawn after the fill, so the stroke's inner half stays visible.
            if (stroke.visible() && stroke.style == TextStrokeStyle::center)
                stroke_text_run(font, line.text, style.letter_spacing, at, stroke.color, stroke.width);
        }
        y += lh;
    }
    if (overflows) restore();
}

} // namespace larkspur::ui::paint
