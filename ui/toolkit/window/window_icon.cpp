/*
 * Renders one SVG path into a transparent square image per icon size, all through the same square
 * view; an empty or extentless path gives an empty list.
 */
#include "ui/toolkit/window/window_icon.h"

#include <algorithm>

#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/paint/painter.h"
#include "ui/toolkit/paint/svg_path.h"

namespace larkspur::ui::paint {

std::vector<Image> draw_window_icon(std::string_view path_text, Color color) {
    std::vector<Image> out;
    const PathData& path = cached_svg_path(path_text);
    if (path.empty()) return out;
    // A square around the path's bounds, so it keeps its proportions.
    RectF b = path.control_bounds();
    float side = std::max(b.width, b.height);
    if (!(side > 0)) return out;
    // Half the difference centres the shorter side: bounds 10 by 4 at (0, 0) give y = -3 in a 10
    // by 10 view.
    RectF view{b.x + (b.width - side) / 2, b.y + (b.height - side) / 2, side, side};
    PathStyle style;
    style.fill = Brush(color);
    for (int size : window_icon_sizes) {
        Image image(size, size);
        image.fill(Color{});
        {
            // The block ends the painter's life before its image is moved.
            auto painter = create_image_painter(image);
            painter->draw_view_box_path(path, view, {0, 0, float(size), float(size)}, style);
            painter->flush();
        }
        out.push_back(std::move(image));
    }
    return out;
}

} // namespace larkspur::ui::paint
