// Brushes: a solid colour or a linear gradient of two to four stops at an angle.
#pragma once

#include <array>
#include <cstddef>

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::paint {

struct GradientStop {
    float position = 0; // 0 to 1 along the gradient line
    Color color;
    bool operator==(const GradientStop&) const = default;
};

// Angles as in style sheets: 0 runs bottom to top, 90 left to right, 180 top to
// bottom. The gradient line passes through the rectangle's centre and is just
// long enough that the end stops touch the far corners.
struct LinearGradient {
    static constexpr std::size_t max_stops = 4;
    float angle_degrees = 180;
    std::array<GradientStop, max_stops> stops{};
    std::size_t stop_count = 0;
    bool operator==(const LinearGradient&) const = default;
};

class Brush {
public:
    Brush() = default;
    Brush(Color color) : color_(color) {} // NOLINT: a colour is a brush
    static Brush linear(float angle_degrees, std::initializer_list<GradientStop> stops) {
        Brush b;
        b.gradient_ = true;
        b.linear_.angle_degrees = angle_degrees;
        for (const auto& s : stops) {
            if (b.linear_.stop_count == LinearGradient::max_stops) break;
            b.linear_.stops[b.linear_.stop_count++] = s;
        }
        if (b.linear_.stop_count > 0) b.color_ = b.linear_.stops[0].color;
        return b;
    }

    bool is_gradient() const { return gradient_; }
    // Solid brushes: the colour. Gradients: their first stop.
    Color color() const { return color_; }
    const LinearGradient& gradient() const { return linear_; }
    // Nothing would be drawn with this brush.
    bool invisible() const {
        if (!gradient_) return color_.a == 0;
        for (std::size_t i = 0; i < linear_.stop_count; ++i)
            if (linear_.stops[i].color.a != 0) return false;
        return true;
    }
    bool operator==(const Brush&) const = default;

private:
    Color color_;
    bool gradient_ = false;
    LinearGradient linear_;
};

// The two ends of the gradient line for a rectangle.
struct GradientLine {
    PointF start;
    PointF end;
};
GradientLine gradient_line(const RectF& rect, float angle_degrees);

} // namespace larkspur::ui::paint
