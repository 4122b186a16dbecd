#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor_kit/editor_log.h"
#include "editor_kit/param_table.h"
#include "editor_kit/preset_commands.h"
#include "editor_kit/presets/preset_bank_file.h"
#include "platform/utf8.h"
#include "session_fixture.h"
#include "tests/editor_kit/editor_log_fixture.h"

namespace larkspur::editor {
namespace {

using testing::SessionRig;

// The folders this test program made, removed when it ends.
struct MadeFolders {
    std::vector<std::filesystem::path> roots;
    ~MadeFolders() {
        std::error_code ec;
        for (const auto& root : roots) std::filesystem::remove_all(root, ec);
    }
};

std::filesystem::path fresh_dir(const char* name) {
    static MadeFolders made;
    const auto root = platform::temp_dir() / ("edhost-presets-" + std::to_string(platform::monotonic_ns()));
    made.roots.push_back(root);
    auto dir = root / name;
    std::filesystem::create_directories(dir);
    return dir;
}

PluginState state_with(SessionRig& rig, const char* id, float normalized) {
    const float old = rig.params->find(id)->normalized();
    rig.params->find(id)->set_normalized(normalized);
    PluginState s = rig.context->get_state();
    rig.params->find(id)->set_normalized(old);
    return s;
}

std::string factory_name(std::size_t i) {
    return std::string(FACTORY_PRESETS[i].name);
}

// Of two presets with one name, stepping on from the second used to land on
// it again forever (the step looked the name up from the start).
TEST(PresetCommands, StepFromTheSecondOfTwoEqualNamesGoesOn) {
    const std::vector<std::string> list = {"A", "Twin", "B", "Twin", "C"};
    EXPECT_EQ(step_position(list, "Twin", 1, 3), 4u);
    EXPECT_EQ(step_position(list, "Twin", -1, 3), 2u);
    EXPECT_EQ(step_position(list, "Twin", 1, 1), 2u);
    EXPECT_EQ(step_position(list, "Twin", 1, std::nullopt), 2u) << "without a position: the first";
    EXPECT_EQ(step_position(list, "Twin", 1, 2), 2u) << "a position whose name no longer matches is ignored";
    EXPECT_EQ(step_position(list, "Twin", 1, 99), 2u);

    SessionRig rig;
    rig.session->shared().preset_bank->with([&](auto& bank) {
        bank.push_back({"Twin", rig.context->get_state()});
        bank.push_back({"Twin", rig.context->get_state()});
        bank.push_back({"Last", rig.context->get_state()});
    });
    rig.preset(SelectPreset{factory_name(11)});
    rig.session->loop_step();
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        rig.preset(StepPreset{1});
        rig.session->loop_step();
        seen.push_back(rig.session->current_preset_name());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Twin", "Twin", "Last", "Init Echo", factory_name(0)}));
}

TEST(PresetCommands, StepPositionWrapsBothWays) {
    const std::vector<std::string> list = {"Init Echo", "a", "b", "c"};
    EXPECT_EQ(step_position(list, "Init Echo", -1), 3u);
    EXPECT_EQ(step_position(list, "c", 1), 0u);
    EXPECT_EQ(step_position(list, "a", 0), 1u);
    EXPECT_EQ(step_position(list, "b", -9), 1u);
    EXPECT_EQ(step_position(list, "gone", 1), 1u); // not in the list: from position 0
    EXPECT_EQ(step_position(list, "a", std::numeric_limits<std::int64_t>::min()), 1u);
    EXPECT_EQ(step_position({}, "a", 1), std::nullopt);
}

TEST(PresetCommands, SaveNameTrimsAndGeneratesNames) {
    std::vector<Preset> bank;
    EXPECT_EQ(save_name("  Warm Dub \t", bank), "Warm Dub");
    EXPECT_EQ(save_name("\xE3\x80\x80Warm\xE3\x80\x80", bank), "Warm"); // U+3000 both sides
    for (const char* typed : {"", "   ", "Init Echo", "CLASICO | Dub Pocket"}) {
        EXPECT_EQ(save_name(typed, bank), "Preset 1") << typed;
    }
    bank.push_back(Preset{"Preset 1", {}});
    EXPECT_EQ(save_name("Init Echo", bank), "Preset 2");
    EXPECT_EQ(save_name(" Init Echo ", bank), "Preset 2"); // trimmed before the check
    EXPECT_EQ(save_name("clasico | dub pocket", bank), "clasico | dub pocket");
}

TEST(PresetCommands, ResolutionPrefersFactoryThenInitThenUser) {
    SessionRig rig;
    const PluginState initial = rig.context->get_state();
    const std::vector<Preset> bank = {
        {factory_name(1), state_with(rig, "mix", 0.9f)},
        {"Init Echo", state_with(rig, "mix", 0.8f)},
        {"Mine", state_with(rig, "mix", 0.7f)},
        {"Mine", state_with(rig, "mix", 0.6f)},
    };
    auto r = resolve_preset(factory_name(1), bank, initial);
    ASSERT_TRUE(std::holds_alternative<const FactoryPreset*>(r));
    EXPECT_EQ(std::get<const FactoryPreset*>(r)->name, factory_name(1));
    r = resolve_preset("Init Echo", bank, initial);
    ASSERT_TRUE(std::holds_alternative<PluginState>(r));
    EXPECT_EQ(std::get<PluginState>(r), initial);
    r = resolve_preset("Mine", bank, initial);
    ASSERT_TRUE(std::holds_alternative<PluginState>(r));
    EXPECT_EQ(std::get<PluginState>(r), bank[2].state); // the first of that name
    EXPECT_TRUE(std::holds_alternative<NoPreset>(resolve_preset("Mine ", bank, initial)));
}

TEST(PresetCommands, StepFromInitGoesToTheLastEntryAndPastTheEnd) {
    SessionRig rig;
    rig.preset(StepPreset{-1});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), factory_name(11));
    ASSERT_EQ(rig.window->lists.size(), 1u);
    EXPECT_EQ(rig.window->lists[0].names.size(), 13u);
    EXPECT_EQ(rig.window->lists[0].current, factory_name(11));
    rig.preset(StepPreset{1});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), "Init Echo");

    rig.session->shared().preset_bank->with([&](auto& bank) {
        bank.push_back({"Mine", rig.context->get_state()});
    });
    rig.preset(StepPreset{-1});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), "Mine");
}

TEST(PresetCommands, StepFromANameNoLongerListedSelectsTheFirstFactoryPreset) {
    SessionRig rig;
    rig.session->shared().current_preset_name->with([](std::string& n) { n = "Deleted"; });
    rig.preset(StepPreset{1});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), factory_name(0));
}

TEST(PresetCommands, StepZeroReappliesTheCurrentPreset) {
    SessionRig rig;
    rig.preset(SelectPreset{"CLASICO | Tape Quarter"});
    rig.session->loop_step();
    const auto sets = rig.context->calls().size();
    rig.params->find("mix")->set_normalized(0.9f);
    rig.preset(StepPreset{0});
    rig.session->loop_step();
    EXPECT_GT(rig.context->calls().size(), sets);
    EXPECT_FLOAT_EQ(rig.params->find("mix")->normalized(), 0.32f);
}

TEST(PresetCommands, FactoryPresetChangesOnlyItsParametersAndItsReportsAreEchoes) {
    SessionRig rig;
    const float time_before = rig.params->find("time")->normalized();
    rig.preset(SelectPreset{"CLASICO | Tape Quarter"});
    rig.session->loop_step();
    EXPECT_TRUE(rig.params->find("sync")->bool_value());
    EXPECT_FLOAT_EQ(rig.params->find("time")->normalized(), time_before);
    // Fault mended: entries were remembered only after they were applied, and
    // the report (from another thread) could come first and count as a host change.
    rig.deliver_reports();
    for (const auto& p : editor_params()) EXPECT_FALSE(rig.host_stamped(std::string(p.id))) << p.id;
    EXPECT_EQ(rig.session->current_preset_name(), "CLASICO | Tape Quarter");
    ASSERT_EQ(rig.window->batches.size(), 1u);
    EXPECT_EQ(rig.window->batches[0].size(), 7u);
}

// The same with the report arriving inside the set call, as it may from the
// audio side: every entry must already be remembered when it is sent.
TEST(PresetCommands, FactoryEntriesAreRememberedBeforeTheyAreSent) {
    SessionRig rig;
    rig.context->report_inline = [&](std::string id, float v) { rig.session->param_value_changed(id, v); };
    rig.preset(SelectPreset{"CREATIVO | Reverse Ambience"});
    rig.session->loop_step();
    for (const auto& p : editor_params()) EXPECT_FALSE(rig.host_stamped(std::string(p.id))) << p.id;
    EXPECT_TRUE(rig.session->shared().sent_values->with([](const auto& m) { return m.empty(); }));
}

// An entry for every indexed copy (index -1) addresses nothing here: this
// parameter set has no indexed copies, so it is neither sent nor shown.
TEST(PresetCommands, EntriesForEveryIndexedCopyAreNeitherSentNorShown) {
    SessionRig rig;
    const PresetEntry entries[] = {{"mix", -1, 0.9f}, {"tone", 0, 0.7f}};
    rig.session->apply_entries(entries);
    EXPECT_TRUE(rig.context->sets_of("mix").empty());
    EXPECT_EQ(rig.context->sets_of("tone"), std::vector<float>{0.7f});
    ASSERT_EQ(rig.window->batches.size(), 1u);
    ASSERT_EQ(rig.window->batches[0].size(), 1u);
    EXPECT_EQ(rig.window->batches[0][0].id, "tone");
}

TEST(PresetCommands, GatePatternOfAFactoryPresetArrivesExactly) {
    SessionRig rig;
    rig.preset(SelectPreset{"EXTRAVAGANTE | Reverse Gate"});
    rig.session->loop_step();
    EXPECT_EQ(rig.params->find("gate_pattern")->int_value(), 0x0F0F);
}

TEST(PresetCommands, InitEchoRestoresTheOpeningStateAndUnknownNamesDoNothing) {
    SessionRig rig;
    rig.params->find("tone")->set_normalized(0.9f);
    rig.preset(SelectPreset{"No Such Preset"});
    rig.session->loop_step();
    ASSERT_EQ(rig.window->lists.size(), 1u);
    EXPECT_EQ(rig.window->lists[0].current, std::nullopt);
    EXPECT_EQ(rig.context->set_state_calls, 0);

    rig.preset(SelectPreset{"Init Echo"});
    rig.session->loop_step();
    EXPECT_EQ(rig.context->get_state(), rig.session->initial_state());
    EXPECT_EQ(rig.window->lists.back().current, "Init Echo");
}

TEST(PresetCommands, ChoosingAPresetCanBeUndone) {
    SessionRig rig;
    const PluginState before = rig.context->get_state();
    rig.preset(SelectPreset{"CREATIVO | Moving Echo"});
    rig.session->loop_step();
    rig.clock->advance(ms(600));
    rig.session->loop_step();
    rig.history_request(false);
    rig.session->loop_step();
    EXPECT_EQ(rig.context->get_state(), before);
}

TEST(PresetCommands, SaveStoresTrimmedNameWritesTheFileAndReplacesOnSecondSave) {
    const auto path = fresh_dir("save") / "Kelvar" / "Larkspur" / "presets.json";
    SessionRig rig(path);
    rig.params->find("mix")->set_normalized(0.66f);
    rig.preset(SavePreset{"  Warm  "});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), "Warm");
    EXPECT_EQ(rig.window->lists.back().current, "Warm");
    EXPECT_EQ(rig.window->lists.back().names.size(), 14u);
    auto bank = load_preset_bank(path);
    ASSERT_EQ(bank.size(), 1u);
    EXPECT_EQ(bank[0].name, "Warm");

    rig.params->find("mix")->set_normalized(0.11f);
    rig.preset(SavePreset{"Warm"});
    rig.session->loop_step();
    bank = load_preset_bank(path);
    ASSERT_EQ(bank.size(), 1u);
    EXPECT_EQ(bank[0].state, rig.context->get_state());
    EXPECT_EQ(rig.window->lists.back().names.size(), 14u);

    rig.preset(SavePreset{"CLASICO | Dub Pocket"});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), "Preset 1");
}

// Two instances of the plugin, each editor opened on the same bank: the
// second save used to write back the bank its editor read, without the first's.
TEST(PresetCommands, TwoInstancesSavingKeepEachOthersPresets) {
    const auto path = fresh_dir("two") / "presets.json";
    ASSERT_TRUE(save_preset_bank({Preset{"Old", SessionRig().context->get_state()}}, path).ok());
    SessionRig a(path), b(path);
    for (SessionRig* rig : {&a, &b}) {
        rig->session->shared().preset_bank->with([&](auto& bank) { bank = load_preset_bank(path); });
    }
    a.preset(SavePreset{"From A"});
    a.session->loop_step();
    b.preset(SavePreset{"From B"});
    b.session->loop_step();
    std::vector<std::string> names;
    for (const Preset& p : load_preset_bank(path)) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Old", "From A", "From B"}));
    const auto& listed = b.window->lists.back().names;
    EXPECT_NE(std::find(listed.begin(), listed.end(), "From A"), listed.end()) << "B lists A's preset";
}

// Fault mended: a save whose file write failed still showed the new name as saved.
TEST(PresetCommands, FailedSaveKeepsTheCurrentNameAndThePresetInMemory) {
    // A log of this test's own: a line left by an earlier run must not pass it.
    larkspur::test::ScopedTempFolder temp;
    const auto dir = fresh_dir("blocked");
    // A folder where the file should be: the write cannot succeed.
    const auto path = dir / "presets.json";
    std::filesystem::create_directories(path / "sub");
    SessionRig rig(path);
    rig.preset(SavePreset{"Lost"});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), "Init Echo");
    ASSERT_EQ(rig.window->lists.size(), 1u);
    EXPECT_EQ(rig.window->lists[0].current, std::nullopt);
    EXPECT_EQ(rig.window->lists[0].names.back(), "Lost");
    EXPECT_EQ(rig.window->all_params, 0);
    // The failure is in the editor log, naming the file.
    const auto lines = larkspur::test::ScopedTempFolder::log_lines();
    const std::string failure = "preset \"Lost\" no guardado en " + path.string();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(failure) != std::string::npos; }),
              1)
        << ::testing::PrintToString(lines);
}

std::size_t lines_with(const std::vector<std::string>& lines, const std::string& part) {
    return std::size_t(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Another program holding the bank's lock: the save used to wait for it on
// the loop (5 s, while the changes queued meanwhile waited as long) and then
// gave up. It now waits beside the loop and is made once the lock is free,
// with the state of the moment it was asked for; a later save follows it.
TEST(PresetCommands, ASaveWaitsForAHeldLockBesideTheLoop) {
    larkspur::test::ScopedTempFolder temp;
    const auto path = fresh_dir("held") / "presets.json";
    std::filesystem::path lock_file = path;
    lock_file += ".lock";
    auto held = platform::FileLock::acquire(lock_file, 1000);
    ASSERT_TRUE(held.ok()) << held.error();
    SessionRig rig(path);
    const PluginState asked = rig.context->get_state();

    rig.preset(SavePreset{"Held"});
    rig.session->loop_step();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(rig.session->current_preset_name(), "Init Echo");
    const std::string waits = "preset \"Held\" no guardado en " + path.string() + ": cannot lock ";
    EXPECT_EQ(lines_with(temp.log_lines(), waits), 1u) << ::testing::PrintToString(temp.log_lines());

    // The loop goes on with the changes; the save is not tried before its time.
    rig.window_change("time", 0.9f);
    rig.session->loop_step();
    EXPECT_NEAR(rig.params->find("time")->normalized(), 0.9f, 1e-6f);
    rig.preset(SavePreset{"Second"});
    rig.session->loop_step();
    EXPECT_EQ(lines_with(temp.log_lines(), "preset \"Second\" no guardado en "), 1u);
    EXPECT_EQ(lines_with(temp.log_lines(), waits), 1u) << "said once, not at every try";

    held = platform::FileLock();
    rig.session->loop_step();
    EXPECT_FALSE(std::filesystem::exists(path)) << "tried before the retry was due";
    rig.clock->advance(kSaveRetryPeriod);
    rig.session->loop_step();
    const auto bank = load_preset_bank(path);
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank[0].name, "Held");
    EXPECT_EQ(bank[0].state, asked) << "the state of the click, not of the retry";
    EXPECT_EQ(bank[1].name, "Second");
    EXPECT_EQ(bank[1].state, rig.context->get_state());
    EXPECT_EQ(rig.session->current_preset_name(), "Second");
    ASSERT_FALSE(rig.window->lists.empty());
    EXPECT_EQ(rig.window->lists.back().current, std::optional<std::string>("Second"));
    EXPECT_EQ(lines_with(temp.log_lines(), "preset \"Held\" guardado en "), 1u);
    EXPECT_EQ(lines_with(temp.log_lines(), "preset \"Second\" guardado en "), 1u);
}

// What the user does while a save waits stands: a preset chosen meanwhile
// stays the current one when the save is made. A save the lock still keeps
// out when the editor closes is lost, and the log says so.
TEST(PresetCommands, APresetChosenWhileASaveWaitsStaysChosen) {
    larkspur::test::ScopedTempFolder temp;
    const auto path = fresh_dir("chosen") / "presets.json";
    std::filesystem::path lock_file = path;
    lock_file += ".lock";
    auto held = platform::FileLock::acquire(lock_file, 1000);
    ASSERT_TRUE(held.ok()) << held.error();
    SessionRig rig(path);
    rig.preset(SavePreset{"Held"});
    rig.session->loop_step();
    rig.preset(SelectPreset{factory_name(0)});
    rig.session->loop_step();
    held = platform::FileLock();
    rig.clock->advance(kSaveRetryPeriod);
    rig.session->loop_step();
    std::vector<std::string> names;
    for (const Preset& p : load_preset_bank(path)) names.push_back(p.name);
    EXPECT_EQ(names, std::vector<std::string>{"Held"});
    EXPECT_EQ(rig.session->current_preset_name(), factory_name(0));
    ASSERT_FALSE(rig.window->lists.empty());
    EXPECT_EQ(rig.window->lists.back().current, std::nullopt);
    EXPECT_EQ(rig.window->lists.back().names.back(), "Held");

    held = platform::FileLock::acquire(lock_file, 1000);
    ASSERT_TRUE(held.ok()) << held.error();
    rig.preset(SavePreset{"Late"});
    rig.session->loop_step();
    rig.session->stop();
    EXPECT_EQ(lines_with(temp.log_lines(), "preset \"Late\" no guardado en "), 2u)
        << ::testing::PrintToString(temp.log_lines());
    EXPECT_EQ(lines_with(temp.log_lines(), "the editor closed before it was free"), 1u)
        << ::testing::PrintToString(temp.log_lines());
}

// A name of megabytes (pasted) whose save fails: the log line used to carry
// the whole name. It shows the name's start, cut between characters.
TEST(PresetCommands, AFailedSaveOfAHugeNameLogsItsStartOnly) {
    larkspur::test::ScopedTempFolder temp;
    const auto path = fresh_dir("huge") / "presets.json";
    std::filesystem::create_directories(path / "sub");
    SessionRig rig(path);
    std::string huge = "x";
    while (huge.size() < (1u << 20)) huge += "\u00e9"; // two bytes each: the cut falls inside one
    rig.preset(SavePreset{huge});
    rig.session->loop_step();
    const auto lines = temp.log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].size(), 1000u);
    EXPECT_EQ(lines[0].rfind("preset \"x\u00e9", 0), 0u) << lines[0].substr(0, 200);
    EXPECT_NE(lines[0].find("\u2026 (" + std::to_string(huge.size()) + " bytes)\" no guardado en "),
              std::string::npos)
        << lines[0].substr(0, 200);
    EXPECT_TRUE(platform::is_valid_utf8(lines[0]));
}

// A preset whose state the plugin refused used to clear the redo entries and
// leave an undo step that changed nothing.
TEST(PresetCommands, APresetThatCannotBeDeliveredLeavesTheHistoryAsItWas) {
    SessionRig rig;
    rig.session->shared().preset_bank->with([&](auto& bank) {
        bank.push_back({"Mine", rig.context->get_state()});
    });
    rig.preset(SelectPreset{"CREATIVO | Moving Echo"});
    rig.session->loop_step();
    rig.clock->advance(ms(600));
    rig.session->loop_step();
    rig.history_request(false);
    rig.session->loop_step();
    ASSERT_EQ(rig.history().redo_size(), 1u);
    const std::size_t undo_before = rig.history().undo_size();
    rig.context->fail_set_state = true;
    rig.clock->advance(ms(600));
    rig.preset(SelectPreset{"Mine"});
    rig.session->loop_step();
    EXPECT_EQ(rig.history().redo_size(), 1u);
    EXPECT_EQ(rig.history().undo_size(), undo_before);
    EXPECT_FALSE(rig.history().group_open());
}

TEST(PresetCommands, UserPresetThatCannotBeDeliveredIsNotShownAsChosen) {
    SessionRig rig;
    rig.session->shared().preset_bank->with([&](auto& bank) {
        bank.push_back({"Mine", rig.context->get_state()});
    });
    rig.context->fail_set_state = true;
    rig.preset(SelectPreset{"Mine"});
    rig.session->loop_step();
    EXPECT_EQ(rig.session->current_preset_name(), "Init Echo");
    EXPECT_EQ(rig.window->lists.back().current, std::nullopt);
}

} // namespace
} // namespace larkspur::editor
