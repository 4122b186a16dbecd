// The list of the plugin's 38 parameters, written once: each row is the dense
// index's name, the text id and the declaration (kind, display name, range,
// default). Everything else that enumerates the parameters is derived from
// LARKSPUR_PARAMS at compile time (ParamIndex, kParamCount, kParamInfos, the
// editor's table) or checked against it (the window's properties).
//
// Threads: constants, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/note_division.h"

namespace larkspur {

// Tells how to read the float fields of a ParamInfo, since the four kinds share one struct: a
// Float uses them as they are, an Int as whole numbers, a Bool as 0 or 1, and a Choice as an index
// into its variants.
enum class ParamKind : std::uint8_t { Float, Int, Bool, Choice };

// The choice types; the index is what is stored and sent.
using engine::NoteDivision;
using engine::PanDivision;
// The order is part of the saved format: the index is stored, so moving or inserting an enumerator
// would make an existing state select another wave. The names in kPanWaveNames follow the same
// order.
enum class PanWave : std::uint8_t { Sine, Triangle, Square, SawUp, SawDown, SampleHold };
// Same rule as PanWave: the position is the stored value, and kSidechainSourceNames lists its
// names in this order.
enum class SidechainSource : std::uint8_t { Auto, Internal, External };

// Variant names as the host shows them, in index order.
inline constexpr std::string_view kNoteDivisionNames[] = {"Quarter", "Eighth", "Sixteenth"};
inline constexpr std::string_view kPanWaveNames[] = {"Sine",  "Triangle", "Square",
                                                     "SawUp", "SawDown",  "SampleHold"};
inline constexpr std::string_view kPanDivisionNames[] = {"Whole", "Half", "Quarter", "Eighth", "Sixteenth"};
inline constexpr std::string_view kSidechainSourceNames[] = {"Auto", "Internal", "External"};
// These checks compare lengths only. They stop the build when a variant is added on one side and
// not the other, but two names in swapped places still pass.
static_assert(std::size(kNoteDivisionNames) == std::size(engine::kNoteDivisions));
// The enum's size is taken as its last enumerator plus one: SampleHold is 5, so six names are
// needed. A wave appended after SampleHold must replace it here, or the check keeps measuring the
// old end.
static_assert(std::size(kPanWaveNames) == static_cast<std::size_t>(PanWave::SampleHold) + 1);
static_assert(std::size(kPanDivisionNames) == std::size(engine::kPanDivisions));
// External is the last enumerator, with value 2, so three names are expected. This line also has
// to name whichever enumerator comes last.
static_assert(std::size(kSidechainSourceNames) == static_cast<std::size_t>(SidechainSource::External) + 1);

// What a parameter declares. For Int and Choice the range is integral (a
// choice spans 0 .. variants - 1); for Bool it is 0 .. 1.
struct ParamInfo {
    // Left empty by the flt, integer, boolean and choice builders and filled in by with_id(). The
    // views here do not own their text; they point at string literals and constexpr arrays, which
    // live as long as the program.
    std::string_view id;
    ParamKind kind;
    std::string_view display_name;
    float min;
    float max;
    // In the parameter's own units, not scaled to 0 .. 1: Tone holds 5000. For a choice it is a
    // variant index, so Division's 1 means "Eighth".
    float default_value;                        // plain
    std::span<const std::string_view> variants; // choices only
};

// X(index name, text id, declaration), in declaration order: the order of
// param_map() and of the plugin state's parameter list.
// clang-format off
#define LARKSPUR_PARAMS(X)                                                                  \
    X(InputGain,        input_gain,        flt("Input", -24.0f, 24.0f, 0.0f))               \
    X(OutputGain,       output_gain,       flt("Output", -24.0f, 24.0f, 0.0f))              \
    X(Time,             time,              flt("Time", 0.02f, 2.0f, 0.3f))                  \
    X(Bpm,              bpm,               flt("BPM", 40.0f, 240.0f, 120.0f))               \
    X(Sync,             sync,              boolean("Sync"))                                 \
    X(Division,         division,          choice("Division", kNoteDivisionNames, 1.0f))    \
    X(Syncopated,       syncopated,        boolean("Syncopated"))                           \
    X(Feedback,         feedback,          flt("Feedback", 0.0f, 1.1f, 0.38f))              \
    X(Mix,              mix,               flt("Mix", 0.0f, 1.0f, 0.28f))                   \
    X(Tone,             tone,              flt("Tone", 200.0f, 20000.0f, 5000.0f))          \
    X(Drive,            drive,             flt("Drive", 0.0f, 1.0f, 0.0f))                  \
    X(Reverse,          reverse,           boolean("Reverse"))                              \
    X(Gate,             gate,              boolean("Gate"))                                 \
    X(GateDivision,     gate_division,     choice("Gate Division", kNoteDivisionNames, 1.0f)) \
    X(GatePattern,      gate_pattern,      integer("Gate Pattern", 0.0f, 65535.0f, 21845.0f)) \
    X(PingPong,         ping_pong,         boolean("Ping Pong"))                            \
    X(VolAttack,        vol_attack,        flt("Vol Attack", 0.001f, 2.0f, 0.005f))         \
    X(VolDecay,         vol_decay,         flt("Vol Decay", 0.001f, 2.0f, 0.4f))            \
    X(VolSustain,       vol_sustain,       flt("Vol Sustain", 0.0f, 1.0f, 0.0f))            \
    X(VolRelease,       vol_release,       flt("Vol Release", 0.001f, 2.0f, 0.25f))         \
    X(VolDepth,         vol_depth,         flt("Vol Depth", 0.0f, 1.0f, 0.0f))              \
    X(FilterAttack,     filter_attack,     flt("Filter Attack", 0.001f, 2.0f, 0.005f))      \
    X(FilterDecay,      filter_decay,      flt("Filter Decay", 0.001f, 2.0f, 0.3f))         \
    X(FilterSustain,    filter_sustain,    flt("Filter Sustain", 0.0f, 1.0f, 0.0f))         \
    X(FilterRelease,    filter_release,    flt("Filter Release", 0.001f, 2.0f, 0.3f))       \
    X(FilterDepth,      filter_depth,      flt("Filter Depth", 0.0f, 6.0f, 0.0f))           \
    X(PanWave,          pan_wave,          choice("Pan Wave", kPanWaveNames, 0.0f))         \
    X(PanRate,          pan_rate,          flt("Pan Rate", 0.1f, 10.0f, 1.0f))              \
    X(PanSync,          pan_sync,          boolean("Pan Sync"))                             \
    X(PanDivision,      pan_division,      choice("Pan Division", kPanDivisionNames, 2.0f)) \
    X(PanDepth,         pan_depth,         flt("Pan Depth", 0.0f, 1.0f, 0.0f))              \
    X(SidechainSource,  sidechain_source,  choice("Sidechain", kSidechainSourceNames, 0.0f)) \
    X(SidechainAmount,  sidechain_amount,  flt("Amount", 0.0f, 24.0f, 6.0f))                \
    X(SidechainAttack,  sidechain_attack,  flt("Attack", 0.1f, 200.0f, 8.0f))               \
    X(SidechainRelease, sidechain_release, flt("Release", 10.0f, 1000.0f, 160.0f))          \
    X(SidechainHp,      sidechain_hp,      flt("SC Low Cut", 20.0f, 500.0f, 120.0f))        \
    X(SidechainListen,  sidechain_listen,  boolean("Listen"))                               \
    X(Bypass,           bypass,            boolean("Bypass"))
// clang-format on

// Dense index of each parameter, in declaration order.
enum class ParamIndex : std::uint8_t {
// Keeps just the first column. The declaration column is dropped unexpanded by the compiler's
// parser, so the builders it calls need not be declared yet. Values count up from 0 in row order,
// which makes Time 2, and a repeated index name fails to compile.
#define LARKSPUR_X(name, id, decl) name,
    LARKSPUR_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
};

// Each row expands to "+1", so the initialiser reads 0 +1 +1 ... and the count follows the list
// without being edited by hand.
inline constexpr std::size_t kParamCount = 0
#define LARKSPUR_X(name, id, decl) +1
    LARKSPUR_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
    ;

namespace param_decl {

// Shared by the kinds that have no variants, so code can test for an empty span instead of
// checking the kind.
inline constexpr std::span<const std::string_view> kNoVariants{};

// The builders are constexpr so that the whole table is computed at compile time. The range and
// default are copied without a check: each row has to keep min <= def <= max itself.
constexpr ParamInfo flt(std::string_view name, float min, float max, float def) {
    return {.kind = ParamKind::Float,
            .display_name = name,
            .min = min,
            .max = max,
            .default_value = def,
            .variants = kNoVariants};
}
// Nothing is rounded here, so the row must pass whole numbers. A float holds every integer up to
// 16777216 exactly, so the 65535 limit of Gate Pattern loses nothing.
constexpr ParamInfo integer(std::string_view name, float min, float max, float def) {
    return {.kind = ParamKind::Int,
            .display_name = name,
            .min = min,
            .max = max,
            .default_value = def,
            .variants = kNoVariants};
}
// Takes no default: every switch in the list starts off.
constexpr ParamInfo boolean(std::string_view name) {
    return {.kind = ParamKind::Bool,
            .display_name = name,
            .min = 0.0f,
            .max = 1.0f,
            .default_value = 0.0f,
            .variants = kNoVariants};
}
// The upper bound comes from the name list, so adding a name widens the range: kPanDivisionNames
// has five entries and gives 0 .. 4. The list must not be empty, because size() is unsigned and 0
// - 1 would wrap to a huge maximum.
constexpr ParamInfo choice(std::string_view name, std::span<const std::string_view> variants, float def) {
    return {.kind = ParamKind::Choice,
            .display_name = name,
            .min = 0.0f,
            .max = static_cast<float>(variants.size() - 1),
            .default_value = def,
            .variants = variants};
}
// Works on its own copy of the declaration, which lets the text id be attached after the builder
// has run, without every builder taking an id argument.
constexpr ParamInfo with_id(std::string_view id, ParamInfo info) {
    info.id = id;
    return info;
}

// Sits in param_decl so that the unqualified flt(), choice() and other calls in the rows resolve
// here.
constexpr std::array<ParamInfo, kParamCount> all() {
// The # operator turns the id token into a string, so the Time row becomes with_id("time",
// flt("Time", 0.02f, 2.0f, 0.3f)).
#define LARKSPUR_X(name, id, decl) with_id(#id, decl),
    // Expands the same rows in the same order as ParamIndex, which is what makes indexing by it
    // valid: ParamIndex::Time is 2 and element 2 has the id "time". The outer braces are for
    // std::array, the inner ones for the array inside it.
    return {{LARKSPUR_PARAMS(LARKSPUR_X)}};
#undef LARKSPUR_X
}

} // namespace param_decl

// The declaration table, indexed by ParamIndex.
inline constexpr std::array<ParamInfo, kParamCount> kParamInfos = param_decl::all();

} // namespace larkspur
