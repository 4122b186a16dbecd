// Well-formed UTF-8: the rules of the Unicode standard (no overlong forms, no
// surrogates, nothing above U+10FFFF), for text that comes from outside (preset
// files, environment variables). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace larkspur::platform {

// Length of the well-formed sequence at the start of `s` (not empty), or 0.
std::size_t utf8_sequence_length(std::string_view s);

bool is_valid_utf8(std::string_view bytes);

} // namespace larkspur::platform
