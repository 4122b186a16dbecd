// The standalone program: everything happens in the host's entry.
#include <string>
#include <vector>

#include "host/editor_window_host.h"
#include "host/standalone_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // First of all: an interrupt or hang-up during the start (a script that
    // starts the program and stops it at once) is then taken, and honoured
    // once the host runs, instead of ending the program on the spot or, when
    // the script started it in the background, being lost.
    larkspur::platform::install_interrupt_handler();
    // Before the first write: standard error may be a pipe that closes early.
    larkspur::platform::ignore_broken_pipe();
    std::vector<std::string> args = larkspur::platform::program_arguments(argc, argv);
    return larkspur::host::standalone_main(args, &larkspur::host::make_window_editor);
}
