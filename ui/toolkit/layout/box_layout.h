// The box-layout solver: places cells along one axis and fills the LayoutCache
// array that the bindings of a layout hold, plus the two companion LayoutInfo
// records of a layout. Pure functions; lengths in logical pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ui/toolkit/layout/layout_info.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

enum class LayoutAlignment : std::uint8_t {
    stretch,
    start,
    end,
    center,
    space_between,
    space_around,
    space_evenly
};

// A repeated or conditional element among the cells: its instances are the
// cells [first_cell, first_cell + count).
struct RepeatedCells {
    std::uint32_t first_cell = 0;
    std::uint32_t count = 0;
};

struct BoxLayoutInput {
    float size = 0;
    float spacing = 0;
    float padding_start = 0;
    float padding_end = 0;
    LayoutAlignment alignment = LayoutAlignment::stretch;
    std::span<const LayoutInfo> cells;       // every cell, instances included, in order
    std::span<const RepeatedCells> repeated; // ascending, not overlapping
};

// The cell forms that layouts are written with.
namespace cell {
// N exactly (a preferred 0 is clamped up to N by the solve).
constexpr LayoutInfo fixed(float n, float stretch = 1) {
    return {n, 100, n, 0, 0, stretch};
}
constexpr LayoutInfo fixed_no_stretch(float n) {
    return fixed(n, 0);
}
// N exactly, the rest of the element's own record kept.
constexpr LayoutInfo fixed_over(float n, LayoutInfo own) {
    own.max = n;
    own.min = n;
    return own;
}
constexpr LayoutInfo fixed_over_no_stretch(float n, LayoutInfo own) {
    own = fixed_over(n, own);
    own.stretch = 0;
    return own;
}
constexpr LayoutInfo at_least(float n, LayoutInfo own) {
    own.min = n;
    return own;
}
constexpr LayoutInfo spacer() {
    return {largest_float, 100, 0, 0, 0, 1};
}
constexpr LayoutInfo own_stretch_1(LayoutInfo own) {
    own.stretch = 1;
    return own;
}
} // namespace cell

// A solved layout: shared, compared by content.
class LayoutCache {
public:
    LayoutCache() = default;
    explicit LayoutCache(std::vector<float> v)
        : data_(std::make_shared<const std::vector<float>>(std::move(v))) {}
    std::size_t size() const { return data_ ? data_->size() : 0; }
    // Every entry a reader asks for exists (two per cell, two per repeated
    // element); one past the end is a broken invariant and stops the program.
    float operator[](std::size_t i) const {
        if (i >= size()) fatal_entry_out_of_range(i, size());
        return (*data_)[i];
    }
    // Entry k of the element at `element` (0 position, 1 length); for a
    // repeated element, of its instance `row`.
    float entry(std::size_t element, std::size_t which, std::size_t row) const {
        std::size_t at = std::size_t((*this)[2 * element + which]) + 2 * row;
        return (*this)[at];
    }
    std::span<const float> values() const {
        return data_ ? std::span<const float>(*data_) : std::span<const float>();
    }
    friend bool operator==(const LayoutCache& a, const LayoutCache& b) {
        return a.data_ == b.data_ ||
               (a.size() == b.size() && std::equal(a.values().begin(), a.values().end(), b.values().begin()));
    }

private:
    [[noreturn]] static void fatal_entry_out_of_range(std::size_t index, std::size_t size);
    std::shared_ptr<const std::vector<float>> data_;
};

// Positions (from the layout's start, padding included) and lengths: for each
// element (a plain cell, or a repeated element's pair of indices) two
// entries, then the instances' pairs in row order.
LayoutCache solve_box_layout(const BoxLayoutInput& in);

// Just the positions and lengths of every cell in order (the solve's core).
struct CellPlacement {
    float position = 0;
    float length = 0;
    bool operator==(const CellPlacement&) const = default;
};
std::vector<CellPlacement> place_cells(const BoxLayoutInput& in);

// The companions of a layout with these cells: along its axis, and across it
// (with that axis's paddings). Sums are capped at the largest float.
LayoutInfo layout_info_along(std::span<const LayoutInfo> cells, float spacing, float padding_start,
                             float padding_end, LayoutAlignment alignment);
LayoutInfo layout_info_across(std::span<const LayoutInfo> cells, float padding_start, float padding_end);

} // namespace larkspur::ui
