/*
 * Exercises the platform layer against the real operating system: paths, environment variables,
 * files, folders, libraries, clocks, the interrupt flag and program arguments. Tests that need the
 * disk take a uniquely named folder from fresh_dir, and the static list behind it removes that
 * folder at exit even when an assertion ends the test early. Returned results are asked for ok()
 * before error() is read. The environment and the interrupt flag belong to the whole process, so
 * the tests that change them unset, restore or clear them at their end.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "platform/platform.h"
#include "tests/support/subprocess.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace larkspur;

namespace {
// The folders this test program made, removed when it ends (a failed
// assertion leaves a test before its own clean-up).
struct MadeFolders {
    std::vector<fs::path> dirs;
    ~MadeFolders() {
        // The error_code overload reports instead of throwing, which a destructor needs. Folders
        // that a test has already removed count as nothing to do.
        std::error_code ec;
        for (const auto& dir : dirs) fs::remove_all(dir, ec);
    }
};

fs::path fresh_dir(const char* name) {
    // Built on the first call and destroyed at normal program exit, so a folder stays usable for
    // the whole test that asked for it.
    static MadeFolders made;
    // The clock value keeps two runs, or two tests using the same name, out of each other's
    // folder.
    fs::path dir = fs::temp_directory_path() / (std::string("larkspur-platform-") + name + "-" +
                                                std::to_string(platform::monotonic_ns()));
    fs::create_directories(dir);
    made.dirs.push_back(dir);
    return dir;
}
} // namespace

TEST(Platform, ExecutableDirHoldsTheRunningProgram) {
    fs::path exe = platform::executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::exists(exe));
    EXPECT_EQ(platform::executable_dir(), exe.parent_path());
}

TEST(Platform, EnvironmentRoundTrip) {
    // The ü takes two bytes in UTF-8, so a conversion through another code page on the way in or
    // out would show.
    platform::set_env("LARKSPUR_PLATFORM_TEST", std::string("wert ü"));
    EXPECT_EQ(platform::get_env("LARKSPUR_PLATFORM_TEST").value_or(""), "wert ü");
    // nullopt removes the variable. Checking has_value() tells that apart from a variable left
    // behind with empty text.
    platform::set_env("LARKSPUR_PLATFORM_TEST", std::nullopt);
    EXPECT_FALSE(platform::get_env("LARKSPUR_PLATFORM_TEST").has_value());
}

TEST(Platform, DataFoldersFollowTheirVariables) {
    // Kept as optionals: a variable that was unset is saved as nullopt, and set_env then unsets it
    // again at the end.
    auto saved_app = platform::get_env("APPDATA");
    auto saved_local = platform::get_env("LOCALAPPDATA");
    platform::set_env("APPDATA", std::string("/roaming/x"));
    platform::set_env("LOCALAPPDATA", std::string("/local/y"));
    EXPECT_EQ(platform::roaming_data_dir().value(), fs::path("/roaming/x"));
    EXPECT_EQ(platform::local_data_dir().value(), fs::path("/local/y"));
    platform::set_env("APPDATA", saved_app);
    platform::set_env("LOCALAPPDATA", saved_local);
}

TEST(Platform, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    fs::path dir = fresh_dir("atomic");
    fs::path file = dir / "bank.json";
    // The first text is the longer one on purpose: writing "second" over it without replacing the
    // file would leave "secondversion, longer".
    ASSERT_TRUE(platform::write_file_atomically(file, "first version, longer").ok());
    ASSERT_TRUE(platform::write_file_atomically(file, "second").ok());
    auto text = platform::read_file(file);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "second");
    // Counts the folder's entries. A temporary file left beside bank.json would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(Platform, AppendFileAppendsAndReportsSize) {
    fs::path dir = fresh_dir("append");
    fs::path file = dir / "log.txt";
    {
        // The inner scope ends this handle before the file is opened again, so the second open
        // meets a file that already has content.
        auto f = platform::AppendFile::open(file);
        ASSERT_TRUE(f.ok()) << f.error();
        EXPECT_TRUE(f->write("one\n"));
    }
    {
        auto f = platform::AppendFile::open(file);
        ASSERT_TRUE(f.ok());
        EXPECT_TRUE(f->write("two\n"));
        // The size covers the whole file, not just this handle's writes: 4 bytes from before plus
        // 4 now. It also shows that the newline stays one byte.
        EXPECT_EQ(f->size(), 8u);
    }
    EXPECT_EQ(platform::read_file(file).value(), "one\ntwo\n");
    fs::remove_all(dir);
}

#ifndef _WIN32
TEST(Platform, AppendFileRefusesALinkInPlaceOfTheFile) {
    fs::path dir = fresh_dir("link");
    fs::path target = dir / "elsewhere.txt";
    ASSERT_TRUE(platform::write_file_atomically(target, "keep").ok());
    // The link's target exists and can be written, so an open that followed the link would succeed
    // and add to elsewhere.txt.
    fs::create_symlink(target, dir / "log.txt");
    auto f = platform::AppendFile::open(dir / "log.txt");
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(platform::read_file(target).value(), "keep");
    fs::remove_all(dir);
}

// A FIFO or a device where a log or the preset file should be would block
// the open (and the program's start) forever: it is refused at once.
TEST(Platform, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
    fs::path dir = fresh_dir("fifo");
    const fs::path fifo = dir / "log.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody holds the other end of the FIFO, /dev/zero has no end to read up to, and /dev/null
    // and the folder stand for things that open quickly but are still not regular files.
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), fs::path("/dev/null"), dir}) {
        auto appended = platform::AppendFile::open(path);
        EXPECT_FALSE(appended.ok()) << path;
        auto read = platform::read_file(path);
        ASSERT_FALSE(read.ok()) << path;
        // The text is checked too, so that a refusal for another reason, such as missing
        // permission, does not pass for this one.
        EXPECT_NE(read.error().find("not a regular file"), std::string::npos) << read.error();
    }
    fs::remove_all(dir);
}
#endif

#ifdef _WIN32
TEST(Platform, DevicesAreRefusedAsFiles) {
    // NUL names the null device from whatever folder the program runs in, so a plain open would
    // succeed and swallow the data.
    EXPECT_FALSE(platform::AppendFile::open("NUL").ok());
    EXPECT_FALSE(platform::read_file("NUL").ok());
}
#endif

TEST(Platform, ReadingStopsAtItsSizeLimit) {
    fs::path dir = fresh_dir("limit");
    const fs::path file = dir / "big.json";
    ASSERT_TRUE(platform::write_file_atomically(file, std::string(1000, 'x')).ok());
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999. Too large a
    // file gives an error, not its first part.
    EXPECT_EQ(platform::read_file(file, 1000).value().size(), 1000u);
    auto over = platform::read_file(file, 999);
    ASSERT_FALSE(over.ok());
    EXPECT_NE(over.error().find("larger than 999 bytes"), std::string::npos) << over.error();
    fs::remove_all(dir);
}

TEST(Platform, PrivateFoldersAreCreatedWithParents) {
    fs::path dir = fresh_dir("private");
    fs::path deep = dir / "a" / "b" / "c";
    // Three levels are missing below dir at this point, so creating only the last one would fail.
    ASSERT_TRUE(platform::create_private_dirs(deep).ok());
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(platform::create_private_dirs(deep).ok()) << "an existing folder is fine";
    fs::remove_all(dir);
}

TEST(Platform, LoadingAMissingLibraryFailsWithText) {
    // A full path into a new, empty folder, so no library elsewhere on the system can be picked up
    // by its name.
    fs::path missing = fresh_dir("lib") / platform::shared_library_file_name("nothing_here");
    auto lib = platform::load_library(missing);
    ASSERT_FALSE(lib.ok());
    EXPECT_FALSE(lib.error().empty());
    EXPECT_FALSE(platform::load_library("relative/name").ok());
}

TEST(Platform, ClocksAndRandomness) {
    auto a = platform::monotonic_ns();
    // The pause is far longer than the clock's step, so the strict comparison below cannot fail on
    // two equal readings.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(platform::monotonic_ns(), a);
    // This is a moment in 2020 counted in milliseconds. A clock that answered in seconds would be
    // about a thousand times too small.
    EXPECT_GT(platform::unix_time_ms(), 1'600'000'000'000ull);
    std::array<std::byte, 32> x{}, y{};
    platform::random_bytes(x);
    platform::random_bytes(y);
    // Two equal draws of 32 random bytes are practically impossible, while arrays left at their
    // zeros would be equal and fail here.
    EXPECT_NE(x, y);
}

TEST(Platform, InterruptFlag) {
    platform::install_interrupt_handler();
    // Cleared first so the test does not depend on what ran before it, and again at the end for
    // what runs after it.
    platform::clear_interrupt();
    EXPECT_FALSE(platform::interrupt_requested());
    platform::request_interrupt();
    EXPECT_TRUE(platform::interrupt_requested());
    platform::clear_interrupt();
}

TEST(Platform, ProgramArgumentsKeepEveryArgument) {
    char a0[] = "prog";
    char a1[] = "--output-device";
    char* argv[] = {a0, a1, nullptr};
    // Under a test runner the real command line differs from this argv, so the
    // wide re-read must fall back to argv as given.
    auto args = platform::program_arguments(2, argv);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], "--output-device");
}

// A program started as a user starts it gets its arguments as typed, accents,
// other scripts and spaces included (on Windows through the wide command line:
// the narrow one is in the ANSI code page).
TEST(Platform, AStartedProgramReceivesItsArgumentsAsUtf8) {
    const std::vector<std::string> sent = {"--output-device", "Lautsprecher (Größe 2)", "日本語のデバイス",
                                           "naïve café", "plain"};
    const auto run = test::run_program(test::built_program("platform_argument_echo"), sent);
    // The exit code is optional, so this comparison also fails when the run produced none.
    ASSERT_EQ(run.exit_code, std::optional<int>(0)) << run.err;
    std::vector<std::string> received;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // On Windows a child's text output ends its lines with a carriage return as well, which is
        // not part of the hexadecimal text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string arg;
        // Two digits make one byte, so "c3bc" becomes the two bytes of ü. An empty line gives an
        // empty argument and is still counted.
        for (std::size_t i = 0; i + 1 < line.size(); i += 2)
            arg += char(std::stoi(line.substr(i, 2), nullptr, 16));
        received.push_back(arg);
    }
    // One more than was sent, because the program's own name comes first. That is why the
    // comparison below is shifted by one.
    ASSERT_EQ(received.size(), sent.size() + 1) << run.out;
    // stem() drops the folder and the .exe ending, which differ between systems.
    EXPECT_EQ(fs::path(received[0]).stem().string(), "platform_argument_echo") << received[0];
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(received[i + 1], sent[i]) << "argument " << i + 1;
}
