#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fatal.h"
#include "platform/platform.h"
#include "plugin/session_log.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace larkspur;

namespace {

// Points LOCALAPPDATA at a fresh folder for one test and restores it after.
class LocalAppData {
public:
    LocalAppData() {
        saved_ = platform::get_env("LOCALAPPDATA");
        dir_ = fs::temp_directory_path() / ("larkspur-session-" + std::to_string(platform::monotonic_ns()));
        fs::create_directories(dir_);
        platform::set_env("LOCALAPPDATA", dir_.string());
    }
    ~LocalAppData() {
        platform::set_env("LOCALAPPDATA", saved_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }
    fs::path log_file() const { return dir_ / "Kelvar" / "LarkspurNeo" / "larkspur-neo.log"; }

private:
    std::optional<std::string> saved_;
    fs::path dir_;
};

std::vector<std::string> lines_of(const fs::path& file) {
    auto text = platform::read_file(file);
    std::vector<std::string> lines;
    if (!text.ok()) {
        return lines;
    }
    std::istringstream in(text.value());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(SessionLog, PathFollowsLocalAppData) {
    LocalAppData local;
    auto path = session_log_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, local.log_file());
    EXPECT_TRUE(fs::is_directory(local.dir() / "Kelvar" / "LarkspurNeo"));
}

// Without a local application-data folder the log goes to the user's own
// folder in the temporary folder: a shared one would belong to whoever made it
// first, and every other user would get no log.
TEST(SessionLog, FallsBackToTheUsersOwnTemporaryFolder) {
    LocalAppData local; // restores LOCALAPPDATA afterwards
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    auto change = [&](const char* name, std::optional<std::string> value) {
        saved.emplace_back(name, platform::get_env(name));
        platform::set_env(name, value);
    };
    change("LOCALAPPDATA", std::nullopt);
#if defined(_WIN32)
    change("TMP", local.dir().string());
    change("TEMP", local.dir().string());
#else
    change("XDG_STATE_HOME", std::nullopt);
    change("HOME", std::nullopt);
    change("XDG_RUNTIME_DIR", std::nullopt);
    change("TMPDIR", local.dir().string());
#endif
    auto path = session_log_path();
    const auto own = platform::user_private_temp_dir();
    // A link planted at a folder on the way (not only at the last) is refused.
    std::optional<fs::path> through_link;
#if !defined(_WIN32)
    if (own) {
        std::error_code ec;
        fs::remove_all(*own / "Kelvar", ec);
        fs::create_directories(local.dir() / "planted" / "LarkspurNeo");
        fs::create_directory_symlink(local.dir() / "planted", *own / "Kelvar");
        through_link = session_log_path();
        fs::remove(*own / "Kelvar", ec);
    }
#endif
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        platform::set_env(it->first, it->second);
    }
    ASSERT_TRUE(path.has_value());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(fs::weakly_canonical(*path),
              fs::weakly_canonical(*own / "Kelvar" / "LarkspurNeo" / "larkspur-neo.log"));
#if !defined(_WIN32)
    EXPECT_EQ(own->filename(), "kelvar-" + std::to_string(::geteuid()));
#endif
    EXPECT_FALSE(through_link.has_value()) << *through_link;
}

TEST(SessionLog, StartWritesSessionBannerAndHeader) {
    LocalAppData local;
    const std::uint64_t before = platform::unix_time_ms();
    {
        auto log = SessionLog::start("Larkspur Neo 0.2.0 mira=no cargado");
        EXPECT_TRUE(log->writing());
        EXPECT_EQ(log->path(), local.log_file());
    }
    auto lines = lines_of(local.log_file());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    ASSERT_EQ(lines[1].rfind("# session ", 0), 0u);
    ASSERT_GE(lines[1].size(), 13u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " ms");
    const std::uint64_t stamp = std::stoull(lines[1].substr(10));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, platform::unix_time_ms());
    EXPECT_EQ(lines[2], "# Larkspur Neo 0.2.0 mira=no cargado");
    EXPECT_EQ(lines[3], "epoch_ms,blocks,frames,sr,avg_us,max_us,peak,rms,gr_db,delay_ms,mix,tone_hz");
}

TEST(SessionLog, MetricsRowFormat) {
    MetricsSnapshot s;
    s.blocks = 94;
    s.frames = 48128;
    s.busy_ns = 94 * 12'345;
    s.max_ns = 40'001;
    s.peak = 0.5f;
    s.rms = 0.123456f;
    s.gr_db = 3.14159f;
    s.sample_rate = 48000.0f;
    s.delay_ms = 300.0f;
    s.mix = 0.28f;
    s.tone_hz = 5000.0f;
    EXPECT_EQ(format_metrics_row(1700000000123, s),
              "1700000000123,94,48128,48000,12.345,40.001,0.5000,0.1235,3.14,300.0,0.280,5000\n");
}

TEST(SessionLog, MetricsThreadWritesOneRowPerBusySecondAndFlushesOnStop) {
    LocalAppData local;
    {
        auto log = SessionLog::start("banner");
        ProcessMetrics& m = log->metrics();
        // The block count last, as a block does: a tick in between takes nothing.
        m.frames.fetch_add(1536);
        m.busy_ns.fetch_add(3000);
        atomic_fetch_max(m.max_ns, 2000);
        m.sample_rate.store(48000.0f);
        m.peak.fetch_max(0.25f);
        m.peak.fetch_max(0.125f);
        m.blocks.fetch_add(3);
        // The first tick, about a second after the start, writes the row.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (lines_of(local.log_file()).size() < 5 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(lines_of(local.log_file()).size(), 5u) << "no row within 20 s";
        // The counters of the written row were taken out.
        EXPECT_EQ(m.blocks.load(), 0u);
        EXPECT_EQ(m.peak.load(), 0.0f);
        m.frames.fetch_add(512);
        m.sample_rate.store(48000.0f);
        m.blocks.fetch_add(1);
    } // dropping the log wakes the thread, which writes the last row at once
    auto lines = lines_of(local.log_file());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].substr(lines[4].find(',')),
              ",3,1536,48000,1.000,2.000,0.2500,0.0000,0.00,0.0,0.000,0");
    EXPECT_EQ(lines[5].substr(lines[5].find(',')), ",1,512,48000,0.000,0.000,0.0000,0.0000,0.00,0.0,0.000,0");
}

TEST(SessionLog, EventLinesAreStamped) {
    LocalAppData local;
    session_log_event("editor: request");
    session_log_event("PANIC something at x.cpp:1");
    auto lines = lines_of(local.log_file());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("# event ", 0), 0u);
    EXPECT_NE(lines[0].find(" ms editor: request"), std::string::npos);
    EXPECT_NE(lines[1].find(" ms PANIC something at x.cpp:1"), std::string::npos);
}

TEST(SessionLog, TwoLogsAppendToOneFile) {
    LocalAppData local;
    {
        auto a = SessionLog::start("first");
        auto b = SessionLog::start("second");
    }
    auto lines = lines_of(local.log_file());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "# first");
    EXPECT_EQ(lines[6], "# second");
}

TEST(SessionLog, UnusableFolderLeavesThePluginWithoutALog) {
    LocalAppData local;
    // A file where the folder "Kelvar" should be: nothing can be created.
    std::ofstream(local.dir() / "Kelvar") << "in the way";
    auto log = SessionLog::start("banner");
    EXPECT_FALSE(log->writing());
    log->metrics().blocks.fetch_add(1); // still counted, never written
    session_log_event("lost");
    EXPECT_TRUE(fs::is_regular_file(local.dir() / "Kelvar"));
}

#if !defined(_WIN32)
// In a shared temporary folder another user could plant links; the log must
// neither follow a link at its folder nor at its file.
TEST(SessionLog, LinksAreNotFollowed) {
    LocalAppData local;
    fs::path elsewhere = local.dir() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(local.dir() / "Kelvar");
    fs::create_directory_symlink(elsewhere, local.dir() / "Kelvar" / "LarkspurNeo");
    {
        auto log = SessionLog::start("banner");
        EXPECT_FALSE(log->writing());
    }
    session_log_event("redirected?");
    EXPECT_TRUE(fs::is_empty(elsewhere));

    fs::remove(local.dir() / "Kelvar" / "LarkspurNeo");
    fs::path victim = local.dir() / "victim.txt";
    std::ofstream(victim) << "keep";
    ASSERT_TRUE(session_log_path().has_value());
    fs::create_symlink(victim, local.log_file());
    {
        auto log = SessionLog::start("banner");
        EXPECT_FALSE(log->writing());
    }
    session_log_event("redirected?");
    EXPECT_EQ(platform::read_file(victim).value(), "keep");
}

TEST(SessionLog, CreatedFoldersArePrivate) {
    LocalAppData local;
    ASSERT_TRUE(session_log_path().has_value());
    auto perms = fs::status(local.dir() / "Kelvar" / "LarkspurNeo").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    perms = fs::status(local.dir() / "Kelvar").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

// An exception nobody caught used to be reported at the terminate handler's
// own place, with the build machine's path: its text alone is what matters.
TEST(SessionLogDeathTest, AnUncaughtExceptionIsReportedByItsText) {
    LocalAppData local;
    EXPECT_DEATH(
        {
            install_panic_hook();
            // As when nothing catches it: the terminate handler with the exception current.
            try {
                throw std::runtime_error("disk on fire");
            } catch (...) {
                std::terminate();
            }
        },
        "\\[LarkspurNeo\\] PANIC uncaught exception: disk on fire");
    auto lines = lines_of(local.log_file());
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = " ms PANIC uncaught exception: disk on fire";
    ASSERT_GE(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << "no place after the text";
}

TEST(SessionLogDeathTest, FatalWritesPanicToTheLogAndStandardError) {
    LocalAppData local;
    EXPECT_DEATH(
        {
            install_panic_hook();
            fatal("rack slot out of range");
        },
        "\\[LarkspurNeo\\] PANIC rack slot out of range at ");
    auto lines = lines_of(local.log_file());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" ms PANIC rack slot out of range at "), std::string::npos);
}
#endif
