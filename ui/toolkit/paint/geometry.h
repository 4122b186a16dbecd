// Geometry and colour shared by the painter, the render walk and both backends.
// Coordinates are logical pixels as 32-bit floats; y grows downwards.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace larkspur::ui::paint {

struct PointF {
    float x = 0;
    float y = 0;
    bool operator==(const PointF&) const = default;
};

struct SizeF {
    float width = 0;
    float height = 0;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool empty() const { return !(width > 0 && height > 0); }
    bool contains(PointF p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
    RectF inflated(float d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    RectF translated(float dx, float dy) const { return {x + dx, y + dy, width, height}; }
    bool intersects(const RectF& o) const {
        return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    RectF intersected(const RectF& o) const {
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        if (r <= l || b <= t) return {};
        return {l, t, r - l, b - t};
    }
    RectF united(const RectF& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        float l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
    // The smallest rectangle of whole pixels that covers this one.
    RectF snapped_out() const {
        if (empty()) return {};
        float l = std::floor(x), t = std::floor(y);
        return {l, t, std::ceil(right()) - l, std::ceil(bottom()) - t};
    }
    bool operator==(const RectF&) const = default;
};

// Straight (not premultiplied) RGBA, 8 bits per channel.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    static constexpr Color rgb(std::uint32_t rgb) {
        return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255};
    }
    static constexpr Color argb(std::uint32_t argb) {
        return {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb),
                std::uint8_t(argb >> 24)};
    }
    constexpr Color with_alpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
    constexpr bool transparent() const { return a == 0; }
    bool operator==(const Color&) const = default;
};

// A 2-D affine map: (x, y) -> (a x + c y + e, b x + d y + f).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Affine translation(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
    static Affine scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotation(float degrees) {
        double r = degrees * 3.14159265358979323846 / 180.0;
        float cs = float(std::cos(r)), sn = float(std::sin(r));
        return {cs, sn, -sn, cs, 0, 0};
    }
    // this after other: first other, then this.
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
    }
    PointF map(PointF p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    bool is_translation() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    // The bounding box of a mapped rectangle.
    RectF map_bounds(const RectF& r) const {
        if (r.empty()) return {};
        std::array<PointF, 4> p{map({r.x, r.y}), map({r.right(), r.y}), map({r.x, r.bottom()}),
                                map({r.right(), r.bottom()})};
        float l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (auto& q : p) {
            l = std::min(l, q.x);
            t = std::min(t, q.y);
            rr = std::max(rr, q.x);
            bb = std::max(bb, q.y);
        }
        return {l, t, rr - l, bb - t};
    }
    bool invert(Affine& out) const {
        float det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) return false;
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        out = {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
        return true;
    }
};

// Border radius clamped to half the shorter side, so a too-large radius gives a
// circle or a stadium rather than overlapping arcs.
inline float clamp_radius(const RectF& r, float radius) {
    if (!(radius > 0)) return 0;
    return std::min(radius, std::min(r.width, r.height) / 2);
}

} // namespace larkspur::ui::paint
