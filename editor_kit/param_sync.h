// The rules of the two parameter roads that need no window: which queued
// changes leave in one pass, which reports are the editor's own echoes, and
// which automation flags are on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_kit/editor_clock.h"
#include "editor_kit/gui_context.h"
#include "editor_kit/session_types.h"

namespace larkspur::editor {

// A reported value within this distance of the value sent is its echo (strict).
inline constexpr float kEchoTolerance = 1e-4f;
// How long a host-side change lights its parameter's automation flag.
inline constexpr Nanos kAutomationFlag = ms(400);

// The changes of one pass with only the latest value per key, each at the
// place of that key's first change in the queue.
std::vector<ParamChange> latest_per_parameter(std::vector<ParamChange> queued);

// The key under which a change is remembered; this program has no indexed
// parameters, so it is the plain id.
std::string sent_key(std::string_view id, std::int32_t index);

// Whether the report v is the echo of the value sent. The gate pattern is a
// 16-bit mask travelling as mask / 65535, finer than the tolerance, so it is
// compared as its mask; everything else within kEchoTolerance. NaN never matches.
bool is_echo(std::string_view id, float sent, float reported);

// What a report from the plugin is to the editor.
enum class Report : std::uint8_t {
    host_change,    // matches no value the editor sent
    echo,           // of the newest value the editor sent under that key
    overtaken_echo, // of an older one: a newer value of the editor's is still on its way
};

// Echo check on the map: a report that matches an outstanding value retires
// it (and the older ones of that key) and is an echo; a report that matches
// none leaves them all in place.
Report take_echo(SentValues& sent, std::string_view id, float reported);

// Remembers a value the editor is about to send.
void remember_sent(SentValues& sent, const std::string& key, float value);

// Whether sending the normalised value `sent` would change the parameter: it
// differs from the newest value still on its way to the plugin, or, when none
// is, from the parameter's present value. A send that changes nothing makes
// no report, so it is neither remembered nor counted.
bool send_changes_param(const SentValues& sent, const std::string& key, const Param& param, float value);

// Sets one parameter through the editor context: begin, set normalised, end,
// with the value of the table's send column. An id outside the table: no call.
void apply_ui_param_change(GuiContext& context, PluginParams& params, std::string_view id, float v);

// The automation flag of every id in the map at `now`: on while the host's
// last change is younger than kAutomationFlag (a stamp after now counts as 0).
std::vector<std::pair<std::string, bool>> automation_flags(const HostChangeTimes& times, Nanos now);

} // namespace larkspur::editor
