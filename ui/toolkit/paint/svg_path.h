// SVG path data ("M 0 0 L 10 10 Z"): parsed once into absolute move, line,
// cubic and close segments, which every backend can draw directly. Quadratic
// curves and elliptical arcs become cubics here, so backends need no more.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::paint {

struct PathSegment {
    enum class Kind : std::uint8_t { move, line, cubic, close };
    Kind kind = Kind::move;
    // move / line: p[0]; cubic: control points p[0], p[1] and end point p[2].
    std::array<PointF, 3> p{};
};

struct PathData {
    std::vector<PathSegment> segments;
    bool empty() const { return segments.empty(); }
    // Bounding box of all points, control points included.
    RectF control_bounds() const;
};

struct ParsedPath {
    PathData path;
    // Empty when the whole text was understood. Otherwise what went wrong and
    // where; `path` then holds everything before the fault, as browsers draw it.
    std::string error;
};

ParsedPath parse_svg_path(std::string_view text);

// The view box stretched onto `box` less the stroke width (inset by half the
// stroke on every side), x and y scaled independently.
Affine view_box_transform(const RectF& view_box, const RectF& box, float stroke_width);

PathData transformed(const PathData& path, const Affine& m);

} // namespace larkspur::ui::paint
