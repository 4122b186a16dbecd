// The window behind a weak link held by one of its handlers or bindings.
// Handlers and bindings never keep the window alive; one that still runs
// after the window was dropped is a broken invariant and stops the program,
// naming which of the two it was.
#pragma once

#include "ui/editor/main_window.h"

namespace larkspur::ui {

enum class WindowLinkUse {
    callback, // a handler: "callback invoked on a dropped component"
    binding,  // a binding: "binding evaluated on dropped component"
};

// A strong reference to the window for the length of the call.
MainWindowStrong window_or_stop(const MainWindowWeak& link, WindowLinkUse use);

} // namespace larkspur::ui
