#include "tests/support/subprocess.h"

#include <iostream>

namespace larkspur::test {

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const EnvChanges& env, std::chrono::milliseconds limit) {
    RunResult result;
    std::string error;
    auto child = ChildProcess::spawn(program, args, env, error);
    if (!child) {
        result.err = error;
        return result;
    }
    result.exit_code = child->wait_for(limit);
    if (!result.exit_code) {
        // A hang seen once in a loaded run is gone by the time anyone looks:
        // say where it stood now.
        std::cerr << program.filename().string() << " did not end within " << limit.count() << " ms\n"
                  << child->thread_stacks() << std::flush;
        child->kill();
        child->wait_for(std::chrono::milliseconds(5000));
    }
    result.out = child->stdout_text();
    result.err = child->stderr_text();
    return result;
}

std::filesystem::path built_program(const std::string& name) {
#if defined(_WIN32)
    return std::filesystem::path(LARKSPUR_BIN_DIR) / (name + ".exe");
#else
    return std::filesystem::path(LARKSPUR_BIN_DIR) / name;
#endif
}

} // namespace larkspur::test
