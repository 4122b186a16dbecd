// A window's icon drawn from its SVG path text (the window item's `icon` and
// `icon_color`), at the sizes the systems show: the path's own bounds centred
// in a square, filled with the colour, on a transparent ground.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "ui/toolkit/paint/brush.h"
#include "ui/toolkit/paint/image.h"

namespace larkspur::ui::paint {

// The title bar's and task bar's (16), the task switcher's (32, 48).
inline constexpr std::array<int, 3> window_icon_sizes{16, 32, 48};

// One image per size of window_icon_sizes; none when the path draws nothing.
std::vector<Image> draw_window_icon(std::string_view path_text, Color color);

} // namespace larkspur::ui::paint
