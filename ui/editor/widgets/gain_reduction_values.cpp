/*
 * Turns a reduction and a meter width into read-out text, bar width and status colour.
 */
#include "ui/editor/widgets/gain_reduction_values.h"

#include <cmath>
#include <string>

#include "ui/editor/editor_palette.h"

namespace larkspur::ui {

SharedText gr_readout_text(float gain_reduction) {
    const double g = gain_reduction;
    // From 0.05 on, rounding gives at least 0.1, so a "-0" cannot appear.
    if (!(g >= gr_readout_floor_db)) return SharedText("0.0");
    const double r = std::round(g * 10) / 10;
    std::string text = "-";
    text += SharedText::from_float(r).view();
    return SharedText(std::move(text));
}

float gr_bar_width(float gain_reduction, float meter_width) {
    float f = gain_reduction / float(gr_full_scale_db);
    if (!(f > 0)) f = 0; // a value that is not a number shows the empty bar
    if (f > 1) f = 1;
    // 6 dB in a meter 430 wide gives 0.25 * 400 = 100. A meter narrower than 30 gives a negative
    // width here, which the minimum below replaces.
    const float width = float(double(f) * (double(meter_width) - 28 - 2));
    return width > gr_min_fill_px ? width : gr_min_fill_px;
}

paint::Color gr_status_colour(std::string_view status_text) {
    return status_text == "NO SC INPUT" ? palette::accent_magenta : palette::accent_cyan;
}

} // namespace larkspur::ui
