// The pan LFO display's title and its fixed preview drawing per wave
// (420 x 60 view box).
#pragma once

#include <string_view>

#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

// "SINE", "TRI", "SQR", "SAW+", "SAW-"; any other index "S&H".
std::string_view pan_lfo_wave_name(int wave);
// "PAN LFO · <wave> · <rate text>".
SharedText pan_lfo_title(int wave, std::string_view rate_text);
// The preview of waves 1..5; any other index, 0 included, the sine.
std::string_view pan_lfo_preview_path(int wave);

} // namespace larkspur::ui
