#include "ui/editor/parts/ring_segment_values.h"

namespace larkspur::ui {

namespace {
constexpr double last_segment = ring_segments - 1;
} // namespace

float ring_segment_angle(int segment) {
    return float(segment / last_segment * 270 - 135);
}

bool ring_segment_lit(float value, int segment) {
    float c = value;
    if (c < 0) c = 0;
    if (c > 1) c = 1;
    return double(c) >= segment / last_segment; // false for a value that is not a number
}

int ring_lit_count(float value) {
    int lit = 0;
    for (int r = 0; r < ring_segments; ++r) lit += ring_segment_lit(value, r) ? 1 : 0;
    return lit;
}

} // namespace larkspur::ui
