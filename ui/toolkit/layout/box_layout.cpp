/*
 * Turns a line of cells into positions and lengths, and sums up what the layout asks of its
 * parent. place_cells does the arithmetic and solve_box_layout packs its result into the array
 * LayoutCache reads. The two layout_info functions work from the cell records alone, so they match
 * a placement only when given the same cells, spacing and paddings.
 */
#include "ui/toolkit/layout/box_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/fatal.h"

namespace larkspur::ui {

void LayoutCache::fatal_entry_out_of_range(std::size_t index, std::size_t size) {
    fatal("layout cache: entry " + std::to_string(index) + " read from an array of " + std::to_string(size));
}

namespace {

// Two cells without a limit already sum to twice the largest float, and converting a double beyond
// float's range is undefined, so the value is pinned before the cast.
float capped(double v) {
    return v >= double(largest_float) ? largest_float : float(v);
}

struct Cell {
    float min, max, size, stretch;
};

} // namespace

// Starts each cell at its clamped preferred length, then either resizes cells to meet the room or
// spreads the free space by alignment. Cells already at their minimum shrink no further, so they
// may run past the end.
std::vector<CellPlacement> place_cells(const BoxLayoutInput& in) {
    const std::size_t n = in.cells.size();
    std::vector<CellPlacement> out(n);
    // Must come before n - 1, which is unsigned and would wrap around.
    if (n == 0) return out;
    const float available = std::max(0.0f, in.size - in.padding_start - in.padding_end);
    const float spacing_total = in.spacing * float(n - 1);
    const float room = std::max(0.0f, available - spacing_total);

    std::vector<Cell> cells(n);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const LayoutInfo& c = in.cells[i];
        // Percentages count against the room left after paddings and spacing: with size 110 and
        // one gap of 10, 50 percent is 50. Where the limits cross, the minimum wins, which keeps
        // std::clamp's bounds in order.
        float lo = std::max(c.min, c.min_percent * room / 100.0f);
        float hi = std::min(c.max, c.max_percent * room / 100.0f);
        if (hi < lo) hi = lo;
        cells[i] = {lo, hi, std::clamp(c.preferred, lo, hi), std::max(0.0f, c.stretch)};
        sum += cells[i].size;
    }

    float start = in.padding_start;
    float gap = in.spacing;
    const bool spare = double(room) > sum;
    if (in.alignment == LayoutAlignment::stretch || !spare) {
        // Share the difference among the cells that can still move, by
        // stretch (equally when none of them stretches), until used up.
        double diff = double(room) - sum;
        // A cell that hits its limit takes less than its share, and the rest goes round again.
        // With room 100 and two cells of size 0 and stretch 1, one capped at 20, the first round
        // gives 20 and 50, the second adds the remaining 30: 20 and 80.
        for (int round = 0; round < 64 && std::fabs(diff) > 1e-4; ++round) {
            double weight = 0;
            std::size_t movers = 0;
            for (auto& c : cells) {
                bool can = diff > 0 ? c.size < c.max : c.size > c.min;
                if (!can) continue;
                ++movers;
                weight += c.stretch;
            }
            if (movers == 0) break;
            double used = 0;
            for (auto& c : cells) {
                bool can = diff > 0 ? c.size < c.max : c.size > c.min;
                if (!can) continue;
                // Stretch weighs shrinking as well as growing; a cell of stretch 0 moves only when
                // no movable cell has any.
                double share = weight > 0 ? diff * c.stretch / weight : diff / double(movers);
                float next = float(std::clamp(double(c.size) + share, double(c.min), double(c.max)));
                used += double(next) - double(c.size);
                c.size = next;
            }
            if (used == 0) break;
            diff -= used;
        }
    } else {
        const double free = double(room) - sum;
        switch (in.alignment) {
        case LayoutAlignment::start: break;
        case LayoutAlignment::end: start += float(free); break;
        case LayoutAlignment::center: start += float(free / 2); break;
        case LayoutAlignment::space_between:
            if (n > 1)
                gap += float(free / double(n - 1));
            else
                start += float(free / 2);
            break;
        // Three cells with 60 free get 20 more per gap and 10 before the first; space_evenly gives
        // 15 and 15.
        case LayoutAlignment::space_around:
            gap += float(free / double(n));
            start += float(free / double(n) / 2);
            break;
        case LayoutAlignment::space_evenly:
            gap += float(free / double(n + 1));
            start += float(free / double(n + 1));
            break;
        case LayoutAlignment::stretch: break;
        }
    }
    float pos = start;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = {pos, cells[i].size};
        pos += cells[i].size + gap;
    }
    return out;
}

// A plain cell, a repeated element of two and another plain cell make three elements and ten
// floats. Entries 2 and 3 hold the indices 6 and 7, where the first instance's pair lies;
// LayoutCache::entry adds 2 per row to reach the next.
LayoutCache solve_box_layout(const BoxLayoutInput& in) {
    std::vector<CellPlacement> placed = place_cells(in);
    const std::size_t n = placed.size();
    std::size_t in_repeated = 0;
    for (const auto& r : in.repeated) in_repeated += r.count;
    const std::size_t elements = (n - std::min(n, in_repeated)) + in.repeated.size();
    std::vector<float> out(2 * elements + 2 * in_repeated);
    std::size_t element = 0, cell = 0, extra = 2 * elements;
    std::size_t r = 0;
    // Runs on past the last cell so that an empty repeated element at the end still gets its
    // entries.
    while (cell < n || r < in.repeated.size()) {
        if (r < in.repeated.size() && in.repeated[r].first_cell == cell) {
            const RepeatedCells& rep = in.repeated[r++];
            out[2 * element] = float(extra);
            out[2 * element + 1] = float(extra + 1);
            for (std::uint32_t k = 0; k < rep.count && cell < n; ++k, ++cell) {
                out[extra++] = placed[cell].position;
                out[extra++] = placed[cell].length;
            }
            ++element;
            continue;
        }
        if (cell >= n) break;
        out[2 * element] = placed[cell].position;
        out[2 * element + 1] = placed[cell].length;
        ++element;
        ++cell;
    }
    return LayoutCache(std::move(out));
}

LayoutInfo layout_info_along(std::span<const LayoutInfo> cells, float spacing, float padding_start,
                             float padding_end, LayoutAlignment alignment) {
    const double extra = double(padding_start) + double(padding_end) +
                         double(spacing) * double(cells.empty() ? 0 : cells.size() - 1);
    double mins = 0, maxs = 0, prefs = 0, stretch = 0;
    for (const auto& c : cells) {
        float hi = std::max(c.max, c.min);
        mins += c.min;
        maxs += hi;
        prefs += std::clamp(c.preferred, c.min, hi);
        stretch += c.stretch;
    }
    LayoutInfo info;
    info.min = capped(mins + extra);
    // Other alignments put spare space around the cells, so their maxima do not limit the layout.
    info.max =
        alignment == LayoutAlignment::stretch ? std::max(capped(maxs + extra), info.min) : largest_float;
    info.preferred = capped(prefs + extra);
    info.stretch = capped(stretch);
    info.min_percent = 0;
    info.max_percent = 100;
    return info;
}

// The cells share one extent here, so the tightest limits hold, and a single cell of stretch 0
// makes the result 0.
LayoutInfo layout_info_across(std::span<const LayoutInfo> cells, float padding_start, float padding_end) {
    float lo = 0, hi = largest_float, pref = 0, stretch = cells.empty() ? 1.0f : largest_float;
    for (const auto& c : cells) {
        lo = std::max(lo, c.min);
        hi = std::min(hi, c.max);
        pref = std::max(pref, c.preferred);
        stretch = std::min(stretch, c.stretch);
    }
    if (hi < lo) hi = lo;
    pref = std::clamp(pref, lo, hi);
    const double pad = double(padding_start) + double(padding_end);
    LayoutInfo info;
    info.min = capped(lo + pad);
    info.max = capped(hi + pad);
    info.preferred = capped(pref + pad);
    info.stretch = stretch;
    info.min_percent = 0;
    info.max_percent = 100;
    return info;
}

} // namespace larkspur::ui
