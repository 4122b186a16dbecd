// A small JACK client for the tests: output ports that play preloaded signals
// and input ports that record, both from the moment arm() is called, plus a
// transport timebase master with a fixed tempo and a way to change the
// server's buffer size. libjack is loaded at run time, as the program does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace larkspur::test {

class JackTestClient {
public:
    // Opens a client on the server named by JACK_DEFAULT_SERVER (never starts
    // one); nullptr with the reason in *error when that fails.
    static std::unique_ptr<JackTestClient> open(const std::string& name, int outputs, int inputs,
                                                std::size_t record_frames, std::string* error = nullptr);
    ~JackTestClient();

    // Before activate(): what output port i plays after arm(). With loop, the
    // signal repeats; otherwise silence follows it.
    void set_signal(int output, std::vector<float> signal, bool loop = false);
    bool activate();
    // Starts playing and recording at the next period.
    void arm();
    // "client:port" of our ports.
    std::string output_name(int output) const;
    std::string input_name(int input) const;
    bool connect(const std::string& from, const std::string& to);
    // Whether the server has these two ports (any clients') connected.
    bool connected(const std::string& port, const std::string& other) const;
    // The full names of the ports connected to this one.
    std::vector<std::string> connections(const std::string& port) const;
    // Frames recorded so far on every input (all the same length).
    std::size_t recorded() const;
    const std::vector<float>& recording(int input) const;
    // Becomes the timebase master with a valid bar/beat position at this tempo
    // and starts the transport.
    bool provide_tempo(double bpm);
    bool set_buffer_size(std::uint32_t frames);
    std::uint32_t buffer_size() const;
    double sample_rate() const;
    // Frames the client has seen since activation, every one of them.
    std::uint64_t frames_seen() const;
    // Xruns the server reported since activation.
    std::uint64_t xruns() const;

    struct Impl;

private:
    explicit JackTestClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A JACK server on the dummy driver under a private name, for the tests that
// stop a server or change its buffer size (never done to the shared one).
// Linux only; started through the shell.
class PrivateJackServer {
public:
    // nullopt when jackd is not there or did not come up.
    static std::unique_ptr<PrivateJackServer> start(const std::string& name, std::uint32_t period = 256);
    ~PrivateJackServer();
    const std::string& name() const { return name_; }
    // Terminates the server and waits for it to be gone, clients attached or not.
    void stop();
    // Stops and continues the server's process (SIGSTOP, SIGCONT): a frozen server.
    void freeze();
    void thaw();

private:
    void terminate();
    std::string name_;
    std::string pid_;
    bool stopped_under_clients_ = false;
    std::filesystem::path lock_; // held while this server lives
};

// The JACK_DEFAULT_SERVER of this process while alive; restores it after.
class ScopedJackServerName {
public:
    explicit ScopedJackServerName(const std::string& name);
    ~ScopedJackServerName();

private:
    std::optional<std::string> previous_;
};

bool jack_tests_enabled();

} // namespace larkspur::test
