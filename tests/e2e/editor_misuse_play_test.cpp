// The program with its real window against what a careless user or another
// program does to its files while it runs: a lock on the bank that another
// program holds. Played as editor_play_test.cpp plays it, on both targets.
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

std::vector<std::string> names_in(const std::vector<Preset>& bank) {
    std::vector<std::string> names;
    for (const Preset& p : bank) names.push_back(p.name);
    return names;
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

} // namespace
} // namespace larkspur::test
