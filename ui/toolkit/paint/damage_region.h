// What a frame must draw again: a short list of rectangles. Two rectangles
// become one only where their union is not much larger than the two together,
// so a change at one end of the window and another at the far end stay two
// small rectangles instead of the large one that spans them. Never more than
// max_rects; past that, the two whose union adds least are merged.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::paint {

class DamageRegion {
public:
    static constexpr std::size_t max_rects = 8;
    // Two rectangles are merged when their union is at most this much larger
    // than their areas together (or smaller than `small_area`).
    static constexpr float merge_factor = 1.3f;
    static constexpr float small_area = 64.0f;

    DamageRegion() = default;
    DamageRegion(const RectF& rect) { add(rect); } // NOLINT: a rectangle is a region

    void add(const RectF& rect);
    void add(const DamageRegion& other) {
        for (const RectF& r : other.rects()) add(r);
    }
    void clear() { count_ = 0; }

    bool empty() const { return count_ == 0; }
    std::span<const RectF> rects() const { return {rects_.data(), count_}; }
    // The bounding box of every rectangle.
    RectF bounds() const;
    // The rectangles' areas added up (what a frame draws).
    double area() const;
    bool intersects(const RectF& rect) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (rects_[i].intersects(rect)) return true;
        return false;
    }
    bool contains(PointF p) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (rects_[i].contains(p)) return true;
        return false;
    }
    // The parts inside `rect`.
    DamageRegion intersected(const RectF& rect) const;

private:
    void remove(std::size_t i) { rects_[i] = rects_[--count_]; }

    std::array<RectF, max_rects> rects_{};
    std::size_t count_ = 0;
};

} // namespace larkspur::ui::paint
