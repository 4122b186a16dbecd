#include "ui/editor/widgets/preset_menu_geometry.h"

#include <algorithm>
#include <cmath>

namespace larkspur::ui {

namespace {
constexpr double row_pitch = double(preset_row_height) + double(preset_row_spacing);
} // namespace

float preset_menu_content_height(int row_count) {
    const double n = std::max(row_count, 0);
    if (n == 0) return 2 * preset_list_padding;
    return float(n * preset_row_height + (n - 1) * preset_row_spacing + 2 * preset_list_padding);
}

float preset_menu_list_height(float content_height, float max_list_height) {
    const double k =
        std::floor((double(max_list_height) - 2 * preset_list_padding + preset_row_spacing) / row_pitch);
    double limit = k * row_pitch - preset_row_spacing + 2 * preset_list_padding;
    if (limit < row_pitch) limit = row_pitch;
    return float(std::min(double(content_height), limit));
}

float preset_menu_visible_fraction(float list_height, float content_height) {
    if (!(content_height > 0)) return 1;
    return float(double(list_height) / double(content_height));
}

float preset_menu_scroll_fraction(float viewport_y, float content_height, float list_height) {
    const double travel = double(content_height) - double(list_height);
    // A list that exactly fits has no travel: the ratio is undefined and ends
    // at 1 (the scrollbar is not shown then); scrolled either way it would be
    // an infinity, which the clamp ends at 1 or 0 as well.
    if (travel == 0) return viewport_y > 0 ? 0.0f : 1.0f;
    return std::clamp(float(-double(viewport_y) / travel), 0.0f, 1.0f);
}

PresetMenuThumb preset_menu_thumb(float list_height, float visible_fraction, float scroll_fraction) {
    PresetMenuThumb t;
    t.track_length = float(double(list_height) - 6);
    t.length = float(std::max(16.0, double(t.track_length) * double(visible_fraction)));
    t.offset = float((double(t.track_length) - double(t.length)) * double(scroll_fraction));
    return t;
}

float preset_menu_backdrop_height(float min_height, float popup_y, float list_height) {
    return float(std::max(double(min_height), double(popup_y) + double(list_height) + 2 + 8));
}

float preset_menu_row_y(int row) {
    return float(preset_list_padding + row_pitch * row);
}

} // namespace larkspur::ui
