#include "plugin/plugin_params.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/fatal.h"

namespace larkspur {

namespace {

constexpr std::span<const std::string_view> kNoVariants{};

constexpr ParamInfo flt(std::string_view id, std::string_view name, float min, float max, float def) {
    return ParamInfo{id, ParamKind::Float, name, min, max, def, kNoVariants};
}
constexpr ParamInfo boolean(std::string_view id, std::string_view name) {
    return ParamInfo{id, ParamKind::Bool, name, 0.0f, 1.0f, 0.0f, kNoVariants};
}
constexpr ParamInfo choice(std::string_view id, std::string_view name,
                           std::span<const std::string_view> variants, float def) {
    return ParamInfo{id,  ParamKind::Choice, name, 0.0f, static_cast<float>(variants.size() - 1),
                     def, variants};
}

const std::array<ParamInfo, kParamCount> kInfos{{
    flt("input_gain", "Input", -24.0f, 24.0f, 0.0f),
    flt("output_gain", "Output", -24.0f, 24.0f, 0.0f),
    flt("time", "Time", 0.02f, 2.0f, 0.3f),
    flt("bpm", "BPM", 40.0f, 240.0f, 120.0f),
    boolean("sync", "Sync"),
    choice("division", "Division", kNoteDivisionNames, 1.0f),
    boolean("syncopated", "Syncopated"),
    flt("feedback", "Feedback", 0.0f, 1.1f, 0.38f),
    flt("mix", "Mix", 0.0f, 1.0f, 0.28f),
    flt("tone", "Tone", 200.0f, 20000.0f, 5000.0f),
    flt("drive", "Drive", 0.0f, 1.0f, 0.0f),
    boolean("reverse", "Reverse"),
    boolean("gate", "Gate"),
    choice("gate_division", "Gate Division", kNoteDivisionNames, 1.0f),
    ParamInfo{"gate_pattern", ParamKind::Int, "Gate Pattern", 0.0f, 65535.0f, 21845.0f, kNoVariants},
    boolean("ping_pong", "Ping Pong"),
    flt("vol_attack", "Vol Attack", 0.001f, 2.0f, 0.005f),
    flt("vol_decay", "Vol Decay", 0.001f, 2.0f, 0.4f),
    flt("vol_sustain", "Vol Sustain", 0.0f, 1.0f, 0.0f),
    flt("vol_release", "Vol Release", 0.001f, 2.0f, 0.25f),
    flt("vol_depth", "Vol Depth", 0.0f, 1.0f, 0.0f),
    flt("filter_attack", "Filter Attack", 0.001f, 2.0f, 0.005f),
    flt("filter_decay", "Filter Decay", 0.001f, 2.0f, 0.3f),
    flt("filter_sustain", "Filter Sustain", 0.0f, 1.0f, 0.0f),
    flt("filter_release", "Filter Release", 0.001f, 2.0f, 0.3f),
    flt("filter_depth", "Filter Depth", 0.0f, 6.0f, 0.0f),
    choice("pan_wave", "Pan Wave", kPanWaveNames, 0.0f),
    flt("pan_rate", "Pan Rate", 0.1f, 10.0f, 1.0f),
    boolean("pan_sync", "Pan Sync"),
    choice("pan_division", "Pan Division", kPanDivisionNames, 2.0f),
    flt("pan_depth", "Pan Depth", 0.0f, 1.0f, 0.0f),
    choice("sidechain_source", "Sidechain", kSidechainSourceNames, 0.0f),
    flt("sidechain_amount", "Amount", 0.0f, 24.0f, 6.0f),
    flt("sidechain_attack", "Attack", 0.1f, 200.0f, 8.0f),
    flt("sidechain_release", "Release", 10.0f, 1000.0f, 160.0f),
    flt("sidechain_hp", "SC Low Cut", 20.0f, 500.0f, 120.0f),
    boolean("sidechain_listen", "Listen"),
    boolean("bypass", "Bypass"),
}};

std::atomic<ParamTraceSink> g_trace_sink{nullptr};
std::atomic<void*> g_trace_user{nullptr};

// Clamps and, for the integral kinds, rounds a plain value into the range.
float conform(const ParamInfo& info, float plain) {
    if (std::isnan(plain)) {
        plain = info.min;
    }
    if (info.kind != ParamKind::Float) {
        plain = std::round(plain);
    }
    return std::clamp(plain, info.min, info.max);
}

} // namespace

const std::array<ParamInfo, kParamCount>& param_infos() {
    return kInfos;
}

const ParamInfo& param_info(ParamIndex index) {
    const auto i = static_cast<std::size_t>(index);
    if (i >= kParamCount) {
        fatal("parameter index out of range");
    }
    return kInfos[i];
}

float normalize_value(const ParamInfo& info, float plain) {
    if (std::isnan(plain)) {
        return 0.0f;
    }
    const double min = info.min;
    const double max = info.max;
    const double v = std::clamp(static_cast<double>(plain), min, max);
    return static_cast<float>((v - min) / (max - min));
}

float denormalize_value(const ParamInfo& info, float normalized) {
    double n = std::isnan(normalized) ? 0.0 : std::clamp(static_cast<double>(normalized), 0.0, 1.0);
    if (info.kind == ParamKind::Bool) {
        return n >= 0.5 ? 1.0f : 0.0f;
    }
    const double min = info.min;
    const double max = info.max;
    double plain = min + n * (max - min);
    if (info.kind != ParamKind::Float) {
        plain = std::round(plain);
    }
    return std::clamp(static_cast<float>(plain), info.min, info.max);
}

Param::Param(const ParamInfo& info) : info_(&info), value_(conform(info, info.default_value)) {
    smoother_.reset(value_.load());
}

std::int32_t Param::int_value() const {
    return static_cast<std::int32_t>(std::lround(float_value()));
}

bool Param::store(float plain) {
    return value_.exchange(plain, std::memory_order_relaxed) != plain;
}

bool Param::set_normalized(float normalized) {
    return store(denormalize_value(*info_, normalized));
}

bool Param::set_float(float plain) {
    return store(conform(*info_, plain));
}

bool Param::set_int(std::int32_t plain) {
    const double clamped = std::clamp(static_cast<double>(plain), static_cast<double>(info_->min),
                                      static_cast<double>(info_->max));
    return store(conform(*info_, static_cast<float>(clamped)));
}

void set_param_trace_sink(ParamTraceSink sink, void* user) {
    g_trace_user.store(user);
    g_trace_sink.store(sink);
}

std::shared_ptr<PluginParams> PluginParams::create() {
    return std::make_shared<PluginParams>();
}

PluginParams::PluginParams() {
    for (std::size_t i = 0; i < kParamCount; ++i) {
        params_[i] = std::make_unique<Param>(kInfos[i]);
        map_[i] = ParamMapEntry{kInfos[i].id, ParamHandle{kInfos[i].kind, params_[i].get()}, ""};
    }
}

Param& PluginParams::at(std::size_t index) {
    if (index >= kParamCount) {
        fatal("parameter index out of range");
    }
    return *params_[index];
}

const Param& PluginParams::at(std::size_t index) const {
    if (index >= kParamCount) {
        fatal("parameter index out of range");
    }
    return *params_[index];
}

bool PluginParams::index_of(std::string_view id, ParamIndex& out) {
    for (std::size_t i = 0; i < kParamCount; ++i) {
        if (kInfos[i].id == id) {
            out = static_cast<ParamIndex>(i);
            return true;
        }
    }
    return false;
}

const ParamInfo* PluginParams::find_info(std::string_view id) {
    ParamIndex index{};
    return index_of(id, index) ? &kInfos[static_cast<std::size_t>(index)] : nullptr;
}

Param* PluginParams::find(std::string_view id) {
    ParamIndex index{};
    return index_of(id, index) ? &at(index) : nullptr;
}

const Param* PluginParams::find(std::string_view id) const {
    ParamIndex index{};
    return index_of(id, index) ? &at(index) : nullptr;
}

void PluginParams::deserialize_fields(const std::map<std::string, std::string>& fields) {
    const ParamTraceSink sink = g_trace_sink.load();
    if (sink == nullptr) {
        return;
    }
    void* user = g_trace_user.load();
    for (const auto& [key, value] : fields) {
        sink("Unknown serialized field name: " + key, user);
    }
}

void PluginParams::reset_to_defaults() {
    for (auto& param : params_) {
        param->reset_to_default();
    }
}

} // namespace larkspur
