// Float32 values cross the C interface as bit patterns in integers: a parameter is read from the
// low 32 bits only, a result has its pattern in the low 32 bits and the upper half zero.
#pragma once

#include <bit>
#include <cstdint>

namespace mira {

inline float f32_arg(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

inline uint64_t f32_result(float value) {
    return std::bit_cast<uint32_t>(value);
}

} // namespace mira
