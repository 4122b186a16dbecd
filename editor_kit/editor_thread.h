// Starting one of the editor host's own threads (the UI thread, a loop thread,
// a refresh helper). The editor cannot work without them, so a thread the
// system refuses to create stops the program with the reason.
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fatal.h"

namespace larkspur::editor {

template <typename F, typename... Args> std::thread start_editor_thread(F&& f, Args&&... args) {
    try {
        return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
    } catch (const std::system_error& e) {
        fatal(std::string("failed to spawn thread: ") + e.what());
    }
}

} // namespace larkspur::editor
