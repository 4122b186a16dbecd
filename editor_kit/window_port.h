// How the editor session reaches its window from other threads. The real port
// (editor_glue.h) posts closures to the UI thread, each carrying the window's
// UiHandle; a closure that finds the window gone, or runs elsewhere, does
// nothing. When no UI event loop runs, nothing is posted.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor_kit/session_types.h"

namespace larkspur::editor {

class WindowPort {
public:
    virtual ~WindowPort() = default;
    // One value into the window property of its id.
    virtual void push_param(std::string id, float value) = 0;
    // Several values, each written once, in order.
    virtual void push_batch(std::vector<ParamChange> entries) = 0;
    // The values the window reported and the loop has just sent: written as
    // push_batch does, except where the window has reported another value for
    // that id since (its newer value is on its way). By default, push_batch.
    virtual void push_sent(std::vector<ParamChange> entries) { push_batch(std::move(entries)); }
    // The plugin's report of the newest value sent for the id: written as
    // push_param does, except where the window has reported another value
    // since. By default, push_param.
    virtual void push_echo(std::string id, float value) { push_param(std::move(id), value); }
    // A new preset list; with a current name, the window's current preset
    // becomes it and its save box is cleared.
    virtual void push_preset_list(std::vector<std::string> names, std::optional<std::string> current) = 0;
    // Every parameter value, read from the parameter set when the closure runs.
    virtual void push_all_params() = 0;
};

} // namespace larkspur::editor
