// The Linux bridge read by a real AT-SPI client: the test starts a session bus
// of its own (the accessibility bus launcher is started from it on demand),
// opens a real window on the test display and runs a pyatspi client against
// it, which turns the accessibility status on, reads the tree, follows the
// events the test provokes, sets the field's text through the editable-text
// interface and moves the focus. Without a session bus the window opens and
// runs with no bridge at all. Skipped when no test display is set.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "tests/support/display_lock.h"
#include "tests/ui/toolkit/accessibility/reader_sample.h"
#include "ui/toolkit/window/accessibility_bridge.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

extern char** environ;

// fontconfig keeps its configuration for the life of the process and never
// frees it; that is not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace larkspur::ui {
namespace {

using nlohmann::json;

// A child process with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;

    // `drop` names environment variables the child does not get; `quiet`
    // sends its standard error to /dev/null.
    static Child spawn(const std::vector<std::string>& args, const std::vector<std::string>& drop = {},
                       bool quiet = false) {
        Child c;
        int fds[2];
        if (pipe(fds) != 0) return c;
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool dropped = false;
            for (const auto& d : drop)
                if (entry.rfind(d + "=", 0) == 0) dropped = true;
            if (!dropped) env_strings.push_back(entry);
        }
        std::vector<char*> envp, argv;
        for (auto& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> arg_copy = args;
        for (auto& s : arg_copy) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        c.out = fdopen(fds[0], "r");
        return c;
    }
    std::string read_line() {
        char buf[8192];
        if (!out || !fgets(buf, sizeof buf, out)) return {};
        std::string s = buf;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    int wait() {
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        if (out) fclose(out);
        out = nullptr;
        return status;
    }
    void kill_and_wait() {
        if (pid > 0) kill(pid, SIGTERM);
        wait();
    }
};

// A private session bus. The accessibility bus launcher that it starts on
// demand gets no display, so it leaves the display's root window alone and
// clients find the accessibility bus through this session bus only.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        daemon_ =
            Child::spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {"DISPLAY"}, true);
        address_ = daemon_.read_line();
    }
    ~PrivateSessionBus() { daemon_.kill_and_wait(); }
    const std::string& address() const { return address_; }

private:
    Child daemon_;
    std::string address_;
};

class AtspiTest : public ::testing::Test {
protected:
    void open_window() {
        // The window takes the focus on the shared test display.
        lock_.emplace();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        ASSERT_TRUE(ui_backend_ensure().ok());
        root_ = make_root_component<sample::ReaderWindow>();
        auto made = root_.as<sample::ReaderWindow>().globals->window_adapter();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        adapter_ = made.value();
        native_ = native::native_window_of(*adapter_);
        ASSERT_NE(native_, nullptr);
        auto loop = native::NativeLoop::current();
        ASSERT_TRUE(loop.ok()) << loop.error();
        loop_ = loop.value();
        adapter_->show();
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        root_.reset();
        adapter_.reset();
        lock_.reset();
    }
    template <class Done> bool pump_until(Done done, int timeout_ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        EventLoop& loop = EventLoop::current();
        while (true) {
            loop.run_pending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop_->run_once(20);
        }
    }
    sample::ReaderWindow& window() { return root_.as<sample::ReaderWindow>(); }

    std::optional<test::DisplayLock> lock_;
    ComponentRef root_;
    Rc<WindowAdapter> adapter_;
    native::NativeWindow* native_ = nullptr;
    native::NativeLoop* loop_ = nullptr;
};

bool has(const json& list, const std::string& value) {
    for (const auto& v : list)
        if (v == value) return true;
    return false;
}

// First in the file: the process has not met a session bus yet.
TEST_F(AtspiTest, WithoutASessionBusTheWindowRunsWithNoBridge) {
    if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    open_window();
    window().status.text.set("Still here");
    EXPECT_TRUE(pump_until([&] { return native_->frames_rendered() > 0; }, 5000)) << "the window never drew";
    AccessibilityBridge* bridge = accessibility_bridge_of(*adapter_);
    ASSERT_NE(bridge, nullptr);
    EXPECT_FALSE(bridge->active());
    // Nothing was added to the loop's wait: no bus watch, no second main context.
    EXPECT_EQ(loop_->source(), nullptr);
}

TEST_F(AtspiTest, ClientReadsTheTreeFollowsChangesAndSetsTheField) {
    if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    open_window();
    ASSERT_TRUE(pump_until([&] { return native_->frames_rendered() > 0; }, 5000));
    AccessibilityBridge* bridge = accessibility_bridge_of(*adapter_);
    ASSERT_NE(bridge, nullptr);
    EXPECT_FALSE(bridge->active()) << "no client has asked yet";

    std::string app = platform::executable_path().stem().string();
    Child client = Child::spawn({"/usr/bin/python3", LARKSPUR_ATSPI_CLIENT, app});
    ASSERT_GT(client.pid, 0);
    std::mutex m;
    std::vector<json> lines;
    bool ended = false;
    EventLoopProxy proxy = EventLoop::current().proxy();
    std::thread reader([&] {
        while (true) {
            std::string line = client.read_line();
            if (line.empty()) break;
            json j = json::parse(line, nullptr, false);
            {
                std::lock_guard<std::mutex> lock(m);
                lines.push_back(j);
            }
            if (j.value("kind", "") == "ready")
                proxy.post([this] {
                    window().status.text.set("Level 2");
                    window().show_hint.set(true);
                });
        }
        std::lock_guard<std::mutex> lock(m);
        ended = true;
    });
    bool finished = pump_until(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return ended;
        },
        40000);
    if (!finished) kill(client.pid, SIGTERM);
    reader.join();
    int status = client.wait();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(bridge->active());

    std::vector<json> trees, events;
    bool set_ok = false, focus_ok = false, done = false;
    for (const json& j : lines) {
        if (j.contains("error")) ADD_FAILURE() << "client: " << j["error"];
        std::string kind = j.value("kind", "");
        if (kind == "tree") trees.push_back(j["nodes"]);
        if (kind == "event") events.push_back(j);
        if (kind == "set") {
            set_ok = j.value("ok", false);
            EXPECT_EQ(j.value("text", ""), "My Preset");
            EXPECT_EQ(j.value("caret", -1), 9) << "the caret after the new text";
            EXPECT_EQ(j.value("selections", -1), 0);
        }
        if (kind == "focus") focus_ok = j.value("ok", false);
        if (kind == "select") {
            EXPECT_TRUE(j.value("ok", false));
            EXPECT_EQ(j["selection"], json::array({3, 9}));
            EXPECT_EQ(j.value("caret", -1), 9);
        }
        if (kind == "done") done = true;
        if (kind == "frame") {
            EXPECT_EQ(j.value("name", ""), "Reader sample");
            EXPECT_EQ(j.value("role", ""), "frame");
        }
        if (kind == "app") {
            EXPECT_EQ(j.value("role", ""), "application");
        }
    }
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_TRUE(done);

    // The first read: the status text and the field, in tree order.
    const json& first = trees[0];
    ASSERT_EQ(first.size(), 2u) << first.dump();
    EXPECT_EQ(first[0]["role"], "label");
    EXPECT_EQ(first[0]["name"], "Ready");
    EXPECT_EQ(first[0]["text"], "Ready");
    EXPECT_TRUE(has(first[0]["states"], "showing"));
    EXPECT_TRUE(has(first[0]["states"], "visible"));
    EXPECT_FALSE(has(first[0]["states"], "focusable"));
    paint::PointF origin = native_->screen_origin();
    EXPECT_EQ(first[0]["extents"], json::array({int(origin.x) + 20, int(origin.y) + 20, 200, 24}));
    EXPECT_EQ(first[1]["role"], "entry");
    EXPECT_EQ(first[1]["name"], "Preset name");
    EXPECT_EQ(first[1]["text"], "");
    for (const char* s : {"editable", "enabled", "focusable", "sensitive", "single line"})
        EXPECT_TRUE(has(first[1]["states"], s)) << s;
    EXPECT_FALSE(has(first[1]["states"], "focused"));
    for (const char* i : {"Action", "Component", "EditableText", "Text"})
        EXPECT_TRUE(has(first[1]["interfaces"], i)) << i;
    EXPECT_FALSE(has(first[0]["interfaces"], "EditableText"));

    // The label change and the hint's arrival came as events.
    auto saw = [&](const std::string& type_prefix, const std::string& source) {
        for (const json& e : events)
            if (e.value("type", "").rfind(type_prefix, 0) == 0 && e.value("source", "") == source)
                return true;
        return false;
    };
    EXPECT_TRUE(saw("object:property-change:accessible-name", "Level 2"));
    EXPECT_TRUE(saw("object:text-changed:insert", "Level 2"));
    EXPECT_TRUE(saw("object:children-changed:add", "Reader sample"));

    // The text set through the interface reached the bound property, and the
    // focus moved to the field.
    EXPECT_TRUE(set_ok);
    EXPECT_TRUE(focus_ok);
    EXPECT_EQ(window().name.text.get_untracked(), "My Preset");
    EXPECT_EQ(window().name.anchor_position.get_untracked(), 3)
        << "the selection set through the text interface";
    EXPECT_EQ(window().name.cursor_position.get_untracked(), 9);
    EXPECT_TRUE(saw("object:state-changed:focused", "Preset name"));
    EXPECT_TRUE(saw("object:text-caret-moved", "Preset name"));
    const json& last = trees[1];
    ASSERT_EQ(last.size(), 3u) << last.dump();
    EXPECT_EQ(last[0]["name"], "Level 2");
    EXPECT_EQ(last[1]["text"], "My Preset");
    EXPECT_TRUE(has(last[1]["states"], "focused"));
    EXPECT_EQ(last[2]["name"], "SAVE AS");
    EXPECT_EQ(last[2]["role"], "label");
}

} // namespace
} // namespace larkspur::ui
#endif
