// The editor window's life on the UI thread with a headless toolkit window:
// shown only once the loop runs the show step, hidden (not destroyed) by the
// close button, taken down once by its closer, and the host's requests.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "editor_kit/editor_kit.h"
#include "editor_kit/ui_thread.h"
#include "platform/thread_role.h"
#include "tests/editor_kit/editor_log_fixture.h"
#include "tests/editor_kit/session_fixture.h"
#include "tests/editor_kit/ui_thread_fixture.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::editor {
namespace {

using testing::eventually;
using testing::on_ui;

// A window's toolkit adapter held from the test's thread. Its count is not
// atomic and belongs to the UI thread, which also keeps and lets go of the
// adapter itself: the hold is taken there and given back there.
class HeldAdapter {
public:
    HeldAdapter() = default;
    HeldAdapter(HeldAdapter&&) noexcept = default;
    // The old hold is given back on the UI thread before the new one moves in. Assigning straight
    // over it would drop its count from the test's thread.
    HeldAdapter& operator=(HeldAdapter&& other) noexcept {
        (void)give_back();
        rc_ = std::move(other.rc_);
        return *this;
    }
    // Waits for the UI thread to drop the hold. The result is ignored because a destructor has
    // nobody to report it to; a test that cares calls give_back() itself first.
    ~HeldAdapter() { (void)give_back(); }

    // UI thread.
    void hold(ui::WindowAdapter* adapter) { rc_ = ui::Rc<ui::WindowAdapter>(adapter); }

    // The test's thread may compare this pointer or test it for null. Calls on the adapter itself
    // belong inside on_ui, as the tests below do it.
    ui::WindowAdapter* get() const { return rc_.get(); }
    ui::WindowAdapter* operator->() const { return rc_.get(); }
    ui::WindowAdapter& operator*() const { return *rc_; }
    explicit operator bool() const { return bool(rc_); }

    // Lets go of it on the UI thread; false when that thread had ended (then
    // nothing else counts it any more and it goes here).
    bool give_back() {
        // With nothing held there is no trip to the UI thread, so the destructor costs nothing
        // after an explicit give_back().
        if (!rc_) return true;
        if (on_ui([this] { rc_.reset(); })) return true;
        rc_.reset();
        return false;
    }

private:
    ui::Rc<ui::WindowAdapter> rc_;
};

// The headless factory and the scale are process-wide, so two rigs alive together share them, and
// the first one destroyed clears the factory for both. Tests declare the rig before their editors
// and held adapters, so that those go first and the factory last.
struct WindowRig {
    WindowRig() {
        // Set before any spawn, since the window is made by whichever factory is installed at that
        // moment.
        set_editor_window_factory(&ui::HeadlessWindowAdapter::create);
        set_editor_scale(1.0f);
        params = PluginParams::create();
        kit = EditorKit{params, SidechainMeters::create()};
        // The context and the kit share one parameter object, so a change made through either
        // concerns the same values.
        context = std::make_shared<testing::FakeContext>(params);
        base.presets_path = platform::temp_dir() / "uithread-lifecycle-no-bank" / "presets.json";
    }
    // A null factory stands for the platform's real backend, which the tests on a display rely on.
    ~WindowRig() { set_editor_window_factory(nullptr); }

    Result<SpawnedEditor> spawn(SpawnOptions options) {
        return kit.spawn(context, std::nullopt, std::move(options));
    }

    // The toolkit window of the key's editor window, read on the UI thread.
    HeldAdapter adapter_of(std::uint64_t key) {
        // Stays empty when the key has no window, so callers assert on the result before using it.
        // Only the adapter is held: the strong window handle ends inside the task, so this hold
        // does not keep the editor window alive and weak handles to it can still expire.
        HeldAdapter out;
        EXPECT_TRUE(on_ui([&] {
            if (ui::MainWindowStrong w = find_window(key)) out.hold(editor_window_adapter(*w));
        }));
        return out;
    }
    bool visible(const HeldAdapter& a) {
        // Reads as hidden if the task never ran, and the expectation below reports that case
        // separately.
        bool v = false;
        EXPECT_TRUE(on_ui([&] { v = a->is_visible(); }));
        return v;
    }

    std::shared_ptr<PluginParams> params;
    EditorKit kit;
    std::shared_ptr<testing::FakeContext> context;
    SpawnOptions base;
};

TEST(UiThreadLifecycle, TheWindowIsHiddenUntilTheLoopRunsTheShowStep) {
    WindowRig rig;
    // -1 means the step has not run, 0 hidden and 1 visible. The UI thread writes these while the
    // test's thread polls them, hence the atomics.
    struct Seen {
        std::atomic<int> during_setup{-1};
        std::atomic<int> before_show{-1};
        std::atomic<int> after_show{-1};
    };
    // Shared with the callbacks, which the spawn options carry away and which may outlive this
    // test's locals.
    auto seen = std::make_shared<Seen>();
    SpawnOptions options = window_spawn_options(rig.base);
    // The stock callback is kept and called from the wrapper, so the window is still wired up as
    // usual and the test only looks on.
    auto install = options.install_close_handler;
    options.install_close_handler = [install, seen](ui::MainWindow& w, CloseSender close) {
        install(w, std::move(close));
        seen->during_setup = editor_window_adapter(w)->is_visible() ? 1 : 0;
    };
    auto show = options.after_show;
    // The stock step is what shows the window, so reading visibility on both sides of it pins the
    // change to that one call.
    options.after_show = [show, seen](const UiHandle& ui) {
        ui::MainWindowStrong w = ui.upgrade_here();
        seen->before_show = editor_window_adapter(*w)->is_visible() ? 1 : 0;
        show(ui);
        seen->after_show = editor_window_adapter(*w)->is_visible() ? 1 : 0;
    };
    auto spawned = rig.spawn(options);
    ASSERT_TRUE(spawned) << spawned.error();
    // after_show is written last, so once it has left -1 the other two values are final as well.
    ASSERT_TRUE(eventually([&] { return seen->after_show.load() != -1; }));
    EXPECT_EQ(seen->during_setup.load(), 0);
    EXPECT_EQ(seen->before_show.load(), 0);
    EXPECT_EQ(seen->after_show.load(), 1);

    auto adapter = rig.adapter_of(spawned->handle.window_key());
    ASSERT_TRUE(adapter);
    bool titled = false;
    ui::paint::SizeF size;
    ASSERT_TRUE(on_ui([&] {
        // The cast holds because the rig's factory makes headless adapters. The title is compared
        // on the UI thread and only the bool crosses over.
        titled = static_cast<ui::HeadlessWindowAdapter&>(*adapter).title() == kEditorTitle;
        size = adapter->size();
    }));
    EXPECT_TRUE(titled);
    // The design size at scale 1.0, which the rig sets. TheDpiScaleScalesTheWindow expects 1.5
    // times these numbers.
    EXPECT_EQ(size.width, 1056.0f);
    EXPECT_EQ(size.height, 709.0f);
}

TEST(UiThreadLifecycle, ACloseRequestSendsOneMessageAndOnlyHidesTheWindow) {
    WindowRig rig;
    auto spawned = rig.spawn(window_spawn_options(rig.base));
    ASSERT_TRUE(spawned) << spawned.error();
    const std::uint64_t key = spawned->handle.window_key();
    auto adapter = rig.adapter_of(key);
    ASSERT_TRUE(adapter);
    // The show step runs on a later pass of the loop. Without this wait the window could still be
    // hidden from the start, and the check after the close request would prove nothing.
    ASSERT_TRUE(eventually([&] { return rig.visible(adapter); }));

    bool may_close = false;
    ASSERT_TRUE(on_ui([&] { may_close = adapter->window().dispatch_close_requested(); }));
    EXPECT_TRUE(may_close);
    EXPECT_FALSE(rig.visible(adapter));
    bool alive = false;
    // The strong handle that find_window returns lives only within this expression, so it is also
    // let go on the UI thread.
    ASSERT_TRUE(on_ui([&] { alive = find_window(key) != nullptr; }));
    EXPECT_TRUE(alive) << "hidden, not destroyed: the closer takes it down";

    // The one message ends the wait, which posts the closer.
    ui::MainWindowWeak weak;
    // Weak, because a strong handle here would itself keep the window alive and the expiry below
    // would never come.
    ASSERT_TRUE(on_ui([&] { weak = find_window(key); }));
    EXPECT_TRUE(spawned->handle.wait().ok());
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
    // The toolkit window went with it: ours is the last reference.
    EXPECT_TRUE(eventually([&] {
        // Starts at 0, so a task that did not run cannot be mistaken for the expected count of 1.
        // The count is read on the UI thread because it is not atomic.
        std::uint32_t count = 0;
        on_ui([&] { count = adapter->use_count(); });
        return count == 1;
    }));
}

TEST(UiThreadLifecycle, TheCloseHandlerSendsExactlyOneMessagePerRequest) {
    WindowRig rig;
    // This editor is not used further, but it has to stay in scope for the tasks below to have a
    // running thread.
    auto running = rig.spawn({}); // the UI thread runs from the first spawn on
    ASSERT_TRUE(running) << running.error();
    // The test holds the receiving end itself, so it can count messages that a spawned editor's
    // handle would otherwise consume.
    auto [tx, rx] = Channel<CloseMessage>::make();
    ui::MainWindowStrong window;
    HeldAdapter adapter;
    // The handler keeps a reference to this counter, so it must outlive the window, which is reset
    // further down.
    int extra = 0;
    // The handler gets its own copy of the sender, moved in from the capture; the test's copy is
    // let go after the task.
    ASSERT_TRUE(on_ui([&, tx = tx]() mutable {
        window = ui::MainWindow::create().value();
        EXPECT_TRUE(install_close_requested_handler(*window, std::move(tx), [&] { ++extra; }));
        adapter.hold(editor_window_adapter(*window));
        adapter->show();
        adapter->window().dispatch_close_requested();
    }));
    tx.release();
    EXPECT_EQ(rx.receive(ms(1000)).status, Channel<CloseMessage>::Receiver::Status::message);
    // A second message would arrive as such here. Timeout is the expected answer: the channel is
    // still open, with nothing more in it.
    EXPECT_EQ(rx.receive(ms(50)).status, Channel<CloseMessage>::Receiver::Status::timeout);
    // Read after on_ui has returned, which orders it behind the increment made on the UI thread.
    EXPECT_EQ(extra, 1);
    ASSERT_TRUE(on_ui([&] {
        adapter->window().dispatch_close_requested(); // and again: one more
        EXPECT_FALSE(adapter->is_visible());
        // The window was made on the UI thread and is dropped there too. The message from the
        // request just above is already in the channel by then, so it can still be received
        // afterwards.
        window.reset();
    }));
    EXPECT_EQ(rx.receive(ms(1000)).status, Channel<CloseMessage>::Receiver::Status::message);
    // The window is gone: its toolkit window is hidden and released after that round.
    EXPECT_TRUE(eventually([&] {
        std::uint32_t count = 0;
        on_ui([&] { count = adapter->use_count(); });
        return count == 1;
    }));
    // Explicit, so that the test fails if the UI thread had already ended. The destructor would
    // swallow that answer.
    ASSERT_TRUE(adapter.give_back());
}

TEST(UiThreadLifecycle, TheUiThreadRunsInTheUiRole) {
    WindowRig rig;
    auto spawned = rig.spawn(window_spawn_options(rig.base));
    ASSERT_TRUE(spawned) << spawned.error();
    // Starts as a role that neither build expects, so an assignment that never happened cannot
    // pass.
    ThreadRole role = ThreadRole::audio;
    ASSERT_TRUE(on_ui([&] { role = current_thread_role(); }));
    // Builds without thread checks report no role at all, even on this thread.
    EXPECT_EQ(role, kThreadChecks ? ThreadRole::ui : ThreadRole::none);
}

TEST(UiThreadLifecycle, ACloserPostedTwiceRunsOnce) {
    WindowRig rig;
    auto spawned = rig.spawn(window_spawn_options(rig.base));
    ASSERT_TRUE(spawned) << spawned.error();
    const std::uint64_t key = spawned->handle.window_key();
    auto adapter = rig.adapter_of(key);
    ASSERT_TRUE(eventually([&] { return rig.visible(adapter); }));
    ui::MainWindowWeak weak;
    ASSERT_TRUE(on_ui([&] { weak = find_window(key); }));

    // Both closers are queued without waiting in between, so the second runs against a key whose
    // window the first has already taken down.
    ASSERT_TRUE(post_to_ui_thread([key] { run_window_closer(key); }));
    ASSERT_TRUE(post_to_ui_thread([key] { run_window_closer(key); }));
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
    // The held adapter can still be asked after its window has gone, which is why it was taken
    // before the closers were posted.
    EXPECT_FALSE(rig.visible(adapter));
    // Dropping the handle posts a third: it finds nothing either.
    spawned->session.reset();
    { SpawnedEditor gone = std::move(*spawned); }
    // An empty task serves as a barrier: once it has run, the closers queued before it have run
    // too, and the thread still answers.
    EXPECT_TRUE(on_ui([] {}));
}

TEST(UiThreadLifecycle, ASecondSpawnRunsIndependently) {
    WindowRig a;
    WindowRig b;
    auto first = a.spawn(window_spawn_options(a.base));
    auto second = b.spawn(window_spawn_options(b.base));
    ASSERT_TRUE(first && second);
    auto first_window = a.adapter_of(first->handle.window_key());
    auto second_window = b.adapter_of(second->handle.window_key());
    ASSERT_TRUE(first_window && second_window);
    // Two editors sharing one toolkit window would make the checks below meaningless.
    EXPECT_NE(first_window.get(), second_window.get());
    ASSERT_TRUE(eventually([&] { return a.visible(first_window) && b.visible(second_window); }));

    // The user closes the first: the second stays shown and open.
    ASSERT_TRUE(on_ui([&] { first_window->window().dispatch_close_requested(); }));
    EXPECT_TRUE(first->handle.wait().ok());
    const std::uint64_t second_key = second->handle.window_key();
    EXPECT_TRUE(eventually([&] {
        bool first_gone = false;
        // Looked up by key rather than through a weak handle: this also shows that the closed
        // window has left the registry.
        on_ui([&] { first_gone = find_window(first->handle.window_key()) == nullptr; });
        return first_gone;
    }));
    EXPECT_TRUE(b.visible(second_window));
    bool second_alive = false;
    ASSERT_TRUE(on_ui([&] { second_alive = find_window(second_key) != nullptr; }));
    EXPECT_TRUE(second_alive);
    // Its own knob still reaches its own session.
    ASSERT_TRUE(on_ui([&] { find_window(second_key)->param_changed(ui::SharedText("mix"), 0, 0.25f); }));
    // Exactly one value is expected; a change delivered twice would make the vector longer and
    // never match.
    EXPECT_TRUE(eventually([&] { return b.context->sets_of("mix") == std::vector<float>{0.25f}; }));
    EXPECT_TRUE(a.context->sets_of("mix").empty());
}

TEST(UiThreadLifecycle, ShowHideAndResizeRequestsReportWhetherTheyWerePosted) {
    // Declared before the rig so that it is destroyed after it, and the log stays in the temporary
    // folder for as long as the rig lives.
    larkspur::test::ScopedTempFolder temp;
    WindowRig rig;
    auto spawned = rig.spawn(window_spawn_options(rig.base));
    ASSERT_TRUE(spawned) << spawned.error();
    const std::uint64_t key = spawned->handle.window_key();
    auto adapter = rig.adapter_of(key);
    ASSERT_TRUE(eventually([&] { return rig.visible(adapter); }));
    UiHandle ui;
    // The thread id and the current event loop are those of the calling thread, so a handle built
    // on the test's thread would point at the wrong ones.
    ASSERT_TRUE(on_ui([&] {
        ui = UiHandle{std::this_thread::get_id(), ui::EventLoop::current().proxy(), find_window(key)};
    }));

    // True says only that the request was queued. Its effect comes later, so each one is polled
    // for.
    EXPECT_TRUE(post_hide_window(ui));
    EXPECT_TRUE(eventually([&] { return !rig.visible(adapter); }));
    EXPECT_TRUE(post_show_window(ui));
    EXPECT_TRUE(eventually([&] { return rig.visible(adapter); }));
    EXPECT_TRUE(post_resize_window(ui, 800, 600));
    ui::paint::SizeF size;
    // Both dimensions come from one reading, so once the width is 800 the height belongs to the
    // same resize.
    EXPECT_TRUE(eventually([&] {
        on_ui([&] { size = adapter->size(); });
        return size.width == 800.0f;
    }));
    EXPECT_EQ(size.height, 600.0f);
    // Only the resize leaves a line; hiding and showing log nothing.
    EXPECT_EQ(temp.log_lines(), std::vector<std::string>{"resize 800x600"});

    // No event loop to post to: nothing happens and the caller learns it.
    const UiHandle nowhere{ui.thread, ui::EventLoopProxy{}, ui.window};
    // The thread and the window are still valid here, so the empty proxy alone makes these fail.
    EXPECT_FALSE(post_show_window(nowhere));
    EXPECT_FALSE(post_resize_window(nowhere, 10, 10));
    EXPECT_FALSE(post_hide_window(nowhere));

    // The window taken down: requests still post, and do nothing.
    ASSERT_TRUE(post_to_ui_thread([key] { run_window_closer(key); }));
    EXPECT_TRUE(eventually([&] { return ui.window.expired(); }));
    EXPECT_TRUE(post_resize_window(ui, 640, 480));
    EXPECT_TRUE(post_show_window(ui));
    // Waits until the two requests have been handled; otherwise the unchanged log could just mean
    // they had not run yet.
    EXPECT_TRUE(on_ui([] {}));
    EXPECT_EQ(temp.log_lines(), std::vector<std::string>{"resize 800x600"});
    EXPECT_FALSE(rig.visible(adapter));
}

TEST(UiThreadLifecycle, HostingAWindowWithoutNativeWindowAndAfterItWentLogsAccordingly) {
    larkspur::test::ScopedTempFolder temp;
    WindowRig rig;
    auto spawned = rig.spawn(window_spawn_options(rig.base));
    ASSERT_TRUE(spawned) << spawned.error();
    const std::uint64_t key = spawned->handle.window_key();
    UiHandle ui;
    ASSERT_TRUE(on_ui([&] {
        ui = UiHandle{std::this_thread::get_id(), ui::EventLoop::current().proxy(), find_window(key)};
    }));
    // A headless window has no native window: the start line and the no-handle line.
    ASSERT_TRUE(post_reparent(ui, 0x1234));
    // The reparent step runs as a task of its own, so the log is read only after this barrier.
    ASSERT_TRUE(on_ui([] {}));
    EXPECT_EQ(temp.log_lines(),
              (std::vector<std::string>{"reparent inicio parent=0x1234", kNoNativeWindowMessage}));

    ASSERT_TRUE(post_to_ui_thread([key] { run_window_closer(key); }));
    ASSERT_TRUE(eventually([&] { return ui.window.expired(); }));
    ASSERT_TRUE(post_to_ui_thread([ui] { reparent_retry(ui, 0x1234); }));
    ASSERT_TRUE(on_ui([] {}));
    EXPECT_EQ(temp.log_lines().size(), 2u) << "a retry for a window that went does nothing";
}

TEST(UiThreadLifecycle, TheDpiScaleScalesTheWindow) {
    WindowRig rig;
    // After the rig, whose constructor sets 1.0, and before the spawn, which takes the scale for
    // its window.
    set_editor_scale(1.5f);
    auto spawned = rig.spawn(window_spawn_options(rig.base));
    // Put back before the assertion, so that a failed spawn does not leave 1.5 behind for the
    // tests that follow.
    set_editor_scale(1.0f);
    ASSERT_TRUE(spawned) << spawned.error();
    auto adapter = rig.adapter_of(spawned->handle.window_key());
    ui::paint::SizeF size;
    float content_scale = 0.0f, popup_scale = 0.0f;
    ASSERT_TRUE(on_ui([&] {
        size = adapter->size();
        content_scale = find_window(spawned->handle.window_key())->ui_scale.get();
        popup_scale = find_window(spawned->handle.window_key())->view.preset_menu.drawing_scale();
    }));
    // 1056 x 1.5 = 1584 and 709 x 1.5 = 1063.5; the logical size keeps its half pixel.
    EXPECT_EQ(size.width, 1584.0f);
    EXPECT_EQ(size.height, 1063.5f);
    // The design is drawn at 0.8, so at 1.5 the content scale is 1.2.
    EXPECT_FLOAT_EQ(content_scale, 0.8f * 1.5f) << "everything drawn scales with it";
    EXPECT_FLOAT_EQ(popup_scale, 0.8f * 1.5f) << "the preset popup with the design";
    set_editor_scale(-2.0f);
    EXPECT_EQ(editor_scale(), 1.0f);
    // NaN gets its own check because every ordered comparison with it is false, so a plain test
    // for values at or below zero would let it through.
    set_editor_scale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(editor_scale(), 1.0f);
}

TEST(UiThreadLifecycle, WithoutAToolkitWindowThereIsNoEditor) {
    WindowRig rig;
    // The plus turns the captureless lambda into the plain function pointer that the factory
    // setter is also given elsewhere.
    set_editor_window_factory(+[]() -> ui::UiResult<ui::Rc<ui::WindowAdapter>> {
        return ui::UiPlatformError{ui::UiPlatformError::Kind::no_platform, "no display"};
    });
    EditorWindowRun run;
    Result<void> opened = run.open(rig.kit, rig.context, rig.base);
    ASSERT_FALSE(opened.ok());
    // The toolkit's reason has to survive into the text the host gets.
    EXPECT_NE(opened.error().find("no display"), std::string::npos) << opened.error();
    EXPECT_EQ(run.session(), nullptr);
    // A run that never opened counts as closed, even with no time to wait, so a host's polling
    // loop ends at once.
    EXPECT_TRUE(run.wait_for_close(ms(0)));
}

TEST(UiThreadLifecycle, APollingHostSeesTheCloseAndTakesTheWindowDown) {
    WindowRig rig;
    EditorWindowRun run;
    ASSERT_TRUE(run.open(rig.kit, rig.context, rig.base).ok());
    ASSERT_NE(run.session(), nullptr);
    EXPECT_FALSE(run.wait_for_close(ms(20)));
    HeldAdapter adapter;
    ui::MainWindowWeak weak;
    // The run gives out no key here, so the registry is searched. Later matches overwrite earlier
    // ones, which leaves the window with the highest key.
    ASSERT_TRUE(eventually([&] {
        on_ui([&] {
            // The newest window is this run's.
            for (std::uint64_t key = 1; key < 10000; ++key) {
                if (ui::MainWindowStrong w = find_window(key)) {
                    weak = w;
                    adapter.hold(editor_window_adapter(*w));
                }
            }
        });
        // The null check comes first because visible() dereferences the adapter on the UI thread.
        return adapter && rig.visible(adapter);
    }));
    ASSERT_TRUE(on_ui([&] { adapter->window().dispatch_close_requested(); }));
    EXPECT_TRUE(run.wait_for_close(ms(2000)));
    // Seeing the close does not take the window down; the host's own call does, and it ends the
    // session too.
    run.close();
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
    EXPECT_EQ(run.session(), nullptr);
}

} // namespace
} // namespace larkspur::editor
