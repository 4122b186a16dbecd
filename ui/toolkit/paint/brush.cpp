/*
 * Finds where a gradient starts and ends for a given rectangle and angle.
 */
#include "ui/toolkit/paint/brush.h"

#include <cmath>

namespace larkspur::ui::paint {

GradientLine gradient_line(const RectF& rect, float angle_degrees) {
    double a = angle_degrees * 3.14159265358979323846 / 180.0;
    double dx = std::sin(a), dy = -std::cos(a);
    // Half the rectangle's extent along the direction: 100 by 50 at 90 degrees gives 50.
    double half = (std::fabs(rect.width * dx) + std::fabs(rect.height * dy)) / 2;
    double cx = rect.x + rect.width / 2.0, cy = rect.y + rect.height / 2.0;
    return {{float(cx - dx * half), float(cy - dy * half)}, {float(cx + dx * half), float(cy + dy * half)}};
}

} // namespace larkspur::ui::paint
