// The program's editor as the standalone host runs it: the editor kit made by
// the plugin's editor factory, the host's editor context, and the window run
// on the UI thread, with the host's main-thread notices going to its session.
#pragma once

#include <memory>

#include "host/standalone_host.h"

namespace larkspur::host {

// The EditorFactory of the program: an editor with a real window.
std::unique_ptr<HostEditor> make_window_editor();

} // namespace larkspur::host
