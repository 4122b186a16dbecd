#pragma once

namespace mira {

inline constexpr int sine_table_size = 1024;

// sine_table_size + 1 constant entries; see sine_table.cpp.
extern const float sine_table[sine_table_size + 1];

} // namespace mira
