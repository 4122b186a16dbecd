// The program's editor window flooded by another client of its display with
// pointer moves, as fast as the server takes them, all over the window: the
// program keeps hearing the stop file and SIGTERM, ends as asked with exit
// code 0, and its memory does not grow with the backlog (a flood once took it
// to 1.9 GB and half an hour of catching up, deaf to both). Linux only.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/misuse_run.h"
#include "tests/support/private_x_display.h"

using namespace larkspur;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Kelvar Larkspur Neo";

// Moves sent to `window` from a connection of its own until stopped.
class Flood {
public:
    Flood(const std::string& display, Window window) {
        // The window goes while the flood goes on: the sends that find it gone
        // are errors of no consequence (Xlib's default handler would end the test).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        thread_ = std::thread([this, display, window] {
            Display* d = XOpenDisplay(display.c_str());
            if (!d) return;
            XWindowAttributes attrs{};
            XGetWindowAttributes(d, window, &attrs);
            const int w = std::max(attrs.width, 1), h = std::max(attrs.height, 1);
            for (long n = 0; !stop_; ++n) {
                XEvent e{};
                e.xmotion.type = MotionNotify;
                e.xmotion.window = window;
                e.xmotion.root = DefaultRootWindow(d);
                // Across the whole window, so that the pointer is over another item every time.
                e.xmotion.x = int((n * 7919) % w);
                e.xmotion.y = int((n * 104729) % h);
                e.xmotion.same_screen = True;
                XSendEvent(d, window, False, PointerMotionMask, &e);
                if (n % 1000 == 0) XFlush(d);
                sent_ = n;
            }
            XCloseDisplay(d);
        });
    }
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
    long sent() const { return sent_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

bool has_property(Display* d, Window w, const char* name) {
    const Atom atom = XInternAtom(d, name, True);
    if (atom == None) return false;
    int count = 0;
    Atom* atoms = XListProperties(d, w, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) found |= atoms[i] == atom;
    if (atoms) XFree(atoms);
    return found;
}

long resident_kib(unsigned long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

enum class Ending { stop_file, sigterm };

struct Outcome {
    bool ran = false;
    std::optional<int> code;
    long rss_before_kib = 0, rss_flooded_kib = 0, sent = 0;
    std::string err;
};

Outcome flood_and_end(Ending ending) {
    Outcome out;
    test::PrivateXDisplay display;
    if (!display.name()) return out;
    test::MisuseRun run;
    auto env = run.env();
    env.emplace_back("DISPLAY", *display.name());
    env.emplace_back("TMPDIR", run.dir().string());
    env.emplace_back("XDG_RUNTIME_DIR", run.dir().string());
    // Under AddressSanitizer freed memory is held back (256 MB) before reuse,
    // which would count as growth here: a small hold-back in this run.
    const std::string asan = platform::get_env("ASAN_OPTIONS").value_or("");
    env.emplace_back("ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "quarantine_size_mb=8");
    std::string error;
    auto child = test::ChildProcess::spawn(test::standalone_program(), {"-b", "dummy"}, env, error);
    EXPECT_NE(child, nullptr) << error;
    if (!child) return out;
    out.ran = true;
    std::optional<Window> window;
    const bool shown =
        test::eventually(30s, [&] { return (window = display.find_viewable(kTitle)).has_value(); });
    EXPECT_TRUE(shown) << child->stderr_text();
    if (!shown) return out;
    // Started: its drop target is registered (a little after the window shows).
    const bool started =
        test::eventually(10s, [&] { return has_property(display.connection(), *window, "XdndAware"); });
    EXPECT_TRUE(started) << "the window never became a drop target";
    std::this_thread::sleep_for(500ms);
    out.rss_before_kib = resident_kib(child->id());
    {
        Flood flood(*display.name(), *window);
        std::this_thread::sleep_for(4s);
        out.rss_flooded_kib = resident_kib(child->id());
        if (ending == Ending::stop_file)
            std::ofstream(run.stop_file()) << "stop";
        else
            ::kill(pid_t(child->id()), SIGTERM);
        // Asked to end while the flood goes on.
        out.code = child->wait_for(20s);
        out.sent = flood.sent();
    }
    if (!out.code) out.err = "still running after 20 s\n";
    if (!out.code) child->kill();
    out.err += child->stderr_text();
    return out;
}

} // namespace

TEST(X11Flood, AFloodedWindowStillEndsAsAskedAndKeepsItsMemory) {
    for (Ending ending : {Ending::stop_file, Ending::sigterm}) {
        SCOPED_TRACE(ending == Ending::stop_file ? "the stop file" : "SIGTERM");
        const Outcome out = flood_and_end(ending);
        if (!out.ran) GTEST_SKIP() << "no Xvfb for a display of our own";
        ASSERT_TRUE(out.code.has_value()) << out.err;
        EXPECT_EQ(*out.code, 0) << out.err;
        EXPECT_GT(out.sent, 100000) << "the flood was no flood";
        // The program's queue of unread events must not grow with the flood.
        EXPECT_LT(out.rss_flooded_kib - out.rss_before_kib, 64 * 1024)
            << "KiB: " << out.rss_before_kib << " before, " << out.rss_flooded_kib << " flooded";
        EXPECT_EQ(out.err.find("AddressSanitizer"), std::string::npos) << out.err;
        EXPECT_EQ(out.err.find("runtime error"), std::string::npos) << out.err;
    }
}

#endif
