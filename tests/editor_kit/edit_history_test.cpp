/*
 * Tests how parameter changes become undo groups, and how undo and redo move between them. Most
 * tests drive a SessionRig: they make a host or window change, advance its clock by hand and call
 * loop_step, which settles quiet groups and carries out the history requests made since the last
 * pass. A group opens with its first change, keeps the state from before it, and settles once 600
 * ms pass without another. Host changes shortly after an undo or redo are taken for echoes of the
 * restored values and are not counted, while window edits are.
 */
#include <gtest/gtest.h>

#include "editor_kit/edit_history.h"
#include "session_fixture.h"

namespace larkspur::editor {
namespace {

using testing::SessionRig;

// The lookup result is used unchecked, so the id has to be one the rig defines.
float norm(SessionRig& rig, const char* id) {
    return rig.params->find(id)->normalized();
}

// The changes come 100 ms apart, well under the 600 ms of quiet, so each one prolongs the same
// group. The loop itself ends 100 ms after the last change, which the times below build on.
TEST(EditHistory, HostBurstMakesOneGroupThatSettlesAfterQuiet) {
    SessionRig rig;
    const PluginState before = rig.context->get_state();
    for (int i = 0; i < 20; ++i) { // every 100 ms for 2 s
        rig.host_change("mix", 0.3f + 0.01f * static_cast<float>(i));
        rig.session->loop_step();
        rig.clock->advance(ms(100));
    }
    EXPECT_EQ(rig.history().undo_size(), 1u);
    // The entry holds the state from before the first change, not one from within the burst.
    EXPECT_EQ(rig.history().undo_stack()[0], before);
    EXPECT_TRUE(rig.history().group_open());
    rig.clock->advance(ms(399)); // 499 ms after the last change
    rig.session->loop_step();
    EXPECT_TRUE(rig.history().group_open());
    rig.clock->advance(ms(101)); // 600 ms
    rig.session->loop_step();
    EXPECT_FALSE(rig.history().group_open());
    // Settling reads the plugin's state and keeps it as the current one, which a later group will
    // use as its starting point.
    EXPECT_EQ(rig.history().current(), rig.context->get_state());
}

// Uses EditHistory without the rig, so the edge can be tested to the nanosecond.
TEST(EditHistory, SettleAtSixHundredMsAndAChangeDuringTheReadKeepsTheGroupOpen) {
    PluginState start;
    start.version = "start";
    const Nanos t0 = ms(50'000);
    EditHistory history(start.clone(), t0);
    history.count_change(t0 + ms(1));
    // The change was at 1 ms, so this is 599.999999 ms of quiet, one nanosecond short. The line
    // below asks at 601 ms, exactly 600 after the change, and is due.
    EXPECT_FALSE(history.settle_due(t0 + ms(1) + ms(599) + Nanos(999'999)));
    EXPECT_TRUE(history.settle_due(t0 + ms(601)));

    // A change arrives while the state is being read: the read is discarded.
    PluginState read;
    read.version = "read";
    history.count_change(t0 + ms(601));
    // The change just counted at 601 ms leaves no quiet time, so the state handed in is dropped
    // and the group waits on.
    history.finish_settle(t0 + ms(601), read.clone());
    EXPECT_TRUE(history.group_open());
    EXPECT_EQ(history.current(), start);

    // 1201 - 601 = 600 ms of quiet, so this time the state is taken.
    history.finish_settle(t0 + ms(1201), read.clone());
    EXPECT_FALSE(history.group_open());
    EXPECT_EQ(history.current(), read);
}

TEST(EditHistory, SixtyFiveGroupsLeaveSixtyFour) {
    SessionRig rig;
    const PluginState first = rig.context->get_state();
    for (int g = 0; g < 65; ++g) {
        // The values run from 0.01 to 0.65, so every group starts from a different state and the
        // missing one can be told apart.
        rig.host_change("time", 0.01f * static_cast<float>(g + 1));
        // A full quiet period per round settles each group before the next change; shorter steps
        // would merge them into one.
        rig.clock->advance(ms(600));
        rig.session->loop_step();
    }
    const auto stack = rig.history().undo_stack();
    ASSERT_EQ(stack.size(), kHistoryLimit);
    EXPECT_NE(stack.front(), first); // the first group's pre-state is gone
}

TEST(EditHistory, UndoWithAnOpenGroupClosesItAndRestoresThePreGroupState) {
    SessionRig rig;
    const PluginState before = rig.context->get_state();
    rig.host_change("tone", 0.9f);
    // Taken while the group is still open. Undo has to save this state for redo before it restores
    // the earlier one.
    const PluginState during = rig.context->get_state();
    rig.history_request(false);
    // The clock has not moved, so the group cannot have settled by itself: the undo closed it.
    rig.session->loop_step();
    EXPECT_FALSE(rig.history().group_open());
    EXPECT_EQ(rig.context->get_state(), before);
    EXPECT_EQ(rig.history().current(), before);
    EXPECT_EQ(rig.history().redo_size(), 1u);
    // Redo brings back the state the group closed with.
    rig.history_request(true);
    rig.session->loop_step();
    EXPECT_EQ(rig.context->get_state(), during);
}

TEST(EditHistory, UndoThenRedoInOnePassEndsWhereItStarted) {
    SessionRig rig;
    rig.host_change("drive", 0.6f);
    rig.clock->advance(ms(600));
    rig.session->loop_step(); // settles
    const PluginState settled = rig.context->get_state();
    const auto undo_before = rig.history().undo_stack();
    // Both requests wait for the same pass and are carried out in the order they were made.
    rig.history_request(false);
    rig.history_request(true);
    rig.session->loop_step();
    EXPECT_EQ(rig.context->get_state(), settled);
    EXPECT_EQ(rig.history().undo_stack(), undo_before);
    EXPECT_EQ(rig.history().redo_size(), 0u);
    // Each request is applied to the plugin; the pair is not cancelled out beforehand.
    EXPECT_EQ(rig.context->set_state_calls, 2);
}

TEST(EditHistory, QuietTimeAfterAnApply) {
    SessionRig rig;
    rig.host_change("drive", 0.6f);
    rig.clock->advance(ms(600));
    rig.session->loop_step();
    rig.history_request(false);
    rig.session->loop_step();
    const Nanos last = rig.history().last_change();
    ASSERT_EQ(rig.history().undo_size(), 0u);

    rig.clock->advance(ms(200));
    rig.host_change("mix", 0.7f); // 200 ms after the apply: not counted
    EXPECT_FALSE(rig.history().group_open());
    // The ignored change leaves the time of the last change alone as well, so it cannot put off a
    // later settle, and the redo entry survives.
    EXPECT_EQ(rig.history().last_change(), last);
    EXPECT_EQ(rig.history().redo_size(), 1u);

    rig.clock->advance(ms(50)); // 250 ms
    // At 200 + 50 = 250 ms the quiet time is over. The change counts as a new edit, and the redo
    // entry goes because it no longer follows from the present state.
    rig.host_change("mix", 0.75f);
    EXPECT_TRUE(rig.history().group_open());
    EXPECT_EQ(rig.history().redo_size(), 0u);
}

TEST(EditHistory, RedoWithAnOpenGroupAndUndoOfNothingDoNothing) {
    SessionRig rig;
    rig.history_request(false);
    rig.session->loop_step();
    EXPECT_EQ(rig.context->set_state_calls, 0);
    // An undo with nothing to undo does not even read the plugin's state.
    EXPECT_EQ(rig.context->get_state_calls, 0);

    rig.host_change("drive", 0.6f);
    rig.clock->advance(ms(600));
    rig.session->loop_step();
    rig.history_request(false);
    rig.session->loop_step();
    // Past the quiet time, so that the next change is counted.
    rig.clock->advance(ms(300));
    rig.host_change("drive", 0.2f); // opens a group, clears redo
    rig.history_request(true);
    rig.session->loop_step();
    // The one call is the undo's; the redo added none.
    EXPECT_EQ(rig.context->set_state_calls, 1);
}

// Fault mended: the user's own edits in the window made no history, so undo
// and redo never reverted them.
TEST(EditHistory, WindowEditsAreUndoneAsOneGroupAndTheirEchoesLightNoFlag) {
    SessionRig rig;
    const float start = norm(rig, "feedback");
    for (float v : {0.40f, 0.45f, 0.50f}) {
        rig.window_change("feedback", v);
        rig.session->loop_step();
        // Feeds the plugin's reports of the edited values back to the session. They must neither
        // be marked as host changes nor start a group of their own.
        rig.deliver_reports();
        rig.clock->advance(ms(16));
    }
    EXPECT_FALSE(rig.host_stamped("feedback"));
    EXPECT_EQ(rig.history().undo_size(), 1u);
    rig.clock->advance(ms(600));
    rig.session->loop_step(); // settles with the plugin's state
    EXPECT_FLOAT_EQ(norm(rig, "feedback"), 0.5f);

    rig.history_request(false);
    rig.session->loop_step();
    EXPECT_NEAR(norm(rig, "feedback"), start, 1e-6);
    rig.history_request(true);
    // The redo runs 16 ms after the undo: the quiet time filters incoming changes and does not
    // hold up requests.
    rig.clock->advance(ms(16));
    rig.session->loop_step();
    EXPECT_NEAR(norm(rig, "feedback"), 0.5f, 1e-6);
}

TEST(EditHistory, AWindowEditRightAfterAnUndoIsRecordedAndClearsRedo) {
    SessionRig rig;
    rig.window_change("feedback", 0.40f);
    rig.session->loop_step();
    rig.deliver_reports();
    rig.clock->advance(ms(600));
    rig.session->loop_step();
    ASSERT_EQ(rig.history().undo_size(), 1u);

    rig.history_request(false); // undo
    rig.session->loop_step();
    ASSERT_EQ(rig.history().redo_size(), 1u);

    // 100 ms later, inside the quiet time that swallows the restored values' echoes.
    rig.clock->advance(ms(100));
    rig.window_change("mix", 0.8f);
    rig.session->loop_step();
    rig.deliver_reports();
    EXPECT_TRUE(rig.history().group_open());
    EXPECT_EQ(rig.history().redo_size(), 0u) << "a redo would silently replace the user's edit";
    EXPECT_EQ(rig.history().undo_size(), 1u);
}

TEST(EditHistory, EchoOfAnEditorValueMakesNoSecondEntry) {
    SessionRig rig;
    rig.window_change("time", 0.7f);
    rig.session->loop_step();
    rig.clock->advance(ms(700)); // the echo arrives after the group settled
    // Settles the group first, so the report below finds none open and would start a second if it
    // were counted.
    rig.session->loop_step();
    rig.deliver_reports();
    EXPECT_FALSE(rig.history().group_open());
    EXPECT_EQ(rig.history().undo_size(), 1u);
}

// Fault mended: an undo or redo whose state the plugin could not take (the
// audio side not answering) lost its history entry.
TEST(EditHistory, UndoOrRedoThatCannotBeDeliveredKeepsItsEntry) {
    SessionRig rig;
    const PluginState before = rig.context->get_state();
    rig.host_change("tone", 0.9f);
    rig.clock->advance(ms(600));
    rig.session->loop_step(); // settles
    const PluginState after = rig.context->get_state();

    // From here the plugin refuses every state it is given.
    rig.context->fail_set_state = true;
    rig.history_request(false);
    rig.session->loop_step();
    EXPECT_EQ(rig.history().undo_size(), 1u);
    EXPECT_EQ(rig.history().redo_size(), 0u);
    // The history still matches what the plugin holds, so the same undo can be asked for again.
    EXPECT_EQ(rig.history().current(), after);
    // The window is not told of new values either, since none were applied.
    EXPECT_EQ(rig.window->all_params, 0);

    rig.context->fail_set_state = false;
    rig.history_request(false);
    rig.session->loop_step();
    EXPECT_EQ(rig.context->get_state(), before);
    EXPECT_EQ(rig.history().undo_size(), 0u);
    ASSERT_EQ(rig.history().redo_size(), 1u);

    rig.context->fail_set_state = true;
    rig.history_request(true);
    rig.session->loop_step();
    // The same rule for redo: the entry stays where it was and nothing moves to the undo side.
    EXPECT_EQ(rig.history().undo_size(), 0u);
    EXPECT_EQ(rig.history().redo_size(), 1u);
    EXPECT_EQ(rig.history().current(), before);

    rig.context->fail_set_state = false;
    rig.history_request(true);
    rig.session->loop_step();
    EXPECT_EQ(rig.context->get_state(), after);
    // After both retries the stacks are back as they were before the first undo: one entry to
    // undo, none to redo.
    EXPECT_EQ(rig.history().undo_size(), 1u);
    EXPECT_EQ(rig.history().redo_size(), 0u);
}

} // namespace
} // namespace larkspur::editor
