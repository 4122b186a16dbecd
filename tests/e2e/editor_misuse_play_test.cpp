// The program with its real window against what a careless user or another
// program does to its files while it runs: a bank near its size limit, a
// lock on the bank that another program holds, an editor log whose kept copy
// cannot be replaced. Played as editor_play_test.cpp plays it, on both targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "editor_kit/editor_log.h"
#include "editor_kit/presets/preset_bank_file.h"
#include "platform/platform.h"
#include "tests/support/played_editor.h"

namespace larkspur::test {
namespace {

namespace fs = std::filesystem;
using W = ui::MainWindowItems;
using SaveBox = ui::PresetNameEditor;

// The editor log of the program run in `run`: in the user's private folder of
// the run's temporary folder, found as the program finds it (and made, as the
// program would make it, so that a test can put things there first).
fs::path program_editor_log(const ProgramRun& run) {
    static constexpr const char* kVariables[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : kVariables) saved.push_back(platform::get_env(name));
    platform::set_env("XDG_RUNTIME_DIR", std::nullopt);
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) platform::set_env(name, (run.dir() / "tmp").string());
    const auto dir = platform::user_private_temp_dir();
    for (std::size_t i = 0; i < saved.size(); ++i) platform::set_env(kVariables[i], saved[i]);
    return dir ? *dir / editor::editor_log_file_name : fs::path();
}

std::string file_text(const fs::path& path) {
    auto text = platform::read_file(path);
    return text.ok() ? text.value() : std::string();
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::vector<std::string> names_in(const std::vector<Preset>& bank) {
    std::vector<std::string> names;
    for (const Preset& p : bank) names.push_back(p.name);
    return names;
}

// A bank of one preset whose file is `bytes` long: its state carries a note
// (a field the reader keeps) as long as it takes.
std::string bank_of_size(std::uint64_t bytes) {
    PluginState state;
    state.version = "0.2.0";
    state.params.emplace("mix", ParamValue::f32(0.5f));
    state.fields.emplace("notes", "");
    std::vector<Preset> bank{Preset{"Near The Limit", state}};
    const std::size_t frame = preset_bank_to_json(bank).size();
    bank[0].state.fields["notes"] = std::string(bytes - frame, 'n');
    return preset_bank_to_json(bank);
}

// A bank grown close to the size a bank file may have: the next save would
// write a file that no start reads back (the editor then opened without the
// user's presets, and the next save moved the whole bank aside). The save is
// refused with a message in the editor log, and the file stays as it was.
TEST(EditorMisusePlay, ASaveThatWouldMakeTheBankUnreadableIsRefused) {
    ProgramRun run("larkspur-e2e-misuse-play");
    fs::create_directories(run.bank_file().parent_path());
    const std::string near_the_limit = bank_of_size(kMaxPresetFileBytes - 512);
    std::ofstream(run.bank_file(), std::ios::binary) << near_the_limit;
    ASSERT_EQ(load_preset_bank(run.bank_file()).size(), 1u) << "the fixture is a readable bank";
    const fs::path editor_log = program_editor_log(run);
    ASSERT_FALSE(editor_log.empty());

    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    played.click_at(played.places().save_box(ui::node_of<&SaveBox::save_touch>));
    const std::string refused = "preset \"Preset 1\" no guardado en ";
    // The save reads and measures 16 MiB: seconds in a sanitizer build.
    EXPECT_TRUE(within(std::chrono::seconds(60),
                       [&] { return file_text(editor_log).find(refused) != std::string::npos; }))
        << "no refusal in the editor log:\n"
        << file_text(editor_log);
    played.picture("save-refused");
    EXPECT_NE(file_text(editor_log).find("the bank would be "), std::string::npos) << file_text(editor_log);

    EXPECT_TRUE(run.bank() == near_the_limit) << "the bank file changed: " << run.bank().size() << " bytes";
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(run.bank_file().parent_path()))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"presets.json", "presets.json.lock"}))
        << "nothing kept aside";
    EXPECT_EQ(names_in(load_preset_bank(run.bank_file())), std::vector<std::string>{"Near The Limit"});
    EXPECT_EQ(played.close(), 0);
}

using TimeCell = ui::KnobCell<ui::TimeKnob>;
constexpr std::uint32_t kTime = ui::node_of<&W::time_knob, &TimeCell::pointer>;

// Another program holds the bank's lock: the save used to wait for it on the
// editor's loop, and every knob turned meanwhile reached the sound only after
// it gave up (and the preset was then never written). Now the knob is heard
// while the save waits, and the save is made once the lock is free again, with
// the sound it was asked for.
TEST(EditorMisusePlay, ASaveWaitingForTheLockHoldsUpNoKnob) {
    ProgramRun run("larkspur-e2e-misuse-play");
    fs::create_directories(run.bank_file().parent_path());
    fs::path lock_file = run.bank_file();
    lock_file += ".lock";
    auto held = platform::FileLock::acquire(lock_file, 1000);
    ASSERT_TRUE(held.ok()) << held.error();
    const fs::path editor_log = program_editor_log(run);

    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    ASSERT_TRUE(played.delay_settles_at(300.0)) << run.session_log();
    played.click_at(played.places().save_box(ui::node_of<&SaveBox::field>));
    played.input().type("Held Lock");
    played.click_at(played.places().save_box(ui::node_of<&SaveBox::save_touch>));
    played.click(kTime);
    played.input().key("End");
    EXPECT_TRUE(played.delay_settles_at(2000.0)) << "the knob never reached the sound\n" << run.session_log();
    played.picture("knob-turned-while-the-save-waits");
    EXPECT_NE(file_text(editor_log).find("preset \"Held Lock\" no guardado en "), std::string::npos)
        << "the wait is not in the editor log:\n"
        << file_text(editor_log);
    EXPECT_FALSE(fs::exists(run.bank_file())) << "written while another program held the lock";

    held = platform::FileLock();
    EXPECT_TRUE(within(
        std::chrono::seconds(10),
        [&] { return names_in(load_preset_bank(run.bank_file())) == std::vector<std::string>{"Held Lock"}; }))
        << "the save was not made once the lock was free\n"
        << run.bank() << "\n"
        << file_text(editor_log);
    const auto bank = load_preset_bank(run.bank_file());
    if (!bank.empty()) {
        EXPECT_NEAR(bank[0].state.params.at("time").as_f32(), 0.3f, 1e-6)
            << "the sound of the click, not of later";
    }
    EXPECT_EQ(played.close(), 0);
}

// The editor log's kept copy ("<log>.1") is a folder: starting the log afresh
// failed without a word, on every line. It is said once on standard error,
// and the lines go on into the log.
TEST(EditorMisusePlay, AFolderInPlaceOfTheKeptEditorLogIsReportedOnce) {
    ProgramRun run("larkspur-e2e-misuse-play");
    const fs::path editor_log = program_editor_log(run);
    ASSERT_FALSE(editor_log.empty());
    std::ofstream(editor_log, std::ios::binary) << std::string(editor::editor_log_limit_bytes + 1, 'x');
    fs::path kept = editor_log;
    kept += ".1";
    fs::create_directories(kept);
    std::ofstream(kept / "mine.txt", std::ios::binary) << "mine\n";
    // A folder where the bank file goes: every save fails, and says so in the log.
    fs::create_directories(run.bank_file() / "sub");

    PlayedEditor played(run);
    LARKSPUR_PLAY_OR_SKIP(played);
    for (int save = 0; save < 2; ++save) {
        played.click_at(played.places().save_box(ui::node_of<&SaveBox::save_touch>));
    }
    const std::string failed = "no guardado en ";
    EXPECT_TRUE(
        within(std::chrono::seconds(20), [&] { return count_of(file_text(editor_log), failed) == 2; }))
        << "the lines did not go on into the log:\n"
        << file_text(editor_log).substr(editor::editor_log_limit_bytes);
    played.picture("log-goes-on");
    const std::string said = "[LarkspurNeo] cannot keep the editor log as " + kept.string();
    EXPECT_EQ(count_of(played.child().stderr_text(), said), 1) << played.child().stderr_text();
    EXPECT_EQ(file_text(kept / "mine.txt"), "mine\n");
    EXPECT_EQ(played.close(), 0);
}

} // namespace
} // namespace larkspur::test
