#include "editor_kit/presets/preset_bank_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace larkspur;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    explicit EnvGuard(std::vector<const char*> names) : names_(std::move(names)) {
        for (const char* n : names_) {
            saved_.push_back(platform::get_env(n));
        }
    }
    ~EnvGuard() {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            platform::set_env(names_[i], saved_[i]);
        }
    }

private:
    std::vector<const char*> names_;
    std::vector<std::optional<std::string>> saved_;
};

class PresetBankFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("larkspur-presets-" + std::to_string(platform::monotonic_ns()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static void write(const fs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<fs::path> entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            out.push_back(e.path().filename());
        }
        return out;
    }

    static std::vector<Preset> one_preset(const char* name) {
        PluginState state;
        state.version = "0.2.0";
        state.params.emplace("mix", ParamValue::f32(0.5f));
        return {Preset{name, state}};
    }

    fs::path dir_;
};

} // namespace

// ---- Location -----------------------------------------------------------------------------

TEST(PresetsPath, FollowsTheRoamingDataFolder) {
    EnvGuard guard({"APPDATA", "XDG_DATA_HOME", "HOME"});
#ifdef _WIN32
    platform::set_env("APPDATA", std::string("C:\\Users\\u\\AppData\\Roaming"));
    EXPECT_EQ(presets_path().wstring(), L"C:\\Users\\u\\AppData\\Roaming\\Kelvar\\Larkspur\\presets.json");
    platform::set_env("APPDATA", std::nullopt);
    EXPECT_EQ(presets_path(), fs::path("kelvar_larkspur_presets.json"));
    // An empty value names no folder: the working folder's file, not a relative Kelvar folder.
    platform::set_env("APPDATA", std::string());
    EXPECT_EQ(presets_path(), fs::path("kelvar_larkspur_presets.json"));
#else
    struct Case {
        std::optional<std::string> appdata, xdg, home;
        const char* expected;
    };
    const Case cases[] = {
        {"/roaming/x", "/data", "/home/u", "/roaming/x/Kelvar/Larkspur/presets.json"},
        {std::nullopt, "/data", "/home/u", "/data/Kelvar/Larkspur/presets.json"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/Kelvar/Larkspur/presets.json"},
        {std::string(), std::nullopt, "/home/u", "/home/u/.local/share/Kelvar/Larkspur/presets.json"},
        {std::nullopt, std::nullopt, std::nullopt, "kelvar_larkspur_presets.json"},
    };
    for (const auto& c : cases) {
        platform::set_env("APPDATA", c.appdata);
        platform::set_env("XDG_DATA_HOME", c.xdg);
        platform::set_env("HOME", c.home);
        EXPECT_EQ(presets_path(), fs::path(c.expected)) << c.expected;
    }
#endif
}

TEST(PresetsPath, UnreadableFileNameCarriesTheUtcTime) {
    EXPECT_EQ(unreadable_bank_path(fs::path("a") / "presets.json", 1766345529123),
              fs::path("a") / "presets.json.unreadable-20251221T193209Z");
    EXPECT_EQ(unreadable_bank_path("presets.json", 951782400000),
              fs::path("presets.json.unreadable-20000229T000000Z"));
}

// ---- Loading and saving ---------------------------------------------------------------------

TEST_F(PresetBankFile, SaveCreatesTheFoldersAndLoadReadsItBack) {
    const fs::path path = dir_ / "Kelvar" / "Larkspur" / "presets.json";
    const auto bank = one_preset("Lead");
    ASSERT_TRUE(save_preset_bank(bank, path).ok());
    EXPECT_EQ(read(path), preset_bank_to_json(bank));
    EXPECT_EQ(load_preset_bank(path), bank);
}

TEST_F(PresetBankFile, MissingOrBrokenFilesLoadAsAnEmptyBank) {
    EXPECT_TRUE(load_preset_bank(dir_ / "missing.json").empty());
    write(dir_ / "bom.json", "\xEF\xBB\xBF{\"presets\":[]}");
    EXPECT_TRUE(load_preset_bank(dir_ / "bom.json").empty());
    write(dir_ / "utf8.json", "{\"presets\":[[\"\xFF\",[\"\",{},{}]]]}");
    EXPECT_TRUE(load_preset_bank(dir_ / "utf8.json").empty());
    EXPECT_TRUE(load_preset_bank(dir_).empty()); // a folder
}

TEST_F(PresetBankFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const fs::path path = dir_ / "presets.json";
    ASSERT_TRUE(save_preset_bank(one_preset("A"), path).ok());
    ASSERT_TRUE(save_preset_bank(one_preset("B"), path).ok());
    EXPECT_EQ(load_preset_bank(path), one_preset("B"));
    EXPECT_EQ(entries(), std::vector<fs::path>{"presets.json"});
}

TEST_F(PresetBankFile, AnUnreadableFileIsKeptAsideBeforeTheFirstSave) {
    const fs::path path = dir_ / "presets.json";
    // One good preset and one bad parameter: the whole file reads as an empty bank.
    const std::string old_text =
        R"({"presets":[{"name":"Mine","state":{"params":{"mix":{"f32":0.5}},"fields":{}}},)"
        R"({"name":"Bad","state":{"params":{"gate_pattern":{"i32":1.5}},"fields":{}}}]})";
    write(path, old_text);
    auto bank = load_preset_bank(path);
    ASSERT_TRUE(bank.empty());

    bank = one_preset("New");
#ifndef _WIN32
    ::testing::internal::CaptureStderr();
#endif
    ASSERT_TRUE(save_preset_bank(bank, path).ok());
#ifndef _WIN32
    const std::string log = ::testing::internal::GetCapturedStderr();
#endif
    EXPECT_EQ(load_preset_bank(path), bank);

    std::vector<fs::path> aside;
    for (const auto& name : entries()) {
        if (name.string().rfind("presets.json.unreadable-", 0) == 0) {
            aside.push_back(name);
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read(dir_ / aside[0]), old_text); // byte for byte: nothing of the user's is lost
#ifndef _WIN32
    EXPECT_EQ(log.rfind("[LarkspurNeo] ", 0), 0u) << log;
    EXPECT_NE(log.find(path.string()), std::string::npos) << log;
    EXPECT_NE(log.find((dir_ / aside[0]).string()), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
#endif

    // The file is a bank now: later saves keep nothing more aside.
    ASSERT_TRUE(save_preset_bank(one_preset("Newer"), path).ok());
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(PresetBankFile, AnEmptyFileIsReplacedWithoutACopy) {
    const fs::path path = dir_ / "presets.json";
    write(path, "");
    ASSERT_TRUE(save_preset_bank(one_preset("A"), path).ok());
    EXPECT_EQ(entries(), std::vector<fs::path>{"presets.json"});
}

TEST_F(PresetBankFile, AFailedWriteIsReturned) {
    write(dir_ / "not-a-folder", "x");
    EXPECT_FALSE(save_preset_bank(one_preset("A"), dir_ / "not-a-folder" / "presets.json").ok());
    EXPECT_EQ(read(dir_ / "not-a-folder"), "x");
}

// ---- Saving next to other instances ---------------------------------------------------------

namespace {
std::string name_as(const char* name, const std::vector<Preset>&) {
    return name;
}
PluginState state_of(float mix) {
    PluginState state;
    state.version = "0.2.0";
    state.params.emplace("mix", ParamValue::f32(mix));
    return state;
}
std::vector<std::string> names_of(const std::vector<Preset>& bank) {
    std::vector<std::string> out;
    for (const Preset& p : bank) out.push_back(p.name);
    return out;
}
} // namespace

// Two instances read the bank when their editors opened; each save used to
// write that old bank back, dropping the preset the other had just saved.
TEST_F(PresetBankFile, ASaveAddsToWhatTheFileHoldsNow) {
    const fs::path path = dir_ / "presets.json";
    ASSERT_TRUE(save_preset_bank(one_preset("Old"), path).ok());
    std::vector<Preset> a = load_preset_bank(path);
    std::vector<Preset> b = load_preset_bank(path);
    auto saved_a = save_preset_to_file(
        a, [](const auto& bank) { return name_as("From A", bank); }, state_of(0.1f), path);
    ASSERT_TRUE(saved_a.stored.ok()) << saved_a.stored.error();
    EXPECT_EQ(saved_a.stored.value(), "From A");
    auto saved_b = save_preset_to_file(
        b, [](const auto& bank) { return name_as("From B", bank); }, state_of(0.2f), path);
    ASSERT_TRUE(saved_b.stored.ok()) << saved_b.stored.error();
    EXPECT_EQ(names_of(load_preset_bank(path)), (std::vector<std::string>{"Old", "From A", "From B"}));
    EXPECT_EQ(names_of(b), (std::vector<std::string>{"Old", "From A", "From B"})) << "B now lists A's preset";

    // A backup restored while the program runs is what the next save adds to.
    ASSERT_TRUE(save_preset_bank(one_preset("Restored"), path).ok());
    ASSERT_TRUE(save_preset_to_file(
                    a, [](const auto& bank) { return name_as("Later", bank); }, state_of(0.3f), path)
                    .stored.ok());
    EXPECT_EQ(names_of(load_preset_bank(path)), (std::vector<std::string>{"Restored", "Later"}));
    // The name is chosen from the bank it goes into.
    auto generated = save_preset_to_file(
        a, [](const auto& bank) { return "Preset " + std::to_string(bank.size() + 1); }, state_of(0.4f),
        path);
    ASSERT_TRUE(generated.stored.ok());
    EXPECT_EQ(generated.stored.value(), "Preset 3");
}

TEST_F(PresetBankFile, AMissingOrUnreadableFileGetsTheBankInMemory) {
    const fs::path path = dir_ / "presets.json";
    std::vector<Preset> bank = one_preset("Kept");
    ASSERT_TRUE(save_preset_to_file(
                    bank, [](const auto& b) { return name_as("New", b); }, state_of(0.5f), path)
                    .stored.ok());
    EXPECT_EQ(names_of(load_preset_bank(path)), (std::vector<std::string>{"Kept", "New"}));
    write(path, "{ not a bank");
    ASSERT_TRUE(save_preset_to_file(
                    bank, [](const auto& b) { return name_as("Next", b); }, state_of(0.5f), path)
                    .stored.ok());
    EXPECT_EQ(names_of(load_preset_bank(path)), (std::vector<std::string>{"Kept", "New", "Next"}));
    EXPECT_EQ(entries().size(), 3u) << "presets.json, its lock file and the unreadable one kept aside";
}

// A huge file (junk, or a bank grown by a bug) used to be read whole, at many
// times its size in memory, when the editor opened and again on each save.
TEST_F(PresetBankFile, AFileOverTheSizeLimitCountsAsUnreadable) {
    const fs::path path = dir_ / "presets.json";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string chunk(1 << 20, ' ');
        out << "{\"presets\": [";
        for (std::uint64_t written = 0; written <= kMaxPresetFileBytes; written += chunk.size()) out << chunk;
        out << "]}";
    }
    EXPECT_TRUE(load_preset_bank(path).empty());
    std::vector<Preset> bank;
    ASSERT_TRUE(save_preset_to_file(
                    bank, [](const auto& b) { return name_as("Small", b); }, state_of(0.5f), path)
                    .stored.ok());
    EXPECT_EQ(names_of(load_preset_bank(path)), std::vector<std::string>{"Small"});
    bool kept_aside = false;
    for (const fs::path& e : entries())
        kept_aside = kept_aside || e.string().find(".unreadable-") != std::string::npos;
    EXPECT_TRUE(kept_aside);
}

namespace {
// A bank of one preset whose file is `bytes` long: its state carries a note
// (a field the reader keeps) as long as it takes.
std::vector<Preset> bank_of_size(std::uint64_t bytes) {
    PluginState state = state_of(0.5f);
    state.fields.emplace("notes", "");
    std::vector<Preset> bank{Preset{"Near The Limit", state}};
    const std::size_t frame = preset_bank_to_json(bank).size();
    bank[0].state.fields["notes"] = std::string(bytes - frame, 'n');
    return bank;
}
} // namespace

// A bank written past the size that is read (a name of megabytes pasted into
// the save box) used to be written: the next start showed no user presets, and
// the next save kept the whole bank aside as unreadable.
TEST_F(PresetBankFile, ABankPastTheSizeThatIsReadIsNotWritten) {
    const fs::path path = dir_ / "presets.json";
    // Up to the limit itself a bank is written and read back.
    const auto at_the_limit = bank_of_size(kMaxPresetFileBytes);
    ASSERT_TRUE(save_preset_bank(at_the_limit, path).ok());
    EXPECT_EQ(fs::file_size(path), kMaxPresetFileBytes);
    EXPECT_EQ(load_preset_bank(path), at_the_limit);

    const std::string before = read(path);
    const auto refused = save_preset_bank(bank_of_size(kMaxPresetFileBytes + 1), path);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("the bank would be 16777217 bytes"), std::string::npos) << refused.error();
    EXPECT_TRUE(read(path) == before) << "the file changed";

    // A save that adds a preset to the bank: nothing on disk changes, and the
    // bank in memory is the file's, without the new preset.
    std::vector<Preset> bank;
    auto saved = save_preset_to_file(
        bank, [](const auto& b) { return name_as("One Too Many", b); }, state_of(0.25f), path);
    ASSERT_FALSE(saved.stored.ok());
    EXPECT_FALSE(saved.lock_held);
    EXPECT_NE(saved.stored.error().find("the bank would be "), std::string::npos) << saved.stored.error();
    EXPECT_TRUE(read(path) == before) << "the file changed";
    EXPECT_EQ(entries().size(), 2u) << "presets.json and its lock file, nothing kept aside";
    EXPECT_EQ(names_of(bank), std::vector<std::string>{"Near The Limit"});
}

// Another program holding the lock for seconds used to hold the save (and
// the loop it runs on) as long. The save now returns at once and changes
// nothing, so that its caller can try it again.
TEST_F(PresetBankFile, ALockHeldByAnotherProgramLeavesEverythingAsItWas) {
    const fs::path path = dir_ / "presets.json";
    ASSERT_TRUE(save_preset_bank(one_preset("Old"), path).ok());
    fs::path lock_file = path;
    lock_file += ".lock";
    auto held = platform::FileLock::acquire(lock_file, 1000);
    ASSERT_TRUE(held.ok()) << held.error();

    std::vector<Preset> bank = one_preset("Mine");
    bool named = false;
    const auto choose = [&](const std::vector<Preset>& b) {
        named = true;
        return name_as("New", b);
    };
    auto saved = save_preset_to_file(bank, choose, state_of(0.25f), path);
    EXPECT_TRUE(saved.lock_held);
    ASSERT_FALSE(saved.stored.ok());
    EXPECT_NE(saved.stored.error().find("another program holds it"), std::string::npos)
        << saved.stored.error();
    EXPECT_FALSE(named) << "no name was taken from a bank";
    EXPECT_EQ(names_of(bank), std::vector<std::string>{"Mine"});
    EXPECT_EQ(names_of(load_preset_bank(path)), std::vector<std::string>{"Old"});

    held = platform::FileLock();
    saved = save_preset_to_file(bank, choose, state_of(0.25f), path);
    ASSERT_TRUE(saved.stored.ok()) << saved.stored.error();
    EXPECT_FALSE(saved.lock_held);
    EXPECT_EQ(names_of(load_preset_bank(path)), (std::vector<std::string>{"Old", "New"}));
}

TEST_F(PresetBankFile, AFolderThatCannotBeMadeIsReportedAsSuch) {
    write(dir_ / "not-a-folder", "x");
    std::vector<Preset> bank;
    auto saved = save_preset_to_file(
        bank, [](const auto& b) { return name_as("A", b); }, state_of(0.5f),
        dir_ / "not-a-folder" / "sub" / "presets.json");
    ASSERT_FALSE(saved.stored.ok());
    EXPECT_NE(saved.stored.error().find("cannot create "), std::string::npos) << saved.stored.error();
    EXPECT_EQ(names_of(bank), std::vector<std::string>{"A"}) << "the preset stays in memory";
}

#ifndef _WIN32
// presets.json kept in a dotfiles repository and linked into place: the save
// used to replace the link with a file and leave the repository's copy stale.
TEST_F(PresetBankFile, ALinkToAFileOfTheUsersIsFollowedAndItsTargetReplaced) {
    fs::create_directories(dir_ / "dotfiles");
    const fs::path target = dir_ / "dotfiles" / "presets.json";
    ASSERT_TRUE(save_preset_bank(one_preset("Old"), target).ok());
    const fs::path link = dir_ / "presets.json";
    fs::create_symlink(target, link);
    std::vector<Preset> bank;
    ASSERT_TRUE(save_preset_to_file(
                    bank, [](const auto& b) { return name_as("New", b); }, state_of(0.5f), link)
                    .stored.ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names_of(load_preset_bank(target)), (std::vector<std::string>{"Old", "New"}));

    // A link to nothing, or to a folder, is not written over.
    fs::remove(link);
    fs::create_symlink(dir_ / "nowhere.json", link);
    auto dangling = save_preset_to_file(
        bank, [](const auto& b) { return name_as("X", b); }, state_of(0.5f), link);
    EXPECT_FALSE(dangling.stored.ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(dir_ / "nowhere.json"));
}

TEST_F(PresetBankFile, AReadOnlyFileIsNotReplaced) {
    const fs::path path = dir_ / "presets.json";
    ASSERT_TRUE(save_preset_bank(one_preset("Old"), path).ok());
    fs::permissions(path, fs::perms::owner_read);
    if (platform::file_access(path).writable) GTEST_SKIP() << "running with rights that ignore file modes";
    std::vector<Preset> bank;
    auto saved = save_preset_to_file(
        bank, [](const auto& b) { return name_as("New", b); }, state_of(0.5f), path);
    ASSERT_FALSE(saved.stored.ok());
    EXPECT_NE(saved.stored.error().find("read-only"), std::string::npos) << saved.stored.error();
    EXPECT_EQ(names_of(load_preset_bank(path)), std::vector<std::string>{"Old"});
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}
#endif

// Two processes' saves are serialised by the lock: a save waits for another's.
TEST_F(PresetBankFile, TheLockFileSerialisesSaves) {
    const fs::path path = dir_ / "presets.json";
    fs::path lock_file = path;
    lock_file += ".lock";
    auto held = platform::FileLock::acquire(lock_file, 1000);
    ASSERT_TRUE(held.ok()) << held.error();
    auto second = platform::FileLock::acquire(lock_file, 100);
    EXPECT_FALSE(second.ok()) << "a second holder while the first holds it";
    auto tried = platform::FileLock::try_acquire(lock_file);
    ASSERT_TRUE(tried.ok()) << tried.error();
    EXPECT_FALSE(tried.value().has_value()) << "taken without waiting while held";
    held = platform::FileLock();
    EXPECT_TRUE(platform::FileLock::acquire(lock_file, 1000).ok());
}
