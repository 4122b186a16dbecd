// The JACK rig of whole-program tests: a source client whose four ports feed
// the program's In and Sidechain pairs, and a sink that records the source's
// In L (the time reference) with the program's two outputs; and what the tests
// read from the recording (the first sample above a level, the largest one).
// Linux only: it needs a JACK server (LARKSPUR_TEST_JACK).
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/jack_test_client.h"
#include "tests/support/wait_until.h"

namespace larkspur::test {

inline std::string unique_name(const std::string& stem) {
    return stem + "-" + std::to_string(platform::monotonic_ns() % 1000000000ull);
}

// The program's JACK client name, found through what it connected to our port.
inline std::string client_behind(JackTestClient& client, const std::string& our_port) {
    std::string name;
    wait_until(
        [&] {
            auto all = client.connections(our_port);
            if (all.empty()) return false;
            name = all.front().substr(0, all.front().rfind(':'));
            return true;
        },
        20000);
    return name;
}

inline std::size_t first_above(const std::vector<float>& v, std::size_t from, std::size_t to,
                               float threshold) {
    for (std::size_t i = from; i < to; ++i) {
        if (std::abs(v[i]) > threshold) return i;
    }
    return to;
}

// The index of the largest magnitude in [from, to).
inline std::size_t peak_at(const std::vector<float>& v, std::size_t from, std::size_t to) {
    std::size_t best = from;
    for (std::size_t i = from; i < to; ++i) {
        if (std::abs(v[i]) > std::abs(v[best])) best = i;
    }
    return best;
}

// A source of four ports (In L, In R, Sidechain L, Sidechain R) and a sink
// recording the source's In L (as a time reference) and the program's outputs.
struct Rig {
    std::string src_name = unique_name("lk-e2e-src");
    std::unique_ptr<JackTestClient> src, sink;
    std::string program_client;
    std::size_t length;

    explicit Rig(std::size_t frames) : length(frames) {
        src = JackTestClient::open(src_name, 4, 0, 0);
        sink = JackTestClient::open(unique_name("lk-e2e-sink"), 0, 3, frames);
    }
    bool ok() const { return src && sink; }
    std::string inputs_option() const {
        return src_name + ":out_1," + src_name + ":out_2," + src_name + ":out_3," + src_name + ":out_4";
    }
    // After the program is up: wires the sink and starts recording and playing.
    bool start() {
        program_client = client_behind(*sink, src_name + ":out_4");
        if (program_client.empty()) return false;
        if (!sink->connect(src->output_name(0), sink->input_name(0))) return false;
        if (!sink->connect(program_client + ":Out_1", sink->input_name(1))) return false;
        if (!sink->connect(program_client + ":Out_2", sink->input_name(2))) return false;
        sink->arm();
        if (!wait_until([&] { return sink->recorded() > 0; }, 5000)) return false;
        src->arm();
        return true;
    }
    // start(), then waits for the whole recording.
    bool record() {
        return start() && wait_until([&] { return sink->recorded() >= length; }, 60000);
    }
};

} // namespace larkspur::test
