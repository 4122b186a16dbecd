// The main window's 23 knobs, in the window's knob order: parameter id, type
// name, caption, size class and accent (the lit colour of its ring). Every
// knob's cell, ring, host flash and focus ring types are made from this one
// list.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

// The list's size column is pasted after KnobSize::, so these names must match the words used
// there. Each size picks one case of knob_geometry.
enum class KnobSize : std::uint8_t { large, medium, sidechain, motion, envelope };
// Matched by name to the list's accent column in the same way.
enum class KnobAccent : std::uint8_t { cyan, violet };

// X(id, Name, caption, size, accent)
#define LARKSPUR_MAIN_WINDOW_KNOBS(X)                                                                        \
    X(time, Time, "TIME", large, cyan)                                                                       \
    X(feedback, Feedback, "FEEDBACK", large, violet)                                                         \
    X(mix, Mix, "MIX", large, cyan)                                                                          \
    X(tone, Tone, "TONE", medium, cyan)                                                                      \
    X(drive, Drive, "DRIVE", medium, violet)                                                                 \
    X(input_gain, InputGain, "INPUT", medium, cyan)                                                          \
    X(output_gain, OutputGain, "OUTPUT", medium, cyan)                                                       \
    X(sidechain_amount, SidechainAmount, "AMOUNT", sidechain, cyan)                                          \
    X(sidechain_attack, SidechainAttack, "ATTACK", sidechain, cyan)                                          \
    X(sidechain_release, SidechainRelease, "RELEASE", sidechain, cyan)                                       \
    X(sidechain_hp, SidechainHp, "LOW CUT", sidechain, cyan)                                                 \
    X(pan_rate, PanRate, "RATE", motion, violet)                                                             \
    X(pan_depth, PanDepth, "DEPTH", motion, violet)                                                          \
    X(vol_attack, VolAttack, "A", envelope, cyan)                                                            \
    X(vol_decay, VolDecay, "D", envelope, cyan)                                                              \
    X(vol_sustain, VolSustain, "S", envelope, cyan)                                                          \
    X(vol_release, VolRelease, "R", envelope, cyan)                                                          \
    X(vol_depth, VolDepth, "DEPTH", envelope, violet)                                                        \
    X(filter_attack, FilterAttack, "A", envelope, violet)                                                    \
    X(filter_decay, FilterDecay, "D", envelope, violet)                                                      \
    X(filter_sustain, FilterSustain, "S", envelope, violet)                                                  \
    X(filter_release, FilterRelease, "R", envelope, violet)                                                  \
    X(filter_depth, FilterDepth, "DEPTH", envelope, violet)

// Written by hand and not derived from the list, so adding or removing a row means changing this
// number too.
inline constexpr int main_window_knob_count = 23;

// One knob's traits.
#define LARKSPUR_X(id_, Name, caption_, size_, accent_)                                                      \
    struct Name##Knob {                                                                                      \
        static constexpr std::string_view id = #id_;                                                         \
        static constexpr std::string_view caption = caption_;                                                \
        static constexpr KnobSize size = KnobSize::size_;                                                    \
        static constexpr KnobAccent accent = KnobAccent::accent_;                                            \
    };
// Makes one struct per row: the time row becomes TimeKnob with id "time", caption "TIME",
// KnobSize::large and KnobAccent::cyan. The id string is the row's first word itself, so renaming
// that word changes the parameter id.
LARKSPUR_MAIN_WINDOW_KNOBS(LARKSPUR_X)
#undef LARKSPUR_X

// The constant rectangles of a knob of each size: the whole knob (wrapper,
// cell, key and pointer areas), caption, read-out, dial face, pointer
// rotation and holder, pointer bar, centre dot.
struct KnobGeometry {
    // Caption, value_text and dial are placed within the knob. The pointer and dot rectangles are
    // placed within the dial, which is why pointer_turn starts at 0, 0 and has the dial's size.
    paint::RectF knob, caption, value_text, dial, pointer_turn, pointer_bar, centre_dot;
};
// Rectangles are x, y, width, height. Each size keeps the same rules: the dial is centred across
// the knob and starts where the 10 high caption ends, the read-out starts 2 below the dial, and 2
// are left under the read-out. The bar starts at 0.14 of the dial's side and is 0.36 of it long,
// so it ends at the dial's centre, the point it must turn about. Change one number and the others
// derived from it must follow.
constexpr KnobGeometry knob_geometry(KnobSize size) {
    switch (size) {
    // The dial's x is (112 - 80) / 2 = 16. The bar's middle is 38.75 + 1.25 = 40 and its lower end
    // 11.2 + 28.8 = 40, both half of 80, and the dot is centred there too.
    case KnobSize::large:
        return {{0, 0, 112, 106}, {0, 0, 112, 10}, {0, 92, 112, 12},
                {16, 10, 80, 80}, {0, 0, 80, 80},  {38.75f, 11.2f, 2.5f, 28.8f},
                {38, 38, 4, 4}};
    case KnobSize::medium:
        return {{0, 0, 84, 74}, {0, 0, 84, 10},         {0, 60, 84, 12}, {18, 10, 48, 48},
                {0, 0, 48, 48}, {23, 6.72f, 2, 17.28f}, {22, 22, 4, 4}};
    // A side of 60 gives a bar from 8.4 to 30, and the read-out starts at 10 + 60 + 2 = 72.
    case KnobSize::sidechain:
        return {{0, 0, 92, 86},   {0, 0, 92, 10}, {0, 72, 92, 12},
                {16, 10, 60, 60}, {0, 0, 60, 60}, {28.75f, 8.4f, 2.5f, 21.6f},
                {28, 28, 4, 4}};
    // The same dial, bar and dot as medium in a knob 4 wider, so only the dial's x moves, from 18
    // to 20.
    case KnobSize::motion:
        return {{0, 0, 88, 74}, {0, 0, 88, 10},         {0, 60, 88, 12}, {20, 10, 48, 48},
                {0, 0, 48, 48}, {23, 6.72f, 2, 17.28f}, {22, 22, 4, 4}};
    // The dial nearly fills the width, leaving (45 - 42) / 2 = 1.5 on each side.
    case KnobSize::envelope:
        return {{0, 0, 45, 68}, {0, 0, 45, 10},         {0, 54, 45, 12}, {1.5f, 10, 42, 42},
                {0, 0, 42, 42}, {20, 5.88f, 2, 15.12f}, {19, 19, 4, 4}};
    }
    // Every named size has returned above, so only a number cast to KnobSize from outside the enum
    // gets here.
    return {};
}

} // namespace larkspur::ui
