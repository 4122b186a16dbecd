// How the editor session reaches its window from other threads. The real port
// (editor_glue.h) posts closures to the UI thread, each carrying the window's
// UiHandle; a closure that finds the window gone, or runs elsewhere, does
// nothing. When no UI event loop runs, nothing is posted.
#pragma once

#include <optional>
#include <string>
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
    // A new preset list; with a current name, the window's current preset
    // becomes it and its save box is cleared.
    virtual void push_preset_list(std::vector<std::string> names, std::optional<std::string> current) = 0;
    // Every parameter value, read from the parameter set when the closure runs.
    virtual void push_all_params() = 0;
};

} // namespace larkspur::editor
