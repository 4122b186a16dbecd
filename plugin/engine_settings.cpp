/*
 * Turns the live parameter set into the plain numbers that the rack blocks compute with. Small
 * helpers convert decibels, apply floors and ranges, and check choice indices; from_params runs
 * each value through the one it needs and returns the result by value. Nothing is kept between
 * calls, so the caller owns its snapshot. The parameters are read one after another, so a change
 * during the call can show in some fields and not in others.
 */
#include "plugin/engine_settings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace larkspur {

namespace {

// Amplitude scale, 20 dB per factor of ten: 0 dB gives 1, -20 dB gives 0.1.
double db_to_factor(float db) {
    return std::pow(10.0, static_cast<double>(db) / 20.0);
}
// Widens before comparing, so the floor holds in double precision: 0.0001f is slightly below
// 0.0001 and comes back as 0.0001.
double at_least(float v, double floor) {
    return std::max(static_cast<double>(v), floor);
}
double unit(float v) {
    return std::clamp(static_cast<double>(v), 0.0, 1.0);
}

// The variant of a choice index; an index outside its names counts as variant 0.
template <typename Choice, std::size_t count>
Choice variant(std::int32_t v, const std::string_view (&)[count]) {
    // The count is deduced from the name table, so the enumerators must run from 0 in the table's
    // order. With 3 names, 2 is kept, while 3 and -1 give variant 0.
    return (v >= 0 && static_cast<std::size_t>(v) < count) ? static_cast<Choice>(v) : Choice{};
}

} // namespace

EngineSettings EngineSettings::from_params(const PluginParams& p) {
    const auto f = [&](ParamIndex i) { return p.at(i).float_value(); };
    const auto i = [&](ParamIndex i) { return p.at(i).int_value(); };
    const auto b = [&](ParamIndex i) { return static_cast<std::uint8_t>(p.at(i).bool_value() ? 1 : 0); };

    EngineSettings s;
    // The envelope coefficient divides by the time, so the floor keeps a time of 0 out of the
    // divisor.
    s.vol_attack = at_least(f(ParamIndex::VolAttack), 0.0001);
    s.vol_decay = at_least(f(ParamIndex::VolDecay), 0.0001);
    s.vol_sustain = unit(f(ParamIndex::VolSustain));
    s.vol_release = at_least(f(ParamIndex::VolRelease), 0.0001);
    s.filter_attack = at_least(f(ParamIndex::FilterAttack), 0.0001);
    s.filter_decay = at_least(f(ParamIndex::FilterDecay), 0.0001);
    s.filter_sustain = unit(f(ParamIndex::FilterSustain));
    s.filter_release = at_least(f(ParamIndex::FilterRelease), 0.0001);
    s.input_gain = db_to_factor(f(ParamIndex::InputGain));
    s.output_gain = db_to_factor(f(ParamIndex::OutputGain));
    s.time = f(ParamIndex::Time);
    s.bpm = f(ParamIndex::Bpm);
    s.feedback = f(ParamIndex::Feedback);
    s.mix = f(ParamIndex::Mix);
    s.tone = f(ParamIndex::Tone);
    // Stretches the parameter to the engine's range: 0.5 becomes 2.
    s.drive = static_cast<double>(f(ParamIndex::Drive)) * 4.0;
    s.sidechain_amount = f(ParamIndex::SidechainAmount);
    s.sidechain_attack = f(ParamIndex::SidechainAttack);
    s.sidechain_release = f(ParamIndex::SidechainRelease);
    s.sidechain_hp = f(ParamIndex::SidechainHp);
    s.vol_depth = f(ParamIndex::VolDepth);
    s.filter_depth = f(ParamIndex::FilterDepth);
    s.pan_rate = f(ParamIndex::PanRate);
    s.pan_depth = f(ParamIndex::PanDepth);
    // Keeps the low 16 bits, one per gate step; going through unsigned makes -1 become 0xFFFF, all
    // steps open.
    s.gate_pattern =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(i(ParamIndex::GatePattern)) & 0xFFFFu);
    s.pan_wave = variant<PanWave>(i(ParamIndex::PanWave), kPanWaveNames);
    s.pan_division = variant<PanDivision>(i(ParamIndex::PanDivision), kPanDivisionNames);
    s.division = variant<NoteDivision>(i(ParamIndex::Division), kNoteDivisionNames);
    s.sidechain_source = variant<SidechainSource>(i(ParamIndex::SidechainSource), kSidechainSourceNames);
    s.gate_division = variant<NoteDivision>(i(ParamIndex::GateDivision), kNoteDivisionNames);
    s.sync = b(ParamIndex::Sync);
    s.syncopated = b(ParamIndex::Syncopated);
    s.sidechain_listen = b(ParamIndex::SidechainListen);
    s.ping_pong = b(ParamIndex::PingPong);
    s.reverse = b(ParamIndex::Reverse);
    s.gate = b(ParamIndex::Gate);
    s.pan_sync = b(ParamIndex::PanSync);
    return s;
}

} // namespace larkspur
