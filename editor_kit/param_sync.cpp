/*
 * Thins out queued parameter changes, sends them to the host, and tells the reports those sends
 * cause from changes made elsewhere. A sender asks whether a value would move the parameter,
 * remembers it under its key, and then sets it. Each later report is matched against the
 * remembered values, which are kept oldest first per key.
 */
#include "editor_kit/param_sync.h"

#include <cmath>
#include <optional>

#include "editor_kit/param_table.h"

namespace larkspur::editor {

// A merged change keeps the place of its first occurrence and the value of its last: a=0.1, b=0.5,
// a=0.3 becomes a=0.3, b=0.5.
std::vector<ParamChange> latest_per_parameter(std::vector<ParamChange> queued) {
    std::vector<ParamChange> out;
    out.reserve(queued.size());
    for (ParamChange& change : queued) {
        bool merged = false;
        for (ParamChange& kept : out) {
            if (kept.id == change.id && kept.index == change.index) {
                kept.value = change.value;
                merged = true;
                break;
            }
        }
        if (!merged) {
            out.push_back(std::move(change));
        }
    }
    return out;
}

// take_echo looks values up by id alone, so a key that included the index would never match there.
std::string sent_key(std::string_view id, std::int32_t /*index*/) {
    return std::string(id);
}

bool is_echo(std::string_view id, float sent, float reported) {
    if (std::isnan(sent) || std::isnan(reported)) {
        return false;
    }
    if (id == "gate_pattern") {
        return gate_mask(sent) == gate_mask(reported);
    }
    return std::fabs(sent - reported) < kEchoTolerance;
}

Report take_echo(SentValues& sent, std::string_view id, float reported) {
    return sent.with([&](auto& map) {
        auto it = map.find(std::string(id));
        if (it == map.end()) {
            return Report::host_change;
        }
        std::vector<float>& values = it->second;
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (is_echo(id, values[k], reported)) {
                // Older values go with the match: with 0.2, 0.5, 0.7 outstanding, a report of 0.5
                // leaves 0.7 and is overtaken; 0.7 would empty the list and be a plain echo.
                values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                if (values.empty()) {
                    map.erase(it);
                    return Report::echo;
                }
                return Report::overtaken_echo;
            }
        }
        return Report::host_change;
    });
}

void remember_sent(SentValues& sent, const std::string& key, float value) {
    sent.with([&](auto& map) {
        std::vector<float>& values = map[key];
        values.push_back(value);
        // Past the cap the oldest value is forgotten, so its late report can count as a host
        // change.
        if (values.size() > kMaxOutstandingPerKey) {
            values.erase(values.begin());
        }
    });
}

bool send_changes_param(const SentValues& sent, const std::string& key, const Param& param, float value) {
    const float target = denormalize_value(param.info(), value);
    const std::optional<float> pending = sent.with([&](const auto& map) -> std::optional<float> {
        auto it = map.find(key);
        if (it == map.end() || it->second.empty()) {
            return std::nullopt;
        }
        return it->second.back();
    });
    // The last value still awaiting its echo takes precedence, since the parameter may not hold it
    // yet: going back from a pending 0.8 to the present 0.2 is still a change.
    const float before = pending ? denormalize_value(param.info(), *pending) : param.float_value();
    return target != before;
}

void apply_ui_param_change(GuiContext& context, PluginParams& params, std::string_view id, float v) {
    const EditorParam* row = find_editor_param(id);
    if (row == nullptr) {
        return;
    }
    const ParamHandle handle = params.handle(static_cast<ParamIndex>(row->index));
    // Must be the same conversion note_editor_send applies, or the echo would not match.
    const float value = sent_value(*row, v);
    context.begin_set_parameter(handle);
    context.set_parameter_normalized(handle, value);
    context.end_set_parameter(handle);
}

std::vector<std::pair<std::string, bool>> automation_flags(const HostChangeTimes& times, Nanos now) {
    return times.with([&](const auto& map) {
        std::vector<std::pair<std::string, bool>> flags;
        flags.reserve(map.size());
        for (const auto& [id, stamp] : map) {
            // A stamp newer than now counts as age zero.
            const Nanos age = now < stamp ? Nanos(0) : now - stamp;
            flags.emplace_back(id, age < kAutomationFlag);
        }
        return flags;
    });
}

} // namespace larkspur::editor
