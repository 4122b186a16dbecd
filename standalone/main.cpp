// The standalone program: everything happens in the host's entry.
#include <string>
#include <vector>

#include "host/editor_window_host.h"
#include "host/standalone_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Before the first write: standard error may be a pipe that closes early.
    larkspur::platform::ignore_broken_pipe();
    std::vector<std::string> args = larkspur::platform::program_arguments(argc, argv);
    return larkspur::host::standalone_main(args, &larkspur::host::make_window_editor);
}
