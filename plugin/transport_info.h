// TransportInfo: what every rack block's update receives at the start of an
// audio block: the host tempo in BPM (NaN when the host gives none) and the
// instance's sample rate. The record itself lives with the rack interface.
#pragma once

#include <limits>

#include "engine/rack_block.h"

namespace larkspur {

using engine::TransportInfo;

// The tempo to put in a TransportInfo when the host reports none.
inline constexpr double kNoHostTempo = std::numeric_limits<double>::quiet_NaN();

} // namespace larkspur
