// The line icons' drawings: one SVG path text (16 x 16 view box) per name.
#pragma once

#include <span>
#include <string_view>

namespace larkspur::ui {

struct IconDrawing {
    std::string_view name;
    std::string_view path;
};

// Every named drawing, in lookup order.
std::span<const IconDrawing> icon_drawings();

// The short dash that stands for a name the icons do not know.
inline constexpr std::string_view icon_fallback_path = "M 3 8 L 13 8";

// The drawing of `name`, compared byte for byte (no trimming, case matters);
// an unknown name, the empty one included, gives the dash.
std::string_view icon_path(std::string_view name);

} // namespace larkspur::ui
