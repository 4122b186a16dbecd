#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_kit/editor_log.h"
#include "platform/platform.h"
#include "tests/editor_kit/editor_log_fixture.h"

namespace fs = std::filesystem;
using namespace larkspur;
using larkspur::test::ScopedTempFolder;

namespace {

std::string read_all(const fs::path& p) {
    auto text = platform::read_file(p);
    return text.ok() ? text.value() : std::string();
}

TEST(EditorLog, AppendsEachMessageAsOneLineWithoutPrefix) {
    ScopedTempFolder temp;
    editor::write_editor_log("reparent inicio parent=0x1f");
    editor::write_editor_log("resize 800x600");
    editor::write_editor_log("");
    EXPECT_EQ(read_all(editor::editor_log_path()), "reparent inicio parent=0x1f\nresize 800x600\n\n");
}

TEST(EditorLog, LivesInTheUsersPrivateFolderUnderTheTemporaryFolder) {
    ScopedTempFolder temp;
    const fs::path path = editor::editor_log_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.filename(), fs::path("kelvar_editor_win32.log"));
    const auto private_dir = platform::user_private_temp_dir();
    ASSERT_TRUE(private_dir.has_value());
    EXPECT_EQ(path.parent_path(), *private_dir);
    EXPECT_EQ(fs::weakly_canonical(path.parent_path().parent_path()), fs::weakly_canonical(temp.dir()));
    EXPECT_NE(path.parent_path(), temp.dir()) << "never straight in the shared temporary folder";
#ifndef _WIN32
    const auto perms = fs::status(path.parent_path()).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    editor::write_editor_log("x");
    EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
#endif
}

#ifndef _WIN32
// Another local user who could plant a link at the log's name must not get
// the program to write through it.
TEST(EditorLog, DoesNotFollowALinkAtTheLogsName) {
    ScopedTempFolder temp;
    const fs::path path = editor::editor_log_path();
    ASSERT_FALSE(path.empty());
    const fs::path victim = temp.dir() / "victim.txt";
    { std::ofstream(victim) << "precious\n"; }
    fs::create_symlink(victim, path);
    editor::write_editor_log("resize 1x1");
    EXPECT_EQ(read_all(victim), "precious\n");
}

TEST(EditorLog, SomethingElseInPlaceOfThePrivateFolderIsRefused) {
    // A file where the private folder should be: no log is written, and nothing fails.
    ScopedTempFolder temp;
    const auto made = platform::user_private_temp_dir();
    ASSERT_TRUE(made.has_value());
    const fs::path private_name = *made;
    fs::remove(private_name);
    { std::ofstream(private_name) << "not a folder\n"; }
    EXPECT_TRUE(editor::editor_log_path().empty());
    editor::write_editor_log("lost");
    EXPECT_EQ(read_all(private_name), "not a folder\n");
}
#endif

TEST(EditorLog, StartsAFreshFileOncePastOneMegabyteKeepingTheLastOne) {
    ScopedTempFolder temp;
    const fs::path path = editor::editor_log_path();
    ASSERT_FALSE(path.empty());
    fs::path previous = path;
    previous += ".1";

    const std::string big(editor::editor_log_limit_bytes, 'a');
    editor::write_editor_log(big); // the file is now just past the limit
    EXPECT_GT(fs::file_size(path), editor::editor_log_limit_bytes);
    editor::write_editor_log("first after");
    EXPECT_EQ(read_all(path), "first after\n");
    EXPECT_EQ(fs::file_size(previous), editor::editor_log_limit_bytes + 1);

    // Once more: the kept file is replaced, never piled up.
    const std::string other(editor::editor_log_limit_bytes, 'b');
    editor::write_editor_log(other);
    editor::write_editor_log("second after");
    EXPECT_EQ(read_all(path), "second after\n");
    const std::string kept = read_all(previous);
    ASSERT_EQ(kept.size(), std::string("first after\n").size() + editor::editor_log_limit_bytes + 1);
    EXPECT_EQ(kept.substr(0, 12), "first after\n");
    EXPECT_EQ(kept[12], 'b');
}

// A folder of the user's at the kept file's name made every start afresh
// fail without a word. It is said once (the only test of this program to meet
// it, as the saying is once per process), the folder is left alone, and the
// lines go on into the log.
TEST(EditorLog, AFolderAtTheKeptFilesNameIsToldOnceAndTheLogGoesOn) {
    ScopedTempFolder temp;
    const fs::path path = editor::editor_log_path();
    ASSERT_FALSE(path.empty());
    fs::path previous = path;
    previous += ".1";
    fs::create_directories(previous);
    { std::ofstream(previous / "mine.txt", std::ios::binary) << "mine\n"; }

    editor::write_editor_log(std::string(editor::editor_log_limit_bytes, 'a'));
#ifndef _WIN32
    ::testing::internal::CaptureStderr();
#endif
    editor::write_editor_log("first after");
    editor::write_editor_log("second after");
#ifndef _WIN32
    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::string line = "[LarkspurNeo] cannot keep the editor log as " + previous.string() + ": ";
    EXPECT_EQ(told.rfind(line, 0), 0u) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
#endif
    const std::string text = read_all(path);
    ASSERT_GT(text.size(), editor::editor_log_limit_bytes);
    EXPECT_EQ(text.substr(editor::editor_log_limit_bytes), "\nfirst after\nsecond after\n");
    EXPECT_EQ(read_all(previous / "mine.txt"), "mine\n");
}

TEST(EditorLog, AnUnusableTemporaryFolderLosesTheMessageSilently) {
    ScopedTempFolder temp;
    const fs::path file = temp.dir() / "plain-file";
    { std::ofstream(file) << "x"; }
    temp.point_at(file / "below-a-file");
    editor::write_editor_log("lost"); // must not throw or crash
    EXPECT_TRUE(editor::editor_log_path().empty());
}

} // namespace
