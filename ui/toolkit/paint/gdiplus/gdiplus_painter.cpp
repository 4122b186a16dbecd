// The painter on GDI+. Draws into an Image's pixels (PARGB); opacity layers
// are offscreen bitmaps composited with an alpha colour matrix.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/toolkit/paint/gdiplus/gdiplus_common.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/shadow_mask.h"

namespace larkspur::ui::paint {
namespace {

Gdiplus::Color gp(Color c) {
    return Gdiplus::Color(c.a, c.r, c.g, c.b);
}

// StartFigure keeps this outline apart from one already in the path, which lets draw_rounded_rect
// put two in one path. Only the corner arcs are added; GDI+ joins each to the next with a straight
// side. Angles run clockwise from the x axis, so 180 begins the top left corner.
void add_rounded_rect(Gdiplus::GraphicsPath& path, const RectF& r, float radius) {
    float rad = clamp_radius(r, radius);
    path.StartFigure();
    if (rad <= 0) {
        path.AddRectangle(Gdiplus::RectF(r.x, r.y, r.width, r.height));
        return;
    }
    float d = 2 * rad;
    path.AddArc(r.x, r.y, d, d, 180, 90);
    path.AddArc(r.right() - d, r.y, d, d, 270, 90);
    path.AddArc(r.right() - d, r.bottom() - d, d, d, 0, 90);
    path.AddArc(r.x, r.bottom() - d, d, d, 90, 90);
    path.CloseFigure();
}

// A GDI+ brush for our brush over a box.
std::unique_ptr<Gdiplus::Brush> make_brush(const Brush& brush, const RectF& box) {
    // A gradient needs two stops to blend; with fewer, the brush's plain colour is used.
    if (!brush.is_gradient() || brush.gradient().stop_count < 2)
        return std::make_unique<Gdiplus::SolidBrush>(gp(brush.color()));
    const auto& g = brush.gradient();
    GradientLine line = gradient_line(box, g.angle_degrees);
    // GDI+ repeats a gradient past its ends; lengthen the line a little and pad
    // with the end colours so that anti-aliased edges never see the wrap.
    float dx = line.end.x - line.start.x, dy = line.end.y - line.start.y;
    float len = std::sqrt(dx * dx + dy * dy);
    // A line without length, as from an empty box, has no direction to lengthen and would divide
    // by zero below.
    if (!(len > 0)) return std::make_unique<Gdiplus::SolidBrush>(gp(g.stops[0].color));
    // On a 100 px line ext is 0.04 and the whole becomes 1.08 lines long, so a stop at 0 moves to
    // about 0.037 and one at 1 to about 0.963. The two added end stops hold the colour across the
    // padding.
    float ext = 4 / len; // 4 px each side, as a fraction of the line
    Gdiplus::PointF a(line.start.x - dx * ext, line.start.y - dy * ext);
    Gdiplus::PointF b(line.end.x + dx * ext, line.end.y + dy * ext);
    std::vector<Gdiplus::Color> colors;
    std::vector<Gdiplus::REAL> positions;
    float total = 1 + 2 * ext;
    colors.push_back(gp(g.stops[0].color));
    positions.push_back(0);
    float last = 0;
    for (std::size_t i = 0; i < g.stop_count; ++i) {
        float p = (ext + std::clamp(g.stops[i].position, 0.0f, 1.0f)) / total;
        // Positions must not run backwards: a stop placed before its predecessor is moved up to
        // it, which gives a hard change of colour there.
        p = std::max(p, last);
        colors.push_back(gp(g.stops[i].color));
        positions.push_back(p);
        last = p;
    }
    colors.push_back(gp(g.stops[g.stop_count - 1].color));
    positions.push_back(1);
    auto lg = std::make_unique<Gdiplus::LinearGradientBrush>(a, b, colors.front(), colors.back());
    // Replaces the two colours given to the constructor. GDI+ requires the first position to be 0
    // and the last to be 1, which the padding stops provide.
    lg->SetInterpolationColors(colors.data(), positions.data(), int(colors.size()));
    lg->SetGammaCorrection(FALSE);
    return lg;
}

Gdiplus::Matrix to_matrix(const Affine& m) {
    return Gdiplus::Matrix(m.a, m.b, m.c, m.d, m.e, m.f);
}

// Shapes smoothed by supersampling (where GDI+ does not smooth them): the
// factor per axis, and the largest box in pixels worth the cost (a knob, a
// display's curve; not a panel).
constexpr int supersample_factor = 4;
// The area is counted in final pixels, 41600 in all: a visible 200 by 200 box passes, 300 by 150
// does not. Each of those pixels costs 16 samples at a factor of 4.
constexpr float supersample_area_limit = 260 * 160;

// Applied to the base and to each visible layer, so a shape looks the same in either. The
// half-pixel offset puts whole coordinates on pixel edges, so a rectangle at whole coordinates
// fills whole pixels with no soft border.
void set_quality(Gdiplus::Graphics& g) {
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    g.SetInterpolationMode(Gdiplus::InterpolationModeBilinear);
    g.SetCompositingQuality(Gdiplus::CompositingQualityHighSpeed);
    g.SetPageUnit(Gdiplus::UnitPixel);
}

// Keeps a stack of layers whose bottom entry is the image itself; drawing goes to the top one.
// ctm_ maps the caller's coordinates to image pixels whatever layer is open, and each layer's
// Graphics carries ctm_ followed by a shift to that layer's own origin. Code that changes ctm_ or
// the top layer must bring the Graphics into line, through apply_transform or a restored state.
class GdiplusPainter final : public Painter {
public:
    explicit GdiplusPainter(Image& image) : image_(image) {
        ensure_gdiplus();
        Layer base;
        // This bitmap has no pixels of its own: it wraps the image's memory, so the image must
        // outlive the painter and keep its buffer in place.
        base.bitmap =
            std::make_unique<Gdiplus::Bitmap>(image.width(), image.height(), image.stride_bytes(),
                                              PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(image.data()));
        base.graphics = std::make_unique<Gdiplus::Graphics>(base.bitmap.get());
        set_quality(*base.graphics);
        base.device = {0, 0, float(image.width()), float(image.height())};
        layers_.push_back(std::move(base));
    }
    // Layers still open are composited first, as their content would otherwise be lost; the flush
    // then makes sure the image holds the finished pixels.
    ~GdiplusPainter() override {
        while (layers_.size() > 1) end_layer();
        flush();
    }

    // Stores the transform twice, as ctm_ and inside the GDI+ state, so that restore can bring
    // both back together without calling apply_transform. The state also holds the clip.
    void save() override {
        auto& l = layers_.back();
        saves_.push_back({ctm_, l.graphics->Save()});
    }
    // A GDI+ state can only be restored on the Graphics that saved it, so saves and restores have
    // to pair up within one layer. Without a save this does nothing.
    void restore() override {
        if (saves_.empty()) return;
        auto s = saves_.back();
        saves_.pop_back();
        ctm_ = s.ctm;
        layers_.back().graphics->Restore(s.state);
    }
    void transform(const Affine& m) override {
        // The new transform acts first and the existing one after it, so nested calls work in the
        // coordinates of the enclosing ones.
        ctm_ = ctm_ * m;
        apply_transform();
    }
    Affine current_transform() const override { return ctm_; }

    // Clips only ever shrink, until a restore. A negative size counts as zero and clips everything
    // away.
    void clip_rect(const RectF& r) override {
        layers_.back().graphics->IntersectClip(
            Gdiplus::RectF(r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height)));
    }
    void clip_rounded_rect(const RectF& r, float radius) override {
        if (r.empty()) {
            clip_rect({r.x, r.y, 0, 0});
            return;
        }
        Gdiplus::GraphicsPath path;
        add_rounded_rect(path, r, radius);
        layers_.back().graphics->SetClip(&path, Gdiplus::CombineModeIntersect);
    }
    // Joins the rectangles first and intersects once with the result; intersecting with them one
    // by one would leave only what they all share. No rectangles means nothing may be drawn.
    void clip_rects(std::span<const RectF> rects) override {
        if (rects.empty()) {
            clip_rect({0, 0, 0, 0});
            return;
        }
        Gdiplus::Region region(Gdiplus::RectF(rects[0].x, rects[0].y, std::max(0.0f, rects[0].width),
                                              std::max(0.0f, rects[0].height)));
        for (const RectF& r : rects.subspan(1))
            region.Union(Gdiplus::RectF(r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height)));
        layers_.back().graphics->SetClip(&region, Gdiplus::CombineModeIntersect);
    }
    SizeF device_size() const override { return {float(image_.width()), float(image_.height())}; }
    // GDI+ reports the clip in the caller's coordinates, so ctm_ takes it back to image pixels.
    // Under rotation the result is a box around the clip and may be larger than it. The
    // intersection also cuts down the vast bounds of a Graphics that has no clip.
    RectF device_clip_bounds() const override {
        Gdiplus::RectF b;
        const auto& l = layers_.back();
        l.graphics->GetClipBounds(&b);
        RectF local{b.X, b.Y, b.Width, b.Height};
        return ctm_.map_bounds(local).intersected(l.device);
    }

    void begin_layer(float opacity, const RectF& device_bounds) override {
        // Asked before the new layer is pushed, so this is the parent's clip; the layer allocates
        // no pixels outside it.
        RectF device = device_clip_bounds();
        // Empty bounds mean that the caller gave no limit. The extra pixel leaves room for
        // smoothed edges.
        if (!device_bounds.empty()) device = device.intersected(device_bounds.inflated(1));
        // Whole pixels let end_layer copy the layer one to one, without resampling.
        device = device.snapped_out();
        Layer l;
        l.opacity = std::clamp(opacity, 0.0f, 1.0f);
        l.device = device;
        // Remembers how deep the saves were, so that end_layer can drop those made inside the
        // layer.
        l.saves_before = saves_.size();
        if (!device.empty()) {
            l.bitmap = std::make_unique<Gdiplus::Bitmap>(int(device.width), int(device.height),
                                                         PixelFormat32bppPARGB);
            l.graphics = std::make_unique<Gdiplus::Graphics>(l.bitmap.get());
            set_quality(*l.graphics);
            l.graphics->Clear(Gdiplus::Color(0, 0, 0, 0));
        } else {
            // Nothing of the layer is visible: draw into a 1x1 bitmap that is never shown.
            l.bitmap = std::make_unique<Gdiplus::Bitmap>(1, 1, PixelFormat32bppPARGB);
            l.graphics = std::make_unique<Gdiplus::Graphics>(l.bitmap.get());
            l.graphics->SetClip(Gdiplus::RectF(0, 0, 0, 0));
            l.device = {};
        }
        layers_.push_back(std::move(l));
        // The new Graphics starts with no transform; it needs ctm_ shifted by its own origin.
        apply_transform();
    }
    void end_layer() override {
        // The base layer is the image and must stay, so an unmatched call is ignored.
        if (layers_.size() <= 1) return;
        Layer l = std::move(layers_.back());
        layers_.pop_back();
        while (saves_.size() > l.saves_before) saves_.pop_back();
        // Released first so that its drawing is complete in the bitmap before that is read. States
        // saved on it are useless from here on, hence the trimmed saves_.
        l.graphics.reset();
        if (!l.device.empty() && l.opacity > 0) {
            auto& parent = *layers_.back().graphics;
            // The parent's clip stays in force, so its exact shape cuts the layer here even though
            // the layer was sized only by the clip's bounds. The saved state brings back the
            // transform and the drawing modes changed below.
            Gdiplus::GraphicsState state = parent.Save();
            // Pixels to pixels: no transform but the parent layer's own offset.
            const RectF& pd = layers_.back().device;
            parent.ResetTransform();
            parent.TranslateTransform(-pd.x, -pd.y);
            parent.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
            parent.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
            // Only alpha is scaled: at opacity 0.5 a pixel with alpha 200 is composited with 100.
            Gdiplus::ColorMatrix cm = {{{1, 0, 0, 0, 0},
                                        {0, 1, 0, 0, 0},
                                        {0, 0, 1, 0, 0},
                                        {0, 0, 0, l.opacity, 0},
                                        {0, 0, 0, 0, 1}}};
            Gdiplus::ImageAttributes attrs;
            attrs.SetColorMatrix(&cm);
            parent.DrawImage(l.bitmap.get(),
                             Gdiplus::RectF(l.device.x, l.device.y, l.device.width, l.device.height), 0, 0,
                             l.device.width, l.device.height, Gdiplus::UnitPixel, &attrs);
            parent.Restore(state);
        }
        apply_transform();
    }

    void fill_rect(const RectF& r, const Brush& brush) override {
        if (r.empty() || brush.invisible()) return;
        auto b = make_brush(brush, r);
        g().FillRectangle(b.get(), Gdiplus::RectF(r.x, r.y, r.width, r.height));
    }

    // Fill and border are drawn by one lambda so that they can go either straight to the layer or
    // through the supersampler with the same geometry.
    void draw_rounded_rect(const RectF& r, float radius, const Brush& fill, float border_width,
                           const Brush& border) override {
        if (r.empty()) return;
        float rad = clamp_radius(r, radius);
        auto draw = [&](Gdiplus::Graphics& gr) {
            if (!fill.invisible()) {
                auto b = make_brush(fill, r);
                if (rad <= 0) {
                    gr.FillRectangle(b.get(), Gdiplus::RectF(r.x, r.y, r.width, r.height));
                } else {
                    Gdiplus::GraphicsPath path;
                    add_rounded_rect(path, r, rad);
                    gr.FillPath(b.get(), &path);
                }
            }
            if (border_width > 0 && !border.invisible()) {
                // Limited to half the shorter side. A 100 by 40 box with a border of 2 and radius
                // 8 leaves a 96 by 36 hole with radius 6; a border of 30 becomes 20, the hole
                // vanishes and the whole shape is filled.
                float bw = std::min(border_width, std::min(r.width, r.height) / 2);
                // With the alternate rule the inner outline is a hole in the outer one, so one
                // fill gives the ring. The winding rule would fill it solid, as both outlines run
                // the same way.
                Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
                add_rounded_rect(path, r, rad);
                RectF inner{r.x + bw, r.y + bw, r.width - 2 * bw, r.height - 2 * bw};
                if (!inner.empty()) add_rounded_rect(path, inner, std::max(0.0f, rad - bw));
                auto b = make_brush(border, r);
                gr.FillPath(b.get(), &path);
            }
        };
        // A plain rectangle on the pixel axes has no edge to smooth but its ends.
        const bool square = rad <= 0 && ctm_.b == 0 && ctm_.c == 0;
        if (square) {
            draw(g());
            return;
        }
        std::string key;
        // Only plain colours go into the key; with a gradient it stays empty and the shape is
        // drawn afresh each time. Anything new that draw depends on must be added to the key, or a
        // stale result would be shown.
        if (!fill.is_gradient() && !border.is_gradient()) {
            key = "rect";
            const float shape[] = {r.x, r.y, r.width, r.height, rad, border_width};
            append_key(key, shape);
            // An invisible brush is keyed as the default colour, so brushes that draw nothing
            // alike share a key.
            append_key(key, fill.invisible() ? Color() : fill.color());
            append_key(key, border_width > 0 && !border.invisible() ? border.color() : Color());
        }
        if (!smoothed(r, draw, false, key)) draw(g());
    }

    void draw_shadow(const RectF& rect, const ShadowStyle& sh) override {
        if (rect.empty() || sh.color.a == 0) return;
        if (sh.inset) {
            draw_inset_shadow(rect, sh);
            return;
        }
        RectF r = rect.translated(sh.offset_x, sh.offset_y);
        // Corners of their own go through the mask, sharp or blurred.
        if (!(sh.blur > 0) && !sh.corner_radii && !sh.inverted) {
            draw_rounded_rect(r, sh.radius, Brush(sh.color), 0, Brush());
            return;
        }
        // The area scale of the transform as a length: doubling both axes gives a determinant of 4
        // and a scale of 2. The mask is made at that resolution, so it is not enlarged on drawing.
        // A transform that flattens everything gives 0, and there is nothing to draw.
        float scale = std::sqrt(std::fabs(ctm_.a * ctm_.d - ctm_.b * ctm_.c));
        if (!(scale > 0)) return;
        auto mask = sh.corner_radii
                        ? shadow_mask(r.width, r.height, *sh.corner_radii, sh.blur, scale, sh.inverted)
                        : shadow_mask(r.width, r.height, sh.radius, sh.blur, scale);
        // The bitmap is kept on the mask, so a mask that already carries one skips the conversion.
        // No shadow colour goes into it, which lets different colours share it.
        if (!mask->native) {
            // White with the mask as alpha, premultiplied; the colour comes from a colour matrix.
            auto* bmp = new Gdiplus::Bitmap(mask->width, mask->height, PixelFormat32bppPARGB);
            Gdiplus::BitmapData data;
            Gdiplus::Rect all(0, 0, mask->width, mask->height);
            if (bmp->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data) ==
                Gdiplus::Ok) {
                for (int y = 0; y < mask->height; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0) +
                                                                 std::ptrdiff_t(y) * data.Stride);
                    for (int x = 0; x < mask->width; ++x) {
                        std::uint32_t a = mask->alpha[std::size_t(y) * mask->width + x];
                        // Premultiplied white has all four channels equal to alpha: a = 128 gives
                        // 0x80808080.
                        row[x] = (a << 24) | (a << 16) | (a << 8) | a;
                    }
                }
                bmp->UnlockBits(&data);
            }
            // native is untyped, so the deleter has to cast back for the bitmap's destructor to
            // run.
            mask->native =
                std::shared_ptr<void>(bmp, [](void* p) { delete static_cast<Gdiplus::Bitmap*>(p); });
        }
        auto* bmp = static_cast<Gdiplus::Bitmap*>(mask->native.get());
        // The first three rows discard the mask's white and the last row adds the shadow's colour;
        // the fourth scales alpha, so full coverage under a shadow of alpha 128 comes out as 128.
        Gdiplus::ColorMatrix cm = {{{0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0},
                                    {0, 0, 0, sh.color.a / 255.0f, 0},
                                    {sh.color.r / 255.0f, sh.color.g / 255.0f, sh.color.b / 255.0f, 0, 1}}};
        Gdiplus::ImageAttributes attrs;
        attrs.SetColorMatrix(&cm);
        // The mask reaches margin pixels past the rectangle on each side. Divided by the scale
        // this is in the caller's units: 12 pixels at scale 2 are 6 units.
        float m = float(mask->margin) / scale;
        g().DrawImage(bmp, Gdiplus::RectF(r.x - m, r.y - m, mask->width / scale, mask->height / scale), 0, 0,
                      Gdiplus::REAL(mask->width), Gdiplus::REAL(mask->height), Gdiplus::UnitPixel, &attrs);
    }

    // Rebuilds the segments as a GDI+ path, then fills it and strokes on top. Gradients run over
    // brush_box, not over the path's own bounds.
    void draw_path(const PathData& path, const PathStyle& style, const RectF& brush_box) override {
        if (path.empty()) return;
        Gdiplus::GraphicsPath gpath(style.fill_rule == FillRule::evenodd ? Gdiplus::FillModeAlternate
                                                                         : Gdiplus::FillModeWinding);
        PointF cur{}, start{};
        bool open = false;
        for (const auto& s : path.segments) {
            switch (s.kind) {
            case PathSegment::Kind::move:
                // Without a new figure GDI+ would connect the next segment to the end of the
                // previous one.
                gpath.StartFigure();
                cur = start = s.p[0];
                open = false;
                break;
            case PathSegment::Kind::line:
                gpath.AddLine(cur.x, cur.y, s.p[0].x, s.p[0].y);
                cur = s.p[0];
                open = true;
                break;
            case PathSegment::Kind::cubic:
                gpath.AddBezier(cur.x, cur.y, s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y);
                cur = s.p[2];
                open = true;
                break;
            case PathSegment::Kind::close:
                // Closes only a figure that has segments since the last move or close. The current
                // point returns to the figure's start, so a line that follows directly begins
                // there.
                if (open) gpath.CloseFigure();
                cur = start;
                open = false;
                break;
            }
        }
        auto draw = [&](Gdiplus::Graphics& gr) {
            if (style.fill && !style.fill->invisible()) {
                auto b = make_brush(*style.fill, brush_box);
                gr.FillPath(b.get(), &gpath);
            }
            if (style.stroke_width > 0 && !style.stroke.invisible()) {
                auto b = make_brush(style.stroke, brush_box);
                Gdiplus::Pen pen(b.get(), style.stroke_width);
                Gdiplus::LineCap cap = style.cap == LineCap::round    ? Gdiplus::LineCapRound
                                       : style.cap == LineCap::square ? Gdiplus::LineCapSquare
                                                                      : Gdiplus::LineCapFlat;
                pen.SetLineCap(cap, cap, Gdiplus::DashCapFlat);
                pen.SetLineJoin(style.join == LineJoin::round   ? Gdiplus::LineJoinRound
                                : style.join == LineJoin::bevel ? Gdiplus::LineJoinBevel
                                                                : Gdiplus::LineJoinMiterClipped);
                pen.SetMiterLimit(style.miter_limit);
                gr.DrawPath(&pen, &gpath);
            }
        };
        auto& gr = g();
        // Hard edges are wanted, so the supersampler is passed by. The mode is put back to the one
        // set_quality chose, since later shapes use the same Graphics.
        if (!style.anti_alias) {
            gr.SetSmoothingMode(Gdiplus::SmoothingModeNone);
            draw(gr);
            gr.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            return;
        }
        Gdiplus::RectF pb;
        gpath.GetBounds(&pb);
        // Joins may reach past half the stroke's width; the box is only a bound.
        float reach = style.stroke_width * std::max(1.0f, style.miter_limit / 2) + 1;
        // For a stroke of 2 with a miter limit of 4 the box grows by 2 * 2 + 1 = 5 on each side.
        if (!smoothed(RectF{pb.X, pb.Y, pb.Width, pb.Height}.inflated(reach), draw)) draw(gr);
    }

    // origin is the left end of the baseline. Placement comes from place_run, the same code that
    // measures, so drawn text ends where run_width says it does.
    void draw_text_run(const ResolvedFont& font, std::string_view text, float letter_spacing, PointF origin,
                       const Brush& brush) override {
        if (text.empty() || brush.invisible()) return;
        GdiplusFontEngine& engine = gdiplus_font_engine();
        FontMetrics fm = engine.metrics(font);
        auto run = engine.place_run(font, text, letter_spacing);
        // A gradient spans the line box of the run, from the ascent above the baseline down by the
        // line height.
        auto b = make_brush(brush, {origin.x, origin.y - fm.ascent, run.width, fm.line_height});
        Gdiplus::Font& gf = engine.font(font);
        auto draw = [&](Gdiplus::Graphics& gr) {
            if (run.latin) {
                // One call with every glyph's place on the baseline.
                std::vector<Gdiplus::PointF> at;
                at.reserve(run.text.size());
                // A Latin run has no surrogate pairs, so there is exactly one offset per UTF-16
                // unit, as the call needs. These points lie on the baseline, whereas DrawString
                // below takes the top of the line.
                for (float dx : run.offsets) at.emplace_back(origin.x + dx, origin.y);
                gr.DrawDriverString(reinterpret_cast<const UINT16*>(run.text.data()), int(run.text.size()),
                                    &gf, b.get(), at.data(), Gdiplus::DriverStringOptionsCmapLookup, nullptr);
                return;
            }
            float top = origin.y - fm.ascent;
            for (std::size_t i = 0; i < run.pieces.size(); ++i) {
                std::wstring_view c = run.piece(i);
                gr.DrawString(c.data(), int(c.size()), &gf, Gdiplus::PointF(origin.x + run.offsets[i], top),
                              &engine.format(), b.get());
            }
        };
        // Glyphs put on whole pixels space a word unevenly: then drawn finer and averaged.
        const float reach = font.pixel_size * 0.5f + 2;
        // Glyphs may lean or hang past their advances, so the box is widened at both ends: at 16
        // px by 10. Ink outside it would be cut off.
        RectF bounds{origin.x - reach, origin.y - fm.ascent - 2, run.width + 2 * reach, fm.line_height + 4};
        std::string key;
        if (!brush.is_gradient()) {
            key = "text" + font.family;
            const float placement[] = {font.pixel_size, float(font.weight), font.italic ? 1.0f : 0.0f,
                                       letter_spacing,  origin.x,           origin.y};
            append_key(key, placement);
            append_key(key, brush.color());
            key += text;
        }
        // Text goes through the supersampler only where glyphs snap. always is true because the
        // trouble is their placement, which can occur even if this GDI+ smooths its fills. A run
        // too large for that is drawn directly.
        if (!gdiplus_glyphs_snap() || !smoothed(bounds, draw, true, key)) draw(g());
    }

    void stroke_text_run(const ResolvedFont& font, std::string_view text, float letter_spacing, PointF origin,
                         Color color, float width) override {
        if (text.empty() || color.a == 0 || !(width > 0)) return;
        GdiplusFontEngine& engine = gdiplus_font_engine();
        FontMetrics fm = engine.metrics(font);
        Gdiplus::Font& gf = engine.font(font);
        // Family, style and size come from the opened font, so a substituted font is outlined with
        // the same glyphs the fill uses.
        Gdiplus::FontFamily family;
        gf.GetFamily(&family);
        auto run = engine.place_run(font, text, letter_spacing);
        float top = origin.y - fm.ascent;
        // The glyph outlines as a path, each character where the fill puts it.
        Gdiplus::GraphicsPath path;
        for (std::size_t i = 0; i < run.pieces.size(); ++i) {
            std::wstring_view c = run.piece(i);
            path.AddString(c.data(), int(c.size()), &family, gf.GetStyle(), gf.GetSize(),
                           Gdiplus::PointF(origin.x + run.offsets[i], top), &engine.format());
        }
        Gdiplus::Pen pen(Gdiplus::Color(color.a, color.r, color.g, color.b), width);
        pen.SetLineJoin(Gdiplus::LineJoinRound);
        auto draw = [&](Gdiplus::Graphics& gr) { gr.DrawPath(&pen, &path); };
        Gdiplus::RectF pb;
        path.GetBounds(&pb);
        // A pen reaches half its width past the outline and the joins are round, so growing by the
        // full width and one more is enough. No key is given, so the result is not kept.
        if (!smoothed(RectF{pb.X, pb.Y, pb.Width, pb.Height}.inflated(width + 1), draw)) draw(g());
    }

    // Only the base layer writes to the image; what is drawn in open layers reaches it when they
    // end.
    void flush() override { layers_.front().graphics->Flush(Gdiplus::FlushIntentionSync); }
    // Copies whole pixels between images of equal size, at the same place in both. With a layer
    // open it does nothing, as the image lies below what is being drawn.
    void copy_pixels(const Image& source, const RectF& device_rect) override {
        if (layers_.size() > 1 || source.width() != image_.width() || source.height() != image_.height())
            return;
        // The rectangle is in image pixels, so ctm_ does not move it, but the current clip's
        // bounds still limit it.
        PixelSpan span = whole_pixels(device_rect.intersected(device_clip_bounds()), image_);
        if (span.empty()) return;
        // GDI+ draws straight into the image's pixels: once it is done, they
        // can be written under it.
        flush();
        copy_span(source, image_, span);
    }
    FontEngine& fonts() override { return gdiplus_font_engine(); }

private:
    struct Layer {
        // Declared before graphics so that it is destroyed after it: the Graphics draws into this
        // bitmap.
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
        std::unique_ptr<Gdiplus::Graphics> graphics;
        RectF device; // where the layer's pixels go in the image
        float opacity = 1;
        std::size_t saves_before = 0;
    };
    struct Saved {
        Affine ctm;
        Gdiplus::GraphicsState state;
    };

    Gdiplus::Graphics& g() { return *layers_.back().graphics; }

    // Draws a shape through `draw` smoothed by supersampling when this GDI+
    // fills whole pixels (or `always`); false (nothing drawn) when GDI+
    // smooths it itself or the shape covers too much to draw four times over.
    // `key` (may be empty) names all the shape depends on but the transform.
    template <class Draw>
    bool smoothed(const RectF& user_bounds, Draw& draw, bool always = false, std::string_view key = {}) {
        // By default only a GDI+ that leaves edges jagged takes this route; the caller then draws
        // as usual.
        if (!always && gdiplus_fills_smooth()) return false;
        const Layer& l = layers_.back();
        // True tells the caller that the shape is dealt with. Here, as with an empty box below,
        // nothing of it can be seen.
        if (l.device.empty()) return true;
        // The caller's coordinates go through ctm_ to image pixels, then shift to the layer's
        // bitmap, the same mapping as apply_transform sets.
        const Affine to_layer = Affine::translation(-l.device.x, -l.device.y) * ctm_;
        RectF visible = device_clip_bounds().translated(-l.device.x, -l.device.y);
        // Cut to the visible part before the area is checked, so a huge shape of which only a
        // corner shows can still be smoothed.
        RectF box = to_layer.map_bounds(user_bounds).inflated(1).intersected(visible).snapped_out();
        if (box.empty()) return true;
        if (box.width * box.height > supersample_area_limit) return false;
        draw_supersampled(*l.graphics, box, to_layer, supersample_factor, key,
                          [&](Gdiplus::Graphics& gr) { draw(gr); });
        return true;
    }
    // Must run after each change of ctm_ or of the top layer. For a layer whose pixels begin at
    // (100, 50) in the image, a point that ctm_ maps to (120, 60) lands at (20, 10) in its bitmap.
    void apply_transform() {
        const RectF& d = layers_.back().device;
        Gdiplus::Matrix m = to_matrix(Affine::translation(-d.x, -d.y) * ctm_);
        layers_.back().graphics->SetTransform(&m);
    }

    Image& image_;
    Affine ctm_;
    // Never empty once constructed: the first entry wraps image_, and end_layer refuses to remove
    // it.
    std::vector<Layer> layers_;
    // One stack for all layers; saves_before marks where each layer's part begins.
    std::vector<Saved> saves_;
};

} // namespace

// The painter keeps a reference to the image, so the caller must destroy the painter first.
std::unique_ptr<Painter> create_image_painter(Image& image) {
    return std::make_unique<GdiplusPainter>(image);
}

} // namespace larkspur::ui::paint
