// The standalone program: everything happens in the host's entry.
#include <string>
#include <vector>

#include "host/standalone_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return larkspur::host::standalone_main(args);
}
