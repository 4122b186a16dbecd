// The tests' own JACK client. JACK's headers are used for declarations only;
// libjack is loaded by absolute path like the program does.
#include "tests/support/jack_test_client.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace larkspur::test {

namespace {
// Lets tests play and record audio through a JACK server, and run short-lived servers of their
// own. A client is opened, given its signals, activated and then armed; from then on JACK's
// process callback plays the signals and fills the recordings, while the test thread follows
// progress through atomics. Every JACK call goes through one table of function pointers, bound on
// first use and shared by all clients. A private server is a background jackd known by its process
// id, and a lock folder in the temporary folder makes such servers run one after another.
struct Api {
    decltype(&::jack_client_open) client_open = nullptr;
    decltype(&::jack_client_close) client_close = nullptr;
    decltype(&::jack_port_register) port_register = nullptr;
    decltype(&::jack_port_get_buffer) port_get_buffer = nullptr;
    decltype(&::jack_port_name) port_name = nullptr;
    decltype(&::jack_set_process_callback) set_process_callback = nullptr;
    decltype(&::jack_activate) activate = nullptr;
    decltype(&::jack_set_xrun_callback) set_xrun_callback = nullptr;
    decltype(&::jack_connect) connect = nullptr;
    decltype(&::jack_port_by_name) port_by_name = nullptr;
    decltype(&::jack_port_connected_to) port_connected_to = nullptr;
    decltype(&::jack_port_get_all_connections) port_get_all_connections = nullptr;
    decltype(&::jack_free) free = nullptr;
    decltype(&::jack_set_timebase_callback) set_timebase_callback = nullptr;
    decltype(&::jack_transport_start) transport_start = nullptr;
    decltype(&::jack_set_buffer_size) set_buffer_size = nullptr;
    decltype(&::jack_get_buffer_size) get_buffer_size = nullptr;
    decltype(&::jack_get_sample_rate) get_sample_rate = nullptr;
    decltype(&::jack_set_error_function) set_error_function = nullptr;
    decltype(&::jack_set_info_function) set_info_function = nullptr;
};

[[maybe_unused]] void quiet(const char*) {}

// The two statics are set up once, on the first call, and a failure is kept too: later calls
// return nullptr without searching again. A partly bound table is never handed out, because the
// pointer is returned only when every symbol was found.
const Api* api() {
    static Api table;
    static bool loaded = [] {
#if defined(_WIN32)
        return false;
#else
        platform::LibraryHandle lib;
        for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib", "/usr/local/lib"}) {
            std::filesystem::path path = std::filesystem::path(dir) / "libjack.so.0";
            std::error_code ec;
            // The error-code overload keeps an unreadable folder from throwing; the search just
            // goes on to the next one. A library that exists but fails to load is passed over in
            // the same way.
            if (!std::filesystem::exists(path, ec)) continue;
            if (auto r = platform::load_library(path)) {
                lib = r.value();
                break;
            }
        }
        if (!lib) return false;
        // Casts to the slot's own type, so the signature comes from JACK's declaration. The false
        // result for a missing symbol ends the && chain below.
        auto bind = [&](auto& slot, const char* name) {
            slot =
                reinterpret_cast<std::remove_reference_t<decltype(slot)>>(platform::find_symbol(lib, name));
            return slot != nullptr;
        };
        bool ok =
            bind(table.client_open, "jack_client_open") && bind(table.client_close, "jack_client_close") &&
            bind(table.port_register, "jack_port_register") &&
            bind(table.port_get_buffer, "jack_port_get_buffer") && bind(table.port_name, "jack_port_name") &&
            bind(table.set_process_callback, "jack_set_process_callback") &&
            bind(table.activate, "jack_activate") &&
            bind(table.set_xrun_callback, "jack_set_xrun_callback") && bind(table.connect, "jack_connect") &&
            bind(table.port_by_name, "jack_port_by_name") &&
            bind(table.port_connected_to, "jack_port_connected_to") &&
            bind(table.port_get_all_connections, "jack_port_get_all_connections") &&
            bind(table.free, "jack_free") &&
            bind(table.set_timebase_callback, "jack_set_timebase_callback") &&
            bind(table.transport_start, "jack_transport_start") &&
            bind(table.set_buffer_size, "jack_set_buffer_size") &&
            bind(table.get_buffer_size, "jack_get_buffer_size") &&
            bind(table.get_sample_rate, "jack_get_sample_rate") &&
            bind(table.set_error_function, "jack_set_error_function") &&
            bind(table.set_info_function, "jack_set_info_function");
        // Set before any client is opened, so that failed opens, which are expected while probing
        // for a server, do not fill the test output.
        if (ok) {
            table.set_error_function(&quiet);
            table.set_info_function(&quiet);
        }
        return ok;
#endif
    }();
    return loaded ? &table : nullptr;
}
} // namespace

// The callbacks receive a raw pointer to this object, so it lives on the heap at a fixed address
// and has to outlast the JACK client.
struct JackTestClient::Impl {
    const Api* jack = nullptr;
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> outs, ins;
    std::vector<std::vector<float>> signals;
    std::vector<bool> loops;
    std::vector<std::vector<float>> records;
    std::size_t capacity = 0;
    // Set by the test thread and never cleared, as is armed: a client plays and records once in
    // its life.
    std::atomic<bool> arm_request{false};
    bool armed = false;       // process thread only
    std::uint64_t played = 0; // process thread only
    std::atomic<std::size_t> recorded{0};
    // Counts frames from activation on, armed or not, so it shows that the server is calling this
    // client even before a recording starts.
    std::atomic<std::uint64_t> seen{0};
    std::atomic<std::uint64_t> xruns{0};

    static int on_xrun(void* arg) {
        static_cast<Impl*>(arg)->xruns.fetch_add(1);
        return 0;
    }
    double bpm = 0.0;

    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        // Arming takes effect only at the start of a block, so playback and recording both begin
        // at that block's first frame and keep the same time base.
        if (!self->armed && self->arm_request.load()) {
            self->armed = true;
            self->played = 0;
        }
        for (std::size_t p = 0; p < self->outs.size(); ++p) {
            auto* out = static_cast<float*>(self->jack->port_get_buffer(self->outs[p], frames));
            const auto& sig = self->signals[p];
            for (jack_nframes_t i = 0; i < frames; ++i) {
                // Silence is the default: before arming, for an output without a signal, and after
                // the end of a signal that does not loop. The buffer is written in every block,
                // since JACK does not clear it.
                float v = 0.0f;
                if (self->armed && !sig.empty()) {
                    std::uint64_t k = self->played + i;
                    // With a looping signal of 480 samples, played at 256 and i at 230, k is 486
                    // and the sample taken is 486 % 480 = 6. Without looping the output is already
                    // silent there.
                    if (self->loops[p])
                        v = sig[k % sig.size()];
                    else if (k < sig.size())
                        v = sig[k];
                }
                out[i] = v;
            }
        }
        if (self->armed) {
            std::size_t at = self->recorded.load(std::memory_order_relaxed);
            // Cuts the last block to the room left. With a capacity of 1000 and blocks of 256 the
            // count goes 256, 512, 768, 1000, the fourth block copying 232 frames. After that n is
            // 0 and playback goes on without recording.
            std::size_t n = std::min<std::size_t>(frames, self->capacity - at);
            for (std::size_t p = 0; p < self->ins.size(); ++p) {
                auto* in = static_cast<const float*>(self->jack->port_get_buffer(self->ins[p], frames));
                std::memcpy(self->records[p].data() + at, in, n * sizeof(float));
            }
            // Stored after the samples are copied, with release order: a reader that sees the new
            // count through recorded() also sees the samples below it.
            self->recorded.store(at + n, std::memory_order_release);
            self->played += frames;
        }
        self->seen.fetch_add(frames);
        return 0;
    }

    // Reports bar 1, beat 1, tick 0 in every cycle, so the musical position never advances; the
    // tempo is the only value a test chooses.
    static void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        pos->valid = JackPositionBBT;
        pos->bar = 1;
        pos->beat = 1;
        pos->tick = 0;
        pos->bar_start_tick = 0.0;
        pos->beats_per_bar = 4.0f;
        pos->beat_type = 4.0f;
        pos->ticks_per_beat = 1920.0;
        pos->beats_per_minute = self->bpm;
    }
};

JackTestClient::JackTestClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The client is closed in the body, before impl_ is destroyed, so no callback can run on a freed
// Impl.
JackTestClient::~JackTestClient() {
    if (impl_->client) impl_->jack->client_close(impl_->client);
}

// Returns nullptr, with a reason in error if one was passed, when the library or the client is
// unavailable. The client comes back inactive: nothing is processed until activate().
std::unique_ptr<JackTestClient> JackTestClient::open(const std::string& name, int outputs, int inputs,
                                                     std::size_t record_frames, std::string* error) {
    const Api* jack = api();
    if (!jack) {
        if (error) *error = "libjack could not be loaded";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->jack = jack;
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server is running, rather than launching one
    // behind the test's back.
    impl->client = jack->client_open(name.c_str(), JackNoStartServer, &status);
    if (!impl->client) {
        if (error) *error = "jack_client_open failed, status " + std::to_string(static_cast<int>(status));
        return nullptr;
    }
    for (int i = 0; i < outputs; ++i) {
        std::string port = "out_" + std::to_string(i + 1);
        impl->outs.push_back(
            jack->port_register(impl->client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    }
    for (int i = 0; i < inputs; ++i) {
        std::string port = "in_" + std::to_string(i + 1);
        impl->ins.push_back(
            jack->port_register(impl->client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    impl->signals.resize(outputs);
    impl->loops.resize(outputs, false);
    impl->capacity = record_frames;
    // The full length is allocated here so that the process callback only copies and never
    // allocates. Frames not yet recorded read as 0.
    impl->records.assign(inputs, std::vector<float>(record_frames, 0.0f));
    jack->set_process_callback(impl->client, &Impl::process, impl.get());
    jack->set_xrun_callback(impl->client, &Impl::on_xrun, impl.get());
    return std::unique_ptr<JackTestClient>(new JackTestClient(std::move(impl)));
}

// Call this before arm(): the process callback reads the samples without a lock once armed. The
// output index starts at 0, while port names start at 1, so output 0 is "out_1".
void JackTestClient::set_signal(int output, std::vector<float> signal, bool loop) {
    impl_->signals[output] = std::move(signal);
    impl_->loops[output] = loop;
}

bool JackTestClient::activate() {
    return impl_->jack->activate(impl_->client) == 0;
}
void JackTestClient::arm() {
    impl_->arm_request.store(true);
}
std::string JackTestClient::output_name(int output) const {
    return impl_->jack->port_name(impl_->outs[output]);
}
std::string JackTestClient::input_name(int input) const {
    return impl_->jack->port_name(impl_->ins[input]);
}
// Takes full port names, "client:port", with the source first. JACK reports an existing connection
// as an error, so making the same one twice returns false the second time.
bool JackTestClient::connect(const std::string& from, const std::string& to) {
    return impl_->jack->connect(impl_->client, from.c_str(), to.c_str()) == 0;
}
bool JackTestClient::connected(const std::string& port, const std::string& other) const {
    jack_port_t* p = impl_->jack->port_by_name(impl_->client, port.c_str());
    return p && impl_->jack->port_connected_to(p, other.c_str());
}
// The port may belong to another client. An unknown port and a port without connections both give
// an empty list.
std::vector<std::string> JackTestClient::connections(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* p = impl_->jack->port_by_name(impl_->client, port.c_str());
    if (!p) return names;
    if (const char** all = impl_->jack->port_get_all_connections(impl_->client, p)) {
        for (const char** n = all; *n; ++n) names.emplace_back(*n);
        // The array belongs to the caller and must go back through JACK's own free; the names were
        // copied out first.
        impl_->jack->free(all);
    }
    return names;
}
std::size_t JackTestClient::recorded() const {
    return impl_->recorded.load(std::memory_order_acquire);
}
// While recording runs, only indices below recorded() may be read; the callback is still writing
// the ones above.
const std::vector<float>& JackTestClient::recording(int input) const {
    return impl_->records[input];
}
bool JackTestClient::provide_tempo(double bpm) {
    // Stored before the callback is registered, which may run as soon as JACK knows of it.
    impl_->bpm = bpm;
    // The 0 makes the request unconditional, so this client takes over even if another one already
    // provides the tempo.
    if (impl_->jack->set_timebase_callback(impl_->client, 0, &Impl::timebase, impl_.get()) != 0) return false;
    impl_->jack->transport_start(impl_->client);
    return true;
}
// The buffer size belongs to the server, so this changes the block length for every client
// attached to it.
bool JackTestClient::set_buffer_size(std::uint32_t frames) {
    return impl_->jack->set_buffer_size(impl_->client, frames) == 0;
}
std::uint32_t JackTestClient::buffer_size() const {
    return impl_->jack->get_buffer_size(impl_->client);
}
double JackTestClient::sample_rate() const {
    return impl_->jack->get_sample_rate(impl_->client);
}
std::uint64_t JackTestClient::xruns() const {
    return impl_->xruns.load();
}
std::uint64_t JackTestClient::frames_seen() const {
    return impl_->seen.load();
}

// ---- servers ----------------------------------------------------------------

ScopedJackServerName::ScopedJackServerName(const std::string& name)
    : previous_(platform::get_env("JACK_DEFAULT_SERVER")) {
    platform::set_env("JACK_DEFAULT_SERVER", name);
}
// The environment is process-wide, so nested scopes must end in reverse order for the outermost
// value to come back.
ScopedJackServerName::~ScopedJackServerName() {
    platform::set_env("JACK_DEFAULT_SERVER", previous_);
}

bool jack_tests_enabled() {
#if defined(_WIN32)
    return false;
#else
    // Only the presence of the variable counts, not its value. It is tested first, so without it
    // libjack is not even loaded.
    return platform::get_env("LARKSPUR_TEST_JACK").has_value() && api() != nullptr;
#endif
}

std::unique_ptr<PrivateJackServer> PrivateJackServer::start(const std::string& name, std::uint32_t period) {
#if defined(_WIN32)
    (void)name;
    (void)period;
    return nullptr;
#else
    auto server = std::unique_ptr<PrivateJackServer>(new PrivateJackServer());
    server->name_ = name;
    std::filesystem::path pid_file = platform::temp_dir() / (name + ".pid");
    // The shell puts jackd in the background and writes its process id to the file, so the command
    // returns at once. Its exit status says nothing about whether jackd came up; the probe below
    // finds that out.
    std::string command = "JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n '" + name +
                          "' -d dummy -r 48000 -p " + std::to_string(period) +
                          " >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "'";
    // Clients are opened without a server name, so this variable is what leads the probe to the
    // new server. The old value returns when start() ends.
    ScopedJackServerName scoped(name);
    server->lock_ = platform::temp_dir() / "larkspur-private-jackd.lock";
    // Servers starting and stopping at once disturb each other's clients
    // (status JackServerError); the tests' private servers take turns.
    auto lock_until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (true) {
        std::error_code ec;
        // Creating a folder is atomic and yields true only for the one process that made it, which
        // makes it usable as a lock.
        if (std::filesystem::create_directory(server->lock_, ec)) break;
        auto age = std::filesystem::file_time_type::clock::now() -
                   std::filesystem::last_write_time(server->lock_, ec);
        if (!ec && age > std::chrono::seconds(120))
            std::filesystem::remove(server->lock_, ec); // a crashed holder
        if (std::chrono::steady_clock::now() > lock_until) {
            // The destructor removes the folder named in lock_; clearing it leaves the other
            // holder's lock in place.
            server->lock_.clear();
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // JACK allows only a few servers per machine ("Too many servers already
    // active"); parallel tests take turns by retrying.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (std::system(command.c_str()) != 0) return nullptr;
        server->pid_.clear();
        std::ifstream(pid_file) >> server->pid_;
        std::filesystem::remove(pid_file);
        if (server->pid_.empty()) return nullptr;
        std::string alive = "kill -0 " + server->pid_ + " 2>/dev/null";
        // Ends early in two cases: a client could be opened, or the process is gone (kill -0 only
        // tests for existence). The second saves waiting the full 10 seconds for a server that
        // refused to start.
        bool up = wait_until(
            [&] {
                return JackTestClient::open("larkspur-probe", 0, 0, 0) != nullptr ||
                       std::system(alive.c_str()) != 0;
            },
            10000);
        // up is also true for a dead server, so the process is checked once more before success is
        // reported.
        if (up && std::system(alive.c_str()) == 0) {
            // Let the server finish closing the probe before real clients come.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return server;
        }
        server->terminate();
        // Waits 200 to 499 ms, varying with the clock, so that tests which failed together do not
        // retry in step.
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + platform::monotonic_ns() % 300));
    }
    return nullptr;
#endif
}

void PrivateJackServer::stop() {
    // Noted before terminate(), which clears pid_. The destructor uses the flag to decide whether
    // the registry entry needs to be given back.
    if (!pid_.empty()) stopped_under_clients_ = true;
    terminate();
}

// Suspends the process without ending it: clients stay attached to a server that no longer
// answers, until thaw().
void PrivateJackServer::freeze() {
    if (pid_.empty()) return;
    std::string stop = "kill -STOP " + pid_ + " 2>/dev/null";
    (void)std::system(stop.c_str());
}

void PrivateJackServer::thaw() {
    if (pid_.empty()) return;
    std::string cont = "kill -CONT " + pid_ + " 2>/dev/null";
    (void)std::system(cont.c_str());
}

// Harmless to repeat: pid_ is cleared at the end, and an empty one returns at once. stop()
// followed by the destructor relies on this.
void PrivateJackServer::terminate() {
    if (pid_.empty()) return;
    thaw(); // a frozen server would never see the request
    std::string kill = "kill -TERM " + pid_ + " 2>/dev/null";
    (void)std::system(kill.c_str());
    std::string alive = "kill -0 " + pid_ + " 2>/dev/null";
    wait_until([&] { return std::system(alive.c_str()) != 0; }, 10000);
    pid_.clear();
#if !defined(_WIN32)
    // Clients that outlived the server leave their semaphores behind.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
        std::string file = entry.path().filename().string();
        // The underscores on both sides match the whole server name, so cleaning up after "rig1"
        // leaves the files of "rig10" alone.
        if (file.rfind("jack_sem.", 0) == 0 && file.find("_" + name_ + "_") != std::string::npos) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
#endif
}

// A server stopped while clients are attached exits without leaving JACK's
// machine-wide registry of servers, which holds only a few entries and frees
// one only for a server of the same name. Starting it again and stopping it
// with no clients gives the entry back.
PrivateJackServer::~PrivateJackServer() {
    terminate();
    std::error_code ec;
    // Must come before start() below, which takes the same lock and would otherwise wait for this
    // object's own folder.
    if (!lock_.empty()) std::filesystem::remove(lock_, ec);
    if (!stopped_under_clients_) return;
    // Uses terminate() and not stop(), so the helper's flag stays false and its destructor does
    // not start yet another server.
    if (auto again = start(name_, 256)) again->terminate();
}

} // namespace larkspur::test
