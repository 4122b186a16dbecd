// The standalone program's entry: logging, the command line, the backend
// choice, then one host run.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace larkspur::host {

class HostEditor;
// Makes the program's editor for one host run; null: the program has none.
using EditorFactory = std::unique_ptr<HostEditor> (*)();

// args[0] is the program path. Returns the process exit code: 0 after a normal
// run or help, 2 for a command-line error, 1 when the audio layout is refused
// or an explicitly chosen backend cannot start.
int standalone_main(std::span<const std::string> args, EditorFactory make_editor = nullptr);

} // namespace larkspur::host
