// LayoutInfo: what an item asks for along one orientation.
#pragma once

#include <cstdint>
#include <limits>

namespace larkspur::ui {

enum class Orientation : std::uint8_t { horizontal, vertical };

inline constexpr float largest_float = std::numeric_limits<float>::max(); // 3.4028235e38

// Six floats in this order; lengths in logical pixels, percentages of the
// available length.
struct LayoutInfo {
    float max = largest_float;
    float max_percent = 100;
    float min = 0;
    float min_percent = 0;
    float preferred = 0;
    float stretch = 1;
    bool operator==(const LayoutInfo&) const = default;
};

// The toolkit's default record (no limits, stretch 1).
inline constexpr LayoutInfo default_layout_info() {
    return LayoutInfo{};
}

} // namespace larkspur::ui
