/*
 * Converts between plain and normalised values and keeps one atomic per parameter, built from the
 * kParamInfos table. The setters pass their input through conform or denormalize_value and end in
 * Param::store, so a stored value is in range and whole for the non-float kinds. PluginParams owns
 * the Param objects and keeps params_ and map_ in the table's order, so an index found by id fits
 * both.
 */
#include "plugin/plugin_params.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/fatal.h"

namespace larkspur {

namespace {

std::atomic<ParamTraceSink> g_trace_sink{nullptr};
std::atomic<void*> g_trace_user{nullptr};

// Clamps and, for the integral kinds, rounds a plain value into the range.
float conform(const ParamInfo& info, float plain) {
    // std::clamp would hand a NaN straight back, because its comparisons are false, so NaN becomes
    // the minimum first.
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
    return kParamInfos;
}

const ParamInfo& param_info(ParamIndex index) {
    const auto i = static_cast<std::size_t>(index);
    if (i >= kParamCount) {
        fatal("parameter index out of range");
    }
    return kParamInfos[i];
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

// Works in double so that little is lost before rounding. A choice with range 0 to 3 and a
// normalised 0.5 gives 1.5, which rounds to 2.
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
    // The exchange compares with the very value it replaced, so when two threads set the same new
    // value, the second gets false.
    return value_.exchange(plain, std::memory_order_relaxed) != plain;
}

bool Param::set_normalized(float normalized) {
    return store(denormalize_value(*info_, normalized));
}

bool Param::set_float(float plain) {
    return store(conform(*info_, plain));
}

bool Param::set_int(std::int32_t plain) {
    // A double holds a 32-bit integer exactly, so the limits are tested against the true number; a
    // float would turn 16777217 into 16777216.
    const double clamped = std::clamp(static_cast<double>(plain), static_cast<double>(info_->min),
                                      static_cast<double>(info_->max));
    return store(conform(*info_, static_cast<float>(clamped)));
}

void set_param_trace_sink(ParamTraceSink sink, void* user) {
    // User before sink: deserialize_fields loads them in the opposite order, so on the first
    // install a visible sink comes with its user pointer.
    g_trace_user.store(user);
    g_trace_sink.store(sink);
}

std::shared_ptr<PluginParams> PluginParams::create() {
    return std::make_shared<PluginParams>();
}

PluginParams::PluginParams() {
    for (std::size_t i = 0; i < kParamCount; ++i) {
        params_[i] = std::make_unique<Param>(kParamInfos[i]);
        // The handle holds a raw pointer to the heap object just made, which lasts as long as this
        // PluginParams.
        map_[i] = ParamMapEntry{kParamInfos[i].id, ParamHandle{kParamInfos[i].kind, params_[i].get()}, ""};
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
    // The match is exact; on a miss, out keeps the caller's value.
    for (std::size_t i = 0; i < kParamCount; ++i) {
        if (kParamInfos[i].id == id) {
            out = static_cast<ParamIndex>(i);
            return true;
        }
    }
    return false;
}

const ParamInfo* PluginParams::find_info(std::string_view id) {
    ParamIndex index{};
    return index_of(id, index) ? &kParamInfos[static_cast<std::size_t>(index)] : nullptr;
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
    // The stores are separate, so another thread can meet a half-reset set. The smoothers are left
    // as they were.
    for (auto& param : params_) {
        param->reset_to_default();
    }
}

} // namespace larkspur
