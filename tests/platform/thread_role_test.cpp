// The thread roles and their checks: compiled into the sanitizer build only,
// so elsewhere these tests say so and skip.
#include "platform/thread_role.h"

#include <gtest/gtest.h>

#include <thread>

namespace larkspur {
namespace {

TEST(ThreadRole, AScopeMarksItsThreadAndRestoresThePreviousRole) {
    if (!kThreadChecks) GTEST_SKIP() << "the thread checks are compiled into the sanitizer build only";
    EXPECT_EQ(current_thread_role(), ThreadRole::none);
    // An unmarked thread (a test's own, a helper) passes every check.
    expect_thread(ThreadRole::audio, "process_block");
    // The same unmarked thread passes as audio and as ui in turn: having no role is not treated as
    // having the wrong one.
    expect_thread(ThreadRole::ui, "set_ui_param_value");
    {
        const ScopedThreadRole audio(ThreadRole::audio);
        EXPECT_EQ(current_thread_role(), ThreadRole::audio);
        expect_thread(ThreadRole::audio, "process_block");
        expect_not_thread(ThreadRole::ui, "open_editor");
        {
            // Entering the role already held is allowed. When the inner scope ends, the thread
            // must be back in audio, not in none.
            const ScopedThreadRole nested(ThreadRole::audio); // callbacks nest
            EXPECT_EQ(current_thread_role(), ThreadRole::audio);
        }
        EXPECT_EQ(current_thread_role(), ThreadRole::audio);
        // Starts as audio, so the none expected below can only have been written by the new
        // thread.
        ThreadRole other = ThreadRole::audio;
        std::thread([&] { other = current_thread_role(); }).join();
        EXPECT_EQ(other, ThreadRole::none) << "a role belongs to its own thread";
    }
    EXPECT_EQ(current_thread_role(), ThreadRole::none);
}

TEST(ThreadRoleDeathTest, ABrokenRuleIsFatalAndNamesBothThreads) {
    if (!kThreadChecks) GTEST_SKIP() << "the thread checks are compiled into the sanitizer build only";
    // This style runs the test program afresh for each death test instead of only forking it,
    // which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The scope and the panic happen in the child process, so this thread's own role stays as it
    // was. The text is a regular expression, and its tail matches the varying source position.
    EXPECT_DEATH(
        {
            const ScopedThreadRole ui(ThreadRole::ui);
            expect_thread(ThreadRole::audio, "process_block");
        },
        "PANIC process_block belongs to the audio thread, called on the ui thread at .*");
    EXPECT_DEATH(
        {
            const ScopedThreadRole audio(ThreadRole::audio);
            expect_not_thread(ThreadRole::audio, "reconfigure");
        },
        "PANIC reconfigure must not run on the audio thread");
    // No check is called here: the second scope's constructor itself panics, because main may not
    // turn into audio the way audio may nest in audio.
    EXPECT_DEATH(
        {
            const ScopedThreadRole main(ThreadRole::main);
            const ScopedThreadRole audio(ThreadRole::audio);
        },
        "PANIC the audio thread's role entered on the main thread");
}

// Needs no skip, since the names do not depend on the checks being compiled in.
TEST(ThreadRole, Names) {
    EXPECT_STREQ(thread_role_name(ThreadRole::none), "none");
    EXPECT_STREQ(thread_role_name(ThreadRole::audio), "audio");
    EXPECT_STREQ(thread_role_name(ThreadRole::main), "main");
    EXPECT_STREQ(thread_role_name(ThreadRole::ui), "ui");
}

} // namespace
} // namespace larkspur
