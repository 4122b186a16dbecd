/*
 * Maps a wave number to its short name and to a fixed preview path, and joins the name with the
 * rate text for the title. The names and paths are views of string literals; the title is a newly
 * built string.
 */
#include "ui/editor/widgets/pan_lfo_paths.h"

#include <string>

namespace larkspur::ui {

std::string_view pan_lfo_wave_name(int wave) {
    switch (wave) {
    case 0: return "SINE";
    case 1: return "TRI";
    case 2: return "SQR";
    case 3: return "SAW+";
    case 4: return "SAW-";
    default: return "S&H";
    }
}

SharedText pan_lfo_title(int wave, std::string_view rate_text) {
    // The middle dot is spelt as its two UTF-8 bytes. Wave 1 with "2 Hz" gives "PAN LFO · TRI · 2
    // Hz".
    std::string text = "PAN LFO \xC2\xB7 ";
    text += pan_lfo_wave_name(wave);
    text += " \xC2\xB7 ";
    text += rate_text;
    return SharedText(std::move(text));
}

std::string_view pan_lfo_preview_path(int wave) {
    switch (wave) {
    // As high as the sine (42 +- 25.5): a trough at 76 ran 9 px past the display.
    case 1: return "M 0 42 L 105 16.5 L 210 42 L 315 67.5 L 420 42";
    case 2:
        return "M 0 42 L 0 18 L 70 18 L 70 42 L 140 42 L 140 18 L 210 18 L 210 42 L 280 42 L 280 18 L 420 18";
    // y grows downwards, so going from 48 to 12 is the rising saw; wave 4 swaps the two heights.
    case 3: return "M 0 48 L 210 12 L 210 48 L 420 12";
    case 4: return "M 0 12 L 210 48 L 210 12 L 420 48";
    case 5:
        return "M 0 26 L 52 26 L 52 44 L 104 44 L 104 18 L 156 18 L 156 38 L 208 38 L 208 24 L 260 24 L 260 "
               "46 "
               "L 312 46 L 312 20 L 420 20";
    default: return "M 0 42 C 28 8 52 8 80 42 S 132 76 160 42 S 212 8 240 42 S 292 76 320 42 S 372 8 420 42";
    }
}

} // namespace larkspur::ui
