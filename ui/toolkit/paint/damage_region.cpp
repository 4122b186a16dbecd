/*
 * Keeps a region's rectangle list short by merging as rectangles come in. add() drops one that is
 * already covered, absorbs stored ones while a merge pays, and takes the cheapest union once the
 * array is full. intersected() builds its result through add(), so clipped parts may merge again.
 */
#include "ui/toolkit/paint/damage_region.h"

#include <limits>

namespace larkspur::ui::paint {
namespace {

double area_of(const RectF& r) {
    return r.empty() ? 0.0 : double(r.width) * double(r.height);
}

bool covers(const RectF& outer, const RectF& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

} // namespace

void DamageRegion::add(const RectF& rect) {
    if (rect.empty()) return;
    RectF r = rect;
    // Each merge makes a larger rectangle, which may now take in others: look again.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < count_; ++i) {
            if (covers(rects_[i], r)) return;
            RectF u = rects_[i].united(r);
            double together = area_of(rects_[i]) + area_of(r);
            // Two 10 by 10 squares 2 apart have a union of 220, within 200 * 1.3 = 260, and merge;
            // 10 apart it is 300 and they stay separate.
            if (covers(r, rects_[i]) || area_of(u) <= together * merge_factor || area_of(u) <= small_area) {
                // remove() moves the last rectangle into slot i, so the scan starts over.
                remove(i);
                r = u;
                merged = true;
                break;
            }
        }
    }
    if (count_ == max_rects) {
        // Full: the new one joins the rectangle its union adds least to.
        std::size_t best = 0;
        double best_growth = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < count_; ++i) {
            double growth = area_of(rects_[i].united(r)) - area_of(rects_[i]);
            if (growth < best_growth) {
                best_growth = growth;
                best = i;
            }
        }
        RectF u = rects_[best].united(r);
        remove(best);
        // The removal freed a slot, so this call cannot find the array full.
        add(u);
        return;
    }
    rects_[count_++] = r;
}

RectF DamageRegion::bounds() const {
    RectF b;
    for (std::size_t i = 0; i < count_; ++i) b = b.united(rects_[i]);
    return b;
}

double DamageRegion::area() const {
    double a = 0;
    for (std::size_t i = 0; i < count_; ++i) a += area_of(rects_[i]);
    return a;
}

DamageRegion DamageRegion::intersected(const RectF& rect) const {
    DamageRegion out;
    for (std::size_t i = 0; i < count_; ++i) out.add(rects_[i].intersected(rect));
    return out;
}

} // namespace larkspur::ui::paint
