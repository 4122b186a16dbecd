/*
 * Builds the alpha mask of a blurred rounded rectangle: it samples coverage into a float grid
 * padded by a margin, blurs the grid with box passes and rounds it to bytes. Finished masks go
 * into a list ordered by last use, so a shape asked for again returns the same shared object,
 * including its `native` copy. A scale of zero or less counts as 1, and negative sizes count as
 * empty.
 */
#include "ui/toolkit/paint/shadow_mask.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <tuple>

#include "ui/toolkit/paint/geometry.h"
#include "platform/thread_owned.h"

namespace larkspur::ui::paint {
namespace {

// Area coverage of a rounded rectangle at one pixel, by 4x4 supersampling;
// each quarter of the rectangle rounds with its own corner's radius.
float coverage(float px, float py, float w, float h, const std::array<float, 4>& radii) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            float x = px + (sx + 0.5f) / 4, y = py + (sy + 0.5f) / 4;
            if (x < 0 || y < 0 || x > w || y > h) continue;
            bool right = x > w / 2, bottom = y > h / 2;
            float r = radii[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
            // The nearest point of the rectangle shrunk by r. Only in a corner can the sample lie
            // further than r from it: with r = 4, sample (1, 1) is (-3, -3) from (4, 4), and 18 >
            // 16 leaves it out. The clamp needs r <= w - r, which shadow_mask ensures by capping
            // the radii.
            float cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
            float dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= r * r) ++inside;
        }
    return inside / 16.0f;
}

// Averages 2 * radius + 1 samples with a running sum, so the cost doesn't grow with the radius.
// `in` and `out` must be different buffers, because samples behind the write position are still
// read.
void box_blur_line(const float* in, float* out, int n, int stride, int radius) {
    if (radius <= 0) {
        for (int i = 0; i < n; ++i) out[i * stride] = in[i * stride];
        return;
    }
    float sum = 0;
    float norm = 1.0f / float(2 * radius + 1);
    auto at = [&](int i) { return (i < 0 || i >= n) ? 0.0f : in[i * stride]; };
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
        out[i * stride] = sum * norm;
        sum += at(i + radius + 1) - at(i - radius);
    }
}

struct Key {
    int w, h, r0, r1, r2, r3, b, s; // in 1/8 pixel
    bool inverted;
    bool operator==(const Key&) const = default;
};

} // namespace

std::shared_ptr<ShadowMask> shadow_mask(float width, float height, float radius, float blur, float scale) {
    return shadow_mask(width, height, {radius, radius, radius, radius}, blur, scale);
}

std::shared_ptr<ShadowMask> shadow_mask(float width, float height, const std::array<float, 4>& radii,
                                        float blur, float scale, bool inverted) {
    auto& cache = platform::thread_owned<std::list<std::pair<Key, std::shared_ptr<ShadowMask>>>>();
    constexpr std::size_t cache_limit = 64;
    // Sizes that round to the same eighth share a mask: widths 10 and 10.05 both become 80.
    auto q = [](float v) { return int(std::lround(v * 8)); };
    Key key{q(width),    q(height), q(radii[0]), q(radii[1]), q(radii[2]),
            q(radii[3]), q(blur),   q(scale),    inverted};
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->first == key) {
            // Moves the hit to the front; splice keeps `it` valid for the return.
            cache.splice(cache.begin(), cache, it);
            return it->second;
        }

    auto mask = std::make_shared<ShadowMask>();
    float s = scale > 0 ? scale : 1;
    float w = std::max(0.0f, width) * s, h = std::max(0.0f, height) * s;
    std::array<float, 4> r;
    for (std::size_t i = 0; i < 4; ++i)
        r[i] = std::min(std::max(0.0f, radii[i]), std::min(width, height) / 2) * s;
    float b = std::max(0.0f, blur) * s;
    // Three box passes of this radius approximate a gaussian of sigma = blur / 2
    // and spread the edge by three radii.
    float sigma = b / 2;
    // Three boxes of radius n have a variance of ((2n + 1)^2 - 1) / 4; this solves for n. Blur 8
    // at scale 1 gives sigma 4, 3.53, so box 4 and margin 13.
    int box = sigma > 0 ? int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)) : 0;
    int margin = 3 * box + 1;
    mask->margin = margin;
    mask->scale = s;
    mask->width = int(std::ceil(w)) + 2 * margin;
    mask->height = int(std::ceil(h)) + 2 * margin;
    std::vector<float> a(std::size_t(mask->width) * mask->height), tmp(a.size());
    for (int y = 0; y < mask->height; ++y)
        for (int x = 0; x < mask->width; ++x)
            a[std::size_t(y) * mask->width + x] = coverage(float(x - margin), float(y - margin), w, h, r);

    // Rows go from a to tmp and columns back, so each pass ends in a.
    if (box > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            for (int y = 0; y < mask->height; ++y)
                box_blur_line(&a[std::size_t(y) * mask->width], &tmp[std::size_t(y) * mask->width],
                              mask->width, 1, box);
            for (int x = 0; x < mask->width; ++x)
                box_blur_line(&tmp[x], &a[x], mask->height, mask->width, box);
        }
    }
    mask->alpha.resize(a.size());
    // Inverting after the blur matters: the blur reads zero beyond the grid, which is right for
    // the shape but not for its inverse.
    for (std::size_t i = 0; i < a.size(); ++i)
        mask->alpha[i] = std::uint8_t(std::clamp(std::lround((inverted ? 1 - a[i] : a[i]) * 255), 0L, 255L));

    cache.emplace_front(key, mask);
    // Drops the least recently used entry; callers holding that mask keep it alive.
    if (cache.size() > cache_limit) cache.pop_back();
    return mask;
}

} // namespace larkspur::ui::paint
