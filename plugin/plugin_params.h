// The plugin's automatable parameters: 38 in one fixed order (listed once, in
// param_list.h), each addressed by its text id ("time", "sidechain_amount", ...).
//
// Threads: any thread may read or set any parameter at any time; every value
// is one atomic. The audio thread reads plain values only, through the blocks'
// settings snapshot (engine_settings.h), never smoothed.
//
// Interface in brief (stable; others build on it):
//   auto params = PluginParams::create();           // shared by host, plugin, blocks, editor
//   Param& p = params->at(ParamIndex::Feedback);    // dense index (audio thread uses these)
//   Param* q = params->find("feedback");            // by id; nullptr when unknown (not for audio)
//   p.float_value(); p.int_value(); p.bool_value(); // plain value
//   p.normalized();                                 // 0..1
//   p.set_normalized(1.0f);                         // -> 1.1; true when the value changed
//   p.set_float(0.5f); p.set_int(3); p.set_bool(true); // plain, clamped to the range
//   params->param_map();                            // 38 (id, handle, group "") in order
//   params->deserialize_fields(fields);             // unknown fields: trace-logged, dropped
//
// Normalisation (identical for every caller, the editor and the host wrapper):
//   float  : (clamp(v, min, max) - min) / (max - min); from normalised n: min + n (max - min)
//   int    : (v - min) / (max - min) clamped to 0..1; from n: round(min + n (max - min))
//   bool   : 0 or 1; from n: n >= 0.5
//   choice : index / (variants - 1); from n: round(n (variants - 1))
// Setting an integer or choice from a normalised value rounds to the nearest
// value (half away from zero): the gate pattern travels as pattern / 65535 and
// must come back exactly. A NaN normalised value counts as 0.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "plugin/param_list.h"
#include "plugin/smoother.h"

namespace larkspur {

// The declaration table (kParamInfos), indexed by ParamIndex.
const std::array<ParamInfo, kParamCount>& param_infos();
const ParamInfo& param_info(ParamIndex index);

// The normalised value of a plain value by the rules above (no clamping of
// NaN: a NaN plain value gives 0).
float normalize_value(const ParamInfo& info, float plain);
// The plain value for a normalised value, already clamped and (for Int,
// Choice, Bool) rounded.
float denormalize_value(const ParamInfo& info, float normalized);

// One parameter: its declaration and its current plain value (one atomic).
class Param {
public:
    explicit Param(const ParamInfo& info);
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const ParamInfo& info() const { return *info_; }
    std::string_view id() const { return info_->id; }
    ParamKind kind() const { return info_->kind; }

    // Plain value. float_value() of an Int/Choice/Bool gives its integer;
    // int_value() of a float rounds; bool_value() is "not zero".
    float float_value() const { return value_.load(std::memory_order_relaxed); }
    std::int32_t int_value() const;
    bool bool_value() const { return float_value() != 0.0f; }

    float normalized() const { return normalize_value(*info_, float_value()); }
    float default_normalized() const { return normalize_value(*info_, info_->default_value); }

    // Setters clamp to the range (and round for Int/Choice/Bool); each returns
    // true when the stored value changed.
    bool set_normalized(float normalized);
    bool set_float(float plain);
    bool set_int(std::int32_t plain);
    bool set_bool(bool plain) { return set_float(plain ? 1.0f : 0.0f); }
    void reset_to_default() { set_float(info_->default_value); }

    // The host's smoother for this parameter (no smoothing style: it follows
    // the value at once). Host threads only; the engine never reads it.
    ParamSmoother& smoother() { return smoother_; }
    const ParamSmoother& smoother() const { return smoother_; }

private:
    bool store(float plain);

    const ParamInfo* info_;
    std::atomic<float> value_;
    ParamSmoother smoother_;
};

// What the host wrapper and the editor address a parameter by.
struct ParamHandle {
    ParamKind kind = ParamKind::Float;
    Param* param = nullptr;
    explicit operator bool() const { return param != nullptr; }
};

struct ParamMapEntry {
    std::string_view id;
    ParamHandle handle;
    std::string_view group; // always "": every parameter sits at the top level
};

// Diagnostics of the parameter set at trace level (unknown stored fields).
// Unset, nothing is logged. The host installs its logger here.
using ParamTraceSink = void (*)(std::string_view message, void* user);
void set_param_trace_sink(ParamTraceSink sink, void* user);

class PluginParams {
public:
    // Every parameter at its default. Shared by reference counting.
    static std::shared_ptr<PluginParams> create();
    PluginParams();
    PluginParams(const PluginParams&) = delete;
    PluginParams& operator=(const PluginParams&) = delete;

    Param& at(ParamIndex index) { return *params_[static_cast<std::size_t>(index)]; }
    const Param& at(ParamIndex index) const { return *params_[static_cast<std::size_t>(index)]; }
    Param& at(std::size_t index);
    const Param& at(std::size_t index) const;

    // By text id; nullptr for an unknown id. Linear search: not for the audio thread.
    Param* find(std::string_view id);
    const Param* find(std::string_view id) const;
    static const ParamInfo* find_info(std::string_view id);
    static bool index_of(std::string_view id, ParamIndex& out);

    // The 38 entries in declaration order.
    std::span<const ParamMapEntry> param_map() const { return map_; }
    ParamHandle handle(ParamIndex index) { return map_[static_cast<std::size_t>(index)].handle; }

    // Persisted extra fields: none.
    std::map<std::string, std::string> serialize_fields() const { return {}; }
    // Every entry, in ascending key order, is logged at trace level as
    // "Unknown serialized field name: <key>" and dropped. Never an error.
    void deserialize_fields(const std::map<std::string, std::string>& fields);

    // Every parameter back to its default.
    void reset_to_defaults();

private:
    std::array<std::unique_ptr<Param>, kParamCount> params_;
    std::array<ParamMapEntry, kParamCount> map_;
};

} // namespace larkspur
