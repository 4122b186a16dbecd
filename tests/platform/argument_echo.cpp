// A child program for the platform tests: prints what program_arguments()
// gives it, one argument a line as hexadecimal UTF-8 bytes (so that no console
// or pipe code page can change what the test reads back).
#include <cstdio>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
    for (const std::string& arg : larkspur::platform::program_arguments(argc, argv)) {
        for (unsigned char c : arg) std::printf("%02x", c);
        std::printf("\n");
    }
    return 0;
}
