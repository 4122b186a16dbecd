// The painter on cairo, text through pango. Draws into an Image's pixels.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ui/toolkit/paint/cairo/pango_font_engine.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/shadow_mask.h"

namespace larkspur::ui::paint {
namespace {

// Draws a Painter's calls with cairo straight into the pixel memory of an Image, with text laid
// out by the thread's font engine and soft shadows drawn through alpha masks. Opaque borderless
// rounded rectangles are not drawn at once: they gather as one path on the context until
// flush_batch() fills them. Other drawing, clip changes and layer boundaries therefore flush
// first, both to keep the paint order and because starting a new path would throw the gathered one
// away. Work may still be pending until flush() or the destructor runs.
constexpr double pi = 3.14159265358979323846;

// Appends to the current path without clearing it, so callers can gather several shapes or nest
// one in another. The plain, stepped and arc forms all run clockwise with y down, so under one
// transform overlapping shapes add up under the winding rule.
void rounded_rect_path(cairo_t* cr, const RectF& r, float radius) {
    float rad = clamp_radius(r, radius);
    if (rad <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    double x = r.x, y = r.y, w = r.width, h = r.height;
    // Without a fresh sub-path, the first line or arc would be joined by a line to the point the
    // previous shape left.
    cairo_new_sub_path(cr);
    if (rad <= 2.5f) {
        // A corner this small is three pixels across: a few straight steps
        // look the same and are much cheaper to fill than arcs.
        static constexpr double c[] = {1, 0.9238795, 0.7071068, 0.3826834, 0};
        auto corner = [&](double cx, double cy, int quadrant) {
            for (int i = 0; i <= 4; ++i) {
                // The table holds the cosines of 0 to 90 degrees in steps of 22.5, so reading it
                // backwards gives the sines. In quadrant 0, i = 0 gives a = 1, b = 0 and the point
                // straight above the centre; i = 4 gives the point to its right.
                double a = c[i], b = c[4 - i];
                double dx = 0, dy = 0;
                switch (quadrant) {
                case 0: dx = b, dy = -a; break;   // top right: from up to right
                case 1: dx = a, dy = b; break;    // bottom right: from right to down
                case 2: dx = -b, dy = a; break;   // bottom left: from down to left
                default: dx = -a, dy = -b; break; // top left: from left to up
                }
                cairo_line_to(cr, cx + dx * rad, cy + dy * rad);
            }
        };
        // The straight edges come from the line that joins the last point of one corner to the
        // first point of the next, so the corners must follow in this order.
        corner(x + w - rad, y + rad, 0);
        corner(x + w - rad, y + h - rad, 1);
        corner(x + rad, y + h - rad, 2);
        corner(x + rad, y + rad, 3);
        cairo_close_path(cr);
        return;
    }
    // Angles grow from right towards down. Each arc starts with a line from the end of the one
    // before, which makes the straight edges.
    cairo_arc(cr, x + w - rad, y + rad, rad, -pi / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, pi / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, pi / 2, pi);
    cairo_arc(cr, x + rad, y + rad, rad, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void set_color(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Sets the brush as the source; the pattern (if any) must outlive the drawing call.
class Source {
public:
    // A gradient with fewer than two stops is painted as the brush's plain colour. The box sets
    // the gradient line in the coordinates of the transform in force at this moment.
    Source(cairo_t* cr, const Brush& brush, const RectF& box) {
        if (!brush.is_gradient() || brush.gradient().stop_count < 2) {
            set_color(cr, brush.color());
            return;
        }
        const auto& g = brush.gradient();
        GradientLine line = gradient_line(box, g.angle_degrees);
        pattern_ = cairo_pattern_create_linear(line.start.x, line.start.y, line.end.x, line.end.y);
        for (std::size_t i = 0; i < g.stop_count; ++i) {
            Color c = g.stops[i].color;
            cairo_pattern_add_color_stop_rgba(pattern_, std::clamp(g.stops[i].position, 0.0f, 1.0f),
                                              c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
        }
        // Pixels beyond either end of the line take the colour of the nearest end stop.
        cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, pattern_);
    }
    ~Source() {
        if (pattern_) cairo_pattern_destroy(pattern_);
    }
    // A copy would drop the one pattern reference twice.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

private:
    cairo_pattern_t* pattern_ = nullptr;
};

class CairoPainter final : public Painter {
public:
    // Cairo writes into the Image's own memory, so the Image must outlive the painter and keep its
    // buffer in place. The format means 32-bit pixels with colour premultiplied by alpha.
    explicit CairoPainter(Image& image) : image_(image) {
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.data()),
                                                       CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                                                       image.stride_bytes());
        cr_ = cairo_create(surface_);
    }
    // Layers still open are composited here so that their content reaches the Image.
    ~CairoPainter() override {
        flush_batch();
        while (layers_ > 0) end_layer();
        cairo_destroy(cr_);
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }

    // Cairo leaves the path out of its saved state, so a pending batch carries on across a save.
    void save() override {
        cairo_save(cr_);
        clip_ids_.push_back(clip_id_);
    }
    // A call without a matching save is ignored; passing it on would put the cairo context into a
    // lasting error state.
    void restore() override {
        if (clip_ids_.empty()) return;
        // The pending batch was built under the current clip; a restore that
        // changes the clip must see it drawn first.
        if (clip_ids_.back() != clip_id_) flush_batch();
        clip_id_ = clip_ids_.back();
        clip_ids_.pop_back();
        cairo_restore(cr_);
    }
    // m applies before the transform already in force: x' = a*x + c*y + e and y' = b*x + d*y + f.
    // Points of a pending batch stay where they are, because cairo turns them into device
    // coordinates as they are added.
    void transform(const Affine& m) override {
        cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.e, m.f};
        cairo_transform(cr_, &cm);
    }
    Affine current_transform() const override {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        return {float(m.xx), float(m.yx), float(m.xy), float(m.yy), float(m.x0), float(m.y0)};
    }
    // Cairo intersects clips, so a clip can only shrink until restore() brings the earlier one
    // back. A negative size counts as zero; cairo would otherwise extend the rectangle to the
    // other side of its origin.
    void clip_rect(const RectF& r) override {
        flush_batch();
        clip_id_ = ++next_clip_id_;
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height));
        cairo_clip(cr_);
    }
    void clip_rounded_rect(const RectF& r, float radius) override {
        flush_batch();
        clip_id_ = ++next_clip_id_;
        cairo_new_path(cr_);
        if (r.empty())
            cairo_rectangle(cr_, r.x, r.y, 0, 0);
        else
            rounded_rect_path(cr_, r, radius);
        cairo_clip(cr_);
    }
    void clip_rects(std::span<const RectF> rects) override {
        flush_batch();
        clip_id_ = ++next_clip_id_;
        cairo_new_path(cr_);
        // An empty list clips everything away.
        if (rects.empty()) cairo_rectangle(cr_, 0, 0, 0, 0);
        // Rectangles of one orientation in one path: their union, which cairo
        // keeps as a region when they lie on whole pixels.
        for (const RectF& r : rects)
            cairo_rectangle(cr_, r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height));
        cairo_clip(cr_);
    }
    // Cairo reports the extents in user space, so they are mapped back. Under a rotation this is a
    // box around a turned box and can be larger than the clip itself.
    RectF device_clip_bounds() const override {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
        return current_transform().map_bounds({float(x1), float(y1), float(x2 - x1), float(y2 - y1)});
    }
    SizeF device_size() const override { return {float(image_.width()), float(image_.height())}; }

    // Drawing goes to a temporary group until end_layer() paints it as one image with the opacity,
    // so overlapping shapes inside the layer do not show through each other.
    void begin_layer(float opacity, const RectF& device_bounds) override {
        flush_batch();
        save();
        layer_opacity_.push_back(std::clamp(opacity, 0.0f, 1.0f));
        // The group surface is as large as the clip: keep it to the layer's bounds.
        if (!device_bounds.empty()) {
            cairo_matrix_t m;
            cairo_get_matrix(cr_, &m);
            // The bounds are in device pixels, so the clip is made without the transform. Cairo
            // holds clips in device space, and this one stays put when the matrix returns.
            cairo_identity_matrix(cr_);
            RectF b = device_bounds.inflated(1).snapped_out();
            cairo_new_path(cr_);
            cairo_rectangle(cr_, b.x, b.y, b.width, b.height);
            cairo_clip(cr_);
            cairo_set_matrix(cr_, &m);
        }
        clip_id_ = ++next_clip_id_; // the group is a target of its own
        cairo_push_group(cr_);
        ++layers_;
    }
    void end_layer() override {
        if (layers_ == 0) return;
        flush_batch();
        --layers_;
        // Popping brings back the state from before the push, still clipped to the layer's bounds;
        // the restore() at the end lifts that clip and matches the save() in begin_layer().
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, layer_opacity_.back());
        layer_opacity_.pop_back();
        restore();
    }

    void fill_rect(const RectF& r, const Brush& brush) override {
        if (r.empty() || brush.invisible()) return;
        flush_batch();
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        Source s(cr_, brush, r);
        cairo_fill(cr_);
    }

    void draw_rounded_rect(const RectF& r, float radius, const Brush& fill, float border_width,
                           const Brush& border) override {
        if (r.empty()) return;
        float rad = clamp_radius(r, radius);
        bool has_border = border_width > 0 && !border.invisible();
        // The border takes at most half the shorter side: on a 10 by 4 shape a width of 3 becomes
        // 2, the inner rectangle is empty and the border fills the shape.
        float bw = std::min(border_width, std::min(r.width, r.height) / 2);
        // Many small opaque shapes of one colour in a row (the ticks of a
        // ring) are filled as one path: cairo's cost is per fill, not per shape.
        if (!has_border && !fill.is_gradient() && fill.color().a == 255) {
            // Batching needs an opaque colour: a translucent one would blend twice where
            // separately drawn shapes overlap, but only once in a joint fill.
            if (!batching_ || batch_color_ != fill.color()) {
                flush_batch();
                cairo_new_path(cr_);
                batching_ = true;
                batch_small_ = true;
                batch_color_ = fill.color();
            }
            // One shape over the limit settles it for the whole batch. At a scale of 2, a 5 by 5
            // shape measures 10 device pixels and is small, while a 7 by 7 one measures 14 and is
            // not.
            if (batch_small_) {
                Affine m = current_transform();
                RectF device = m.map_bounds(r);
                batch_small_ = device.width <= small_shape && device.height <= small_shape;
            }
            rounded_rect_path(cr_, r, rad);
            return;
        }
        flush_batch();
        if (!fill.invisible()) {
            cairo_new_path(cr_);
            rounded_rect_path(cr_, r, rad);
            Source s(cr_, fill, r);
            cairo_fill(cr_);
        }
        if (has_border) {
            cairo_new_path(cr_);
            rounded_rect_path(cr_, r, rad);
            RectF inner{r.x + bw, r.y + bw, r.width - 2 * bw, r.height - 2 * bw};
            // Taking the border width off the radius keeps the ring evenly thick: 20 by 10 with
            // radius 4 and border 1 leaves an inner 18 by 8 with radius 3.
            if (!inner.empty()) rounded_rect_path(cr_, inner, std::max(0.0f, rad - bw));
            // Both outlines run the same way round, so the winding rule would fill the middle too.
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
            Source s(cr_, border, r);
            cairo_fill(cr_);
            // flush_batch() and the other fills rely on the winding rule being in force.
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        }
    }

    void draw_shadow(const RectF& rect, const ShadowStyle& sh) override {
        if (rect.empty() || sh.color.a == 0) return;
        if (sh.inset) {
            draw_inset_shadow(rect, sh);
            return;
        }
        flush_batch();
        RectF r = rect.translated(sh.offset_x, sh.offset_y);
        // Corners of their own go through the mask, sharp or blurred.
        if (!(sh.blur > 0) && !sh.corner_radii && !sh.inverted) {
            cairo_new_path(cr_);
            rounded_rect_path(cr_, r, sh.radius);
            set_color(cr_, sh.color);
            cairo_fill(cr_);
            return;
        }
        Affine m = current_transform();
        // The root of the determinant is the mean scale: factors 3 and 12 give 6. A transform that
        // flattens everything gives 0, by which the code below could not divide.
        float scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
        if (!(scale > 0)) return;
        auto mask = sh.corner_radii
                        ? shadow_mask(r.width, r.height, *sh.corner_radii, sh.blur, scale, sh.inverted)
                        : shadow_mask(r.width, r.height, sh.radius, sh.blur, scale);
        // The cairo copy is made once and kept with the mask, so a later draw that gets the same
        // mask object skips this step.
        if (!mask->native) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mask->width, mask->height);
            cairo_surface_flush(s);
            unsigned char* data = cairo_image_surface_get_data(s);
            int stride = cairo_image_surface_get_stride(s);
            // Cairo may pad its rows, while the mask's rows are packed without gaps, so each row
            // is copied by itself.
            for (int y = 0; y < mask->height; ++y)
                std::memcpy(data + std::ptrdiff_t(y) * stride, &mask->alpha[std::size_t(y) * mask->width],
                            std::size_t(mask->width));
            // Cairo has to be told about pixels written directly into its memory.
            cairo_surface_mark_dirty(s);
            mask->native = std::shared_ptr<void>(
                s, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
        }
        auto* surface = static_cast<cairo_surface_t*>(mask->native.get());
        cairo_save(cr_);
        set_color(cr_, sh.color);
        if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0) {
            // Not turned: place the mask on whole device pixels. A blur shows no
            // sub-pixel shift, and an unfiltered copy is many times faster.
            PointF at = m.map({r.x - mask->margin / scale, r.y - mask->margin / scale});
            // The mask is already in device pixels, so it is drawn without the transform. Its
            // margin is too, hence the division before mapping: with scale 2 and margin 6, an x of
            // 10 becomes 7 in user space.
            cairo_identity_matrix(cr_);
            cairo_mask_surface(cr_, surface, std::round(at.x), std::round(at.y));
        } else {
            // Turned, skewed or mirrored: the mask goes through the transform, shrunk by 1 / scale
            // first so that its pixels come out at about device size.
            cairo_translate(cr_, r.x - mask->margin / scale, r.y - mask->margin / scale);
            cairo_scale(cr_, 1 / scale, 1 / scale);
            cairo_mask_surface(cr_, surface, 0, 0);
        }
        cairo_restore(cr_);
    }

    void draw_path(const PathData& path, const PathStyle& style, const RectF& brush_box) override {
        if (path.empty()) return;
        flush_batch();
        cairo_new_path(cr_);
        for (const auto& s : path.segments) {
            switch (s.kind) {
            case PathSegment::Kind::move: cairo_move_to(cr_, s.p[0].x, s.p[0].y); break;
            case PathSegment::Kind::line: cairo_line_to(cr_, s.p[0].x, s.p[0].y); break;
            case PathSegment::Kind::cubic:
                cairo_curve_to(cr_, s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y);
                break;
            case PathSegment::Kind::close: cairo_close_path(cr_); break;
            }
        }
        cairo_set_antialias(cr_, style.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        bool stroke = style.stroke_width > 0 && !style.stroke.invisible();
        if (style.fill && !style.fill->invisible()) {
            cairo_set_fill_rule(cr_, style.fill_rule == FillRule::evenodd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                          : CAIRO_FILL_RULE_WINDING);
            Source s(cr_, *style.fill, brush_box);
            // A plain fill would clear the path that the stroke below still needs.
            if (stroke)
                cairo_fill_preserve(cr_);
            else
                cairo_fill(cr_);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        }
        if (stroke) {
            cairo_set_line_width(cr_, style.stroke_width);
            cairo_set_line_cap(cr_, style.cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                                    : style.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                   : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr_, style.join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                                     : style.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                     : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr_, style.miter_limit);
            // Replaces the fill's source. The stroke's gradient spans the same brush_box as the
            // fill, not the outline's own bounds.
            Source s(cr_, style.stroke, brush_box);
            cairo_stroke(cr_);
        }
        // With neither fill nor stroke to draw, the path would still be on the context.
        cairo_new_path(cr_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    }

    void draw_text_run(const ResolvedFont& font, std::string_view text, float letter_spacing, PointF origin,
                       const Brush& brush) override {
        if (text.empty() || brush.invisible()) return;
        flush_batch();
        PangoFontEngine& engine = pango_font_engine();
        PangoLayout* layout = engine.layout(font, text, letter_spacing);
        // Pango places a layout by its top edge, but origin lies on the baseline. Pango units are
        // divided by PANGO_SCALE: 12288 / 1024 gives 12, so an origin.y of 20 puts the top at 8.
        float baseline = float(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        float width = engine.run_width(font, text, letter_spacing);
        // Fetched again because a layout is valid only until the next engine call, and run_width()
        // may empty the cache. metrics() below leaves the layout cache alone, so this pointer
        // holds until it is shown.
        layout = engine.layout(font, text, letter_spacing);
        cairo_new_path(cr_);
        cairo_move_to(cr_, origin.x, origin.y - baseline);
        FontMetrics fm = engine.metrics(font);
        Source s(cr_, brush, {origin.x, origin.y - fm.ascent, width, fm.line_height});
        pango_cairo_show_layout(cr_, layout);
        cairo_new_path(cr_);
    }

    void stroke_text_run(const ResolvedFont& font, std::string_view text, float letter_spacing, PointF origin,
                         Color color, float width) override {
        if (text.empty() || color.a == 0 || !(width > 0)) return;
        flush_batch();
        PangoFontEngine& engine = pango_font_engine();
        PangoLayout* layout = engine.layout(font, text, letter_spacing);
        float baseline = float(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        cairo_new_path(cr_);
        cairo_move_to(cr_, origin.x, origin.y - baseline);
        // Takes the glyph outlines as a path. The stroke is centred on them, so half its width
        // falls inside the letters.
        pango_cairo_layout_path(cr_, layout);
        set_color(cr_, color);
        cairo_set_line_width(cr_, width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr_);
    }

    void flush() override {
        flush_batch();
        cairo_surface_flush(surface_);
    }
    void copy_pixels(const Image& source, const RectF& device_rect) override {
        // Inside a layer, cairo draws to the group and not to the Image. The sizes must match
        // because one span addresses both images.
        if (layers_ > 0 || source.width() != image_.width() || source.height() != image_.height()) return;
        PixelSpan span = whole_pixels(device_rect.intersected(device_clip_bounds()), image_);
        if (span.empty()) return;
        // Pending drawing must land before the copy, or it would later be painted over the copied
        // pixels.
        flush();
        copy_span(source, image_, span);
        cairo_surface_mark_dirty_rectangle(surface_, span.x0, span.y0, span.x1 - span.x0, span.y1 - span.y0);
    }
    // The same engine measures and draws, so measured widths agree with the runs shown.
    FontEngine& fonts() override { return pango_font_engine(); }

private:
    // Fills the gathered shapes under the clip in force now, which is why clip changes call it
    // first. The fill also clears the path.
    void flush_batch() {
        if (!batching_) return;
        batching_ = false;
        // This replaces the context's source, so callers must flush before they set their own.
        set_color(cr_, batch_color_);
        // Only small shapes in the batch: the faster scan converter's coarser
        // coverage does not show on a few pixels.
        if (batch_small_) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
        cairo_fill(cr_);
        if (batch_small_) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    }

    static constexpr float small_shape = 12; // device pixels
    bool batching_ = false;
    bool batch_small_ = false;
    Color batch_color_;
    // Which clip is in force: a new id for every clip change, restored with the state.
    std::uint64_t clip_id_ = 0;
    // Only ever grows, so an id is not reused: after clip 1 is restored to 0, the next clip is 2
    // and cannot be mistaken for 1.
    std::uint64_t next_clip_id_ = 0;
    std::vector<std::uint64_t> clip_ids_;

    Image& image_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    // Equals the size of layer_opacity_; both change together in begin_layer() and end_layer().
    int layers_ = 0;
    std::vector<float> layer_opacity_;
};

} // namespace

// The painter keeps a reference to the image, so it must be destroyed before the image is.
std::unique_ptr<Painter> create_image_painter(Image& image) {
    return std::make_unique<CairoPainter>(image);
}

} // namespace larkspur::ui::paint
