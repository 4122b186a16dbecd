// The program's editor window against other X clients: the window destroyed
// by another client, the program's connection killed (xkill), the server
// gone. Each ends the program as a close request does: exit code 0, the
// session log flushed, no crash on either of its X threads. Linux only.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/misuse_run.h"
#include "tests/support/private_x_display.h"

using namespace larkspur;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Kelvar Larkspur Neo";

enum class Blow { destroy_window, kill_client, end_server };

struct Outcome {
    std::optional<int> code;
    std::string err;
    std::string log;
};

// Whether the window carries a property of that name (the drop target's XdndAware).
bool has_property(Display* d, Window w, const char* name) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, AnyPropertyType,
                                          &actual, &format, &count, &after, &data) == Success &&
                       actual != None;
    if (data != nullptr) XFree(data);
    return found;
}

Outcome run_and(Blow blow) {
    test::PrivateXDisplay display;
    Outcome out;
    EXPECT_TRUE(display.name()) << "the private X server did not come up";
    if (!display.name()) return out;
    test::MisuseRun run;
    auto env = run.env();
    env.emplace_back("DISPLAY", *display.name());
    env.emplace_back("TMPDIR", run.dir().string());
    env.emplace_back("XDG_RUNTIME_DIR", run.dir().string());
    std::string error;
    auto child = test::ChildProcess::spawn(test::standalone_program(), {"-b", "dummy"}, env, error);
    EXPECT_NE(child, nullptr) << error;
    if (!child) return out;
    std::optional<Window> window;
    const bool shown =
        test::eventually(30s, [&] { return (window = display.find_viewable(kTitle)).has_value(); });
    EXPECT_TRUE(shown) << child->stderr_text();
    if (!shown) return out;
    // The drop target's thread and connection start a moment after the window
    // shows; the window is marked once they serve it.
    EXPECT_TRUE(
        test::eventually(10s, [&] { return has_property(display.connection(), *window, "XdndAware"); }))
        << "the window never became a drop target\n"
        << child->stderr_text();
    switch (blow) {
    case Blow::destroy_window: display.destroy(*window); break;
    case Blow::kill_client: display.kill_client_of(*window); break;
    case Blow::end_server: display.end_server(); break;
    }
    out.code = child->wait_for(15s);
    if (!out.code) child->interrupt();
    if (!out.code) out.code = child->wait_for(5s).has_value() ? std::optional<int>(-1) : std::nullopt;
    out.err = child->stderr_text();
    out.log = run.session_log_text();
    return out;
}

} // namespace

TEST(X11Connection, EachWayOfLosingTheWindowEndsTheProgramAsAClose) {
    if (!test::PrivateXDisplay::available()) GTEST_SKIP() << "no Xvfb for a display of our own";
    const std::vector<std::pair<Blow, const char*>> cases = {
        {Blow::destroy_window, "window destroyed by another client"},
        {Blow::kill_client, "connection killed"},
        {Blow::end_server, "server gone"},
    };
    for (const auto& [blow, what] : cases) {
        SCOPED_TRACE(what);
        const Outcome out = run_and(blow);
        ASSERT_TRUE(out.code.has_value()) << "still running\n" << out.err;
        EXPECT_EQ(*out.code, 0) << out.err;
        EXPECT_EQ(out.err.find("AddressSanitizer"), std::string::npos) << out.err;
        EXPECT_EQ(out.err.find("runtime error"), std::string::npos) << out.err;
        EXPECT_EQ(out.err.find("terminate called"), std::string::npos) << out.err;
        // The metrics writer ran to its end: the session's rows are there.
        EXPECT_NE(out.log.find("epoch_ms,"), std::string::npos) << out.log;
    }
}

#endif
