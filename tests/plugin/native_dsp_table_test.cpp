#include "plugin/native_dsp_table.h"

#include <gtest/gtest.h>

#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "native_test_support.h"
#include "plugin/block_filter.h"

namespace larkspur {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// The loader's message for a library without one of the calls, written out
// here: the test compares with the text a user reads, not with a constant of
// the code under test.
#ifdef _WIN32
constexpr const char* kMissingExport = "GetProcAddress failed";
#else
constexpr const char* kMissingExport = "dlsym failed";
#endif

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Restores the environment variable and working folder a test changes.
struct LoaderFixture : ::testing::Test {
    std::optional<std::string> saved_env = platform::get_env("LARKSPUR_NEO_MIRA_DIR");
    fs::path saved_cwd = fs::current_path();
    void TearDown() override {
        platform::set_env("LARKSPUR_NEO_MIRA_DIR", saved_env);
        fs::current_path(saved_cwd);
    }
};

TEST_F(LoaderFixture, LoadsTheRealLibrariesAndBindsTheFilterCalls) {
    LARKSPUR_REQUIRE_NATIVE();
    auto table = NativeDspTable::load(test::bin_dir());
    ASSERT_TRUE(table.ok()) << table.error();
    const NativeDspTable& t = *table.value();
    EXPECT_EQ(t.basics_version(), 2u);
    EXPECT_EQ(t.dsp_version(), 3u);
    EXPECT_TRUE(same_folder(t.folder(), test::bin_dir()));
    EXPECT_TRUE(t.folder().is_absolute());
    EXPECT_EQ(t.status_text(), path_text(t.folder()) + " (basics=2 dsp=3)");
    ASSERT_NE(t.create, nullptr);
    ASSERT_NE(t.destroy, nullptr);
    ASSERT_NE(t.design[0], nullptr);
    ASSERT_NE(t.design[1], nullptr);
    ASSERT_NE(t.process_sample, nullptr);
    ASSERT_NE(t.reset, nullptr);
    EXPECT_NE(t.design[0], t.design[1]);
}

TEST_F(LoaderFixture, EnvironmentFolderComesFirst) {
    LARKSPUR_REQUIRE_NATIVE();
    TempFolder dir;
    test::copy_real_libraries(dir.path());
    platform::set_env("LARKSPUR_NEO_MIRA_DIR", path_text(dir.path()));
    auto table = NativeDspTable::find_and_load();
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_TRUE(same_folder(table.value()->folder(), dir.path()));
    EXPECT_EQ(table.value()->status_text(), path_text(table.value()->folder()) + " (basics=2 dsp=3)");
}

TEST_F(LoaderFixture, AFolderNeedsBothLibraries) {
    LARKSPUR_REQUIRE_NATIVE();
    TempFolder only_basics;
    fs::copy_file(test::real_basics(), only_basics.path() / NativeDspTable::basics_file_name());
    TempFolder only_dsp;
    fs::copy_file(test::real_dsp(), only_dsp.path() / NativeDspTable::dsp_file_name());
    for (const TempFolder* dir : {&only_basics, &only_dsp}) {
        auto alone = NativeDspTable::find_and_load_from({dir->path()});
        ASSERT_FALSE(alone.ok());
        EXPECT_EQ(alone.error(), path_text(dir->path()) + ": faltan DLL");
    }
    // Through the real search: the next folder holding both is libs/ beside the
    // program when the build put the libraries there, else the program's own.
    platform::set_env("LARKSPUR_NEO_MIRA_DIR", path_text(only_basics.path()));
    auto table = NativeDspTable::find_and_load();
    ASSERT_TRUE(table.ok()) << table.error();
    const fs::path libs = test::bin_dir() / "libs";
    const bool libs_complete = fs::exists(libs / NativeDspTable::basics_file_name()) &&
                               fs::exists(libs / NativeDspTable::dsp_file_name());
    EXPECT_TRUE(same_folder(table.value()->folder(), libs_complete ? libs : test::bin_dir()));
}

TEST_F(LoaderFixture, BrokenLibrariesAreReportedAndTheNextFolderTried) {
    LARKSPUR_REQUIRE_NATIVE();
    TempFolder empty_files;
    test::write_bytes(empty_files.path() / NativeDspTable::basics_file_name(), "");
    test::write_bytes(empty_files.path() / NativeDspTable::dsp_file_name(), "");
    auto empty = NativeDspTable::load(empty_files.path());
    ASSERT_FALSE(empty.ok());
#ifdef _WIN32
    EXPECT_EQ(empty.error(), "basics: LoadLibraryExW failed");
#else
    EXPECT_EQ(empty.error().rfind("basics: ", 0), 0u) << empty.error();
    EXPECT_GT(empty.error().size(), 8u) << "carries the system's description";
#endif
    // A good basics library with an empty dsp file.
    TempFolder bad_dsp;
    fs::copy_file(test::real_basics(), bad_dsp.path() / NativeDspTable::basics_file_name());
    test::write_bytes(bad_dsp.path() / NativeDspTable::dsp_file_name(), "");
    auto dsp = NativeDspTable::load(bad_dsp.path());
    ASSERT_FALSE(dsp.ok());
    EXPECT_EQ(dsp.error().rfind("dsp: ", 0), 0u) << dsp.error();

    TempFolder no_reset;
    test::write_basics_without(no_reset.path(), "mc_iir_reset");
    auto missing = NativeDspTable::load(no_reset.path());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), std::string("mc_iir_reset: ") + kMissingExport);

    TempFolder no_create;
    test::write_basics_without(no_create.path(), "mc_iir_create");
    auto no_create_result = NativeDspTable::load(no_create.path());
    ASSERT_FALSE(no_create_result.ok());
    EXPECT_EQ(no_create_result.error(), std::string("mc_iir_create: ") + kMissingExport);

    // Every other export: its own message, looked up in the listed order.
    for (const char* name : {"mc_version", "mc_iir_destroy", "mc_iir_set_lowpass", "mc_iir_set_highpass",
                             "mc_iir_process_sample"}) {
        SCOPED_TRACE(name);
        TempFolder without;
        test::write_basics_without(without.path(), name);
        auto result = NativeDspTable::load(without.path());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), std::string(name) + ": " + kMissingExport);
    }

    // The search remembers the last failure and goes on.
    auto searched =
        NativeDspTable::find_and_load_from({empty_files.path(), no_reset.path(), test::bin_dir()});
    ASSERT_TRUE(searched.ok()) << searched.error();
    EXPECT_TRUE(same_folder(searched.value()->folder(), test::bin_dir()));
    auto none = NativeDspTable::find_and_load_from({empty_files.path(), no_reset.path()});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), std::string("mc_iir_reset: ") + kMissingExport);
    // Nothing anywhere: the last candidate's own text.
    TempFolder nothing_here;
    auto nowhere = NativeDspTable::find_and_load_from({no_reset.path(), nothing_here.path()});
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error(), path_text(nothing_here.path()) + ": faltan DLL");

    // Why each folder was passed over, in search order, each naming its
    // folder: the last reason alone hid the broken library of the first.
    std::vector<std::string> passed_over;
    auto told = NativeDspTable::find_and_load_from({no_reset.path(), nothing_here.path()}, &passed_over);
    ASSERT_FALSE(told.ok());
    EXPECT_EQ(told.error(), nowhere.error());
    EXPECT_EQ(passed_over, (std::vector<std::string>{
                               path_text(no_reset.path()) + ": mc_iir_reset: " + kMissingExport,
                               path_text(nothing_here.path()) + ": faltan DLL",
                           }));
    passed_over.clear();
    auto found = NativeDspTable::find_and_load_from({nothing_here.path(), test::bin_dir()}, &passed_over);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(passed_over, std::vector<std::string>{path_text(nothing_here.path()) + ": faltan DLL"});
}

// A copy into the folder that was cut short: the loader would map segments
// past the end of the file and die of SIGBUS inside the system loader. The
// file is refused with its own message, and the search goes on.
TEST_F(LoaderFixture, TruncatedLibrariesAreRefusedBeforeTheSystemLoaderSeesThem) {
    LARKSPUR_REQUIRE_NATIVE();
    const std::string whole = test::read_bytes(test::real_basics());
    // Cut within the loaded part (debug information past it is never mapped).
    for (std::size_t keep : {std::size_t{12000}, std::size_t{4200}, std::size_t{64}, std::size_t{1}}) {
        SCOPED_TRACE(keep);
        TempFolder cut;
        test::write_bytes(cut.path() / NativeDspTable::basics_file_name(), whole.substr(0, keep));
        fs::copy_file(test::real_dsp(), cut.path() / NativeDspTable::dsp_file_name());
        auto loaded = NativeDspTable::load(cut.path());
        ASSERT_FALSE(loaded.ok());
#ifdef _WIN32
        EXPECT_EQ(loaded.error(), "basics: LoadLibraryExW failed");
#else
        EXPECT_EQ(loaded.error().rfind(
                      "basics: " + path_text(cut.path() / NativeDspTable::basics_file_name()) + ": ", 0),
                  0u)
            << loaded.error();
#endif
        auto searched = NativeDspTable::find_and_load_from({cut.path(), test::bin_dir()});
        ASSERT_TRUE(searched.ok()) << searched.error();
        EXPECT_TRUE(same_folder(searched.value()->folder(), test::bin_dir()));
    }
    // A file that is no library at all, and a FIFO, which would block the loader's open.
    TempFolder text;
    test::write_bytes(text.path() / NativeDspTable::basics_file_name(), std::string(4096, 'x'));
    fs::copy_file(test::real_dsp(), text.path() / NativeDspTable::dsp_file_name());
    EXPECT_FALSE(NativeDspTable::load(text.path()).ok());
#ifndef _WIN32
    TempFolder fifo;
    ASSERT_EQ(::mkfifo((fifo.path() / NativeDspTable::basics_file_name()).c_str(), 0600), 0);
    fs::copy_file(test::real_dsp(), fifo.path() / NativeDspTable::dsp_file_name());
    auto from_fifo = NativeDspTable::load(fifo.path());
    ASSERT_FALSE(from_fifo.ok());
    EXPECT_NE(from_fifo.error().find("not a regular file"), std::string::npos) << from_fifo.error();
#endif
}

// A folder name that is not valid UTF-8 names nothing the search could load.
TEST_F(LoaderFixture, AVariableThatIsNotValidUnicodeIsIgnored) {
    const fs::path program = platform::executable_path();
    const auto without = NativeDspTable::candidate_folders(std::nullopt, program, program);
    for (const char* bad : {"\xff\xfe", "libs\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
        const auto folders = NativeDspTable::candidate_folders(std::string(bad), program, program);
        ASSERT_FALSE(folders.empty());
        EXPECT_TRUE(same_folder(folders.front(), program.parent_path() / "libs") ||
                    folders.front() == program.parent_path() / "libs")
            << folders.front();
        EXPECT_EQ(folders.size(), without.size());
    }
    EXPECT_EQ(NativeDspTable::candidate_folders(std::string("caf\xc3\xa9"), program, program).size(),
              without.size() + 1);
}

// With the variable set but empty, the files used to be checked in the working
// folder and then loaded by bare name through the system search path, which
// may find other files. The working folder is now made absolute and the very
// files checked are loaded.
TEST_F(LoaderFixture, EmptyVariableMeansTheWorkingFolderByAbsolutePath) {
    LARKSPUR_REQUIRE_NATIVE();
    TempFolder cwd;
    test::copy_real_libraries(cwd.path());
    fs::current_path(cwd.path());
    platform::set_env("LARKSPUR_NEO_MIRA_DIR", std::string());
    const auto folders = NativeDspTable::candidate_folders(std::string(), platform::executable_path(),
                                                           platform::executable_path());
    ASSERT_FALSE(folders.empty());
    EXPECT_TRUE(folders.front().is_absolute());
    EXPECT_TRUE(same_folder(folders.front(), cwd.path()));
    if (!platform::get_env("LARKSPUR_NEO_MIRA_DIR")) {
        // The Windows runtime removes a variable set to an empty value.
        GTEST_SKIP() << "this platform cannot hold an empty environment variable";
    }
    auto table = NativeDspTable::find_and_load();
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_TRUE(table.value()->folder().is_absolute());
    EXPECT_TRUE(same_folder(table.value()->folder(), cwd.path()));
}

TEST(NativeLoaderCandidates, SearchOrder) {
    const fs::path program = platform::executable_path();
    const fs::path dir = program.parent_path();
    const auto unset = NativeDspTable::candidate_folders(std::nullopt, program, program);
    // Module and program are the same file here; both pairs are listed. The
    // fixed developer folders are not part of a default build.
    ASSERT_EQ(unset.size(), 4u);
    EXPECT_EQ(unset[0], dir / "libs");
    EXPECT_EQ(unset[1], dir);
    EXPECT_EQ(unset[2], dir / "libs");
    EXPECT_EQ(unset[3], dir);

    const auto with_env = NativeDspTable::candidate_folders(std::string("relative-mira"), program, program);
    ASSERT_EQ(with_env.size(), 5u);
    EXPECT_TRUE(with_env[0].is_absolute());
    EXPECT_EQ(with_env[0].filename(), "relative-mira");

    const auto no_paths = NativeDspTable::candidate_folders(std::nullopt, fs::path(), fs::path());
    EXPECT_TRUE(no_paths.empty());
    auto nothing = NativeDspTable::find_and_load_from(no_paths);
    EXPECT_FALSE(nothing.ok());
    EXPECT_FALSE(nothing.error().empty());
}

// Every native filter shares the table: the libraries stay loaded while a
// filter exists, and go when the last holder lets go.
TEST(NativeDspTableOwnership, FiltersKeepTheLibrariesLoaded) {
    LARKSPUR_REQUIRE_NATIVE();
    SharedNativeDspTable table = test::load_real_table();
    ASSERT_TRUE(table);
    std::weak_ptr<const NativeDspTable> watch = table;
    auto filter = std::make_unique<NativeFilter>(table, FilterType::LowPass, 48000.0, 1000.0);
    table.reset();
    EXPECT_FALSE(watch.expired());
    ASSERT_NE(filter->handle(), 0u);
    double y = 0.0;
    for (int i = 0; i < 2000; ++i) {
        y = filter->process(1.0);
    }
    EXPECT_NEAR(y, 1.0, 1e-4);
    filter.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace larkspur
