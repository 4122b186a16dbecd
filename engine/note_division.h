// The note lengths that synchronised times count in: one table per choice,
// each row holding the label the window shows beside the length in beats, so
// that the engine and the window cannot disagree about what "1/8" means.
//
// Header only and free of dependencies: the editor window reads the labels
// without linking the engine. Threads: constants, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace larkspur::engine {

struct Division {
    std::string_view label;
    double beats;
};

// The echo's and the gate's note length.
enum class NoteDivision : std::uint8_t { Quarter, Eighth, Sixteenth };
inline constexpr Division kNoteDivisions[] = {{"1/4", 1.0}, {"1/8", 0.5}, {"1/16", 0.25}};
static_assert(std::size(kNoteDivisions) == static_cast<std::size_t>(NoteDivision::Sixteenth) + 1);

// The auto-pan's cycle length.
enum class PanDivision : std::uint8_t { Whole, Half, Quarter, Eighth, Sixteenth };
inline constexpr Division kPanDivisions[] = {
    {"1/1", 4.0}, {"1/2", 2.0}, {"1/4", 1.0}, {"1/8", 0.5}, {"1/16", 0.25}};
static_assert(std::size(kPanDivisions) == static_cast<std::size_t>(PanDivision::Sixteenth) + 1);

constexpr const Division& division(NoteDivision d) {
    return kNoteDivisions[static_cast<std::size_t>(d)];
}
constexpr const Division& division(PanDivision d) {
    return kPanDivisions[static_cast<std::size_t>(d)];
}

} // namespace larkspur::engine
