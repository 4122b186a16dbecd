/*
 * Tests the standalone host on the dummy backend, so no audio device is needed. Work for the audio
 * thread travels through two paths, the editor change queue and the state channel, and is answered
 * after a block. The notices then go back to a listener on the main thread. Some tests play both
 * threads themselves, by running one block by hand and then draining. Others start the audio or
 * run the whole host with a fake editor, and a few check the queue and the wake alone or the exit
 * codes of the command line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/log.h"
#include "host/standalone_host.h"
#include "host/standalone_main.h"
#include "platform/platform.h"
#include "tests/support/session_log_folder.h"

namespace fs = std::filesystem;
using namespace larkspur;
using namespace larkspur::host;
using namespace std::chrono_literals;

namespace {

// Host tests share the session log folder of the base fixture, since a prepared plugin writes its
// log there and several tests check that the file is absent or read its lines.
class HostTest : public test::SessionLogFolderTest {
protected:
    // A host on a started dummy backend.
    std::unique_ptr<StandaloneHost> make_host(float rate, std::uint32_t period,
                                              std::optional<std::string> layout = std::nullopt) {
        StandaloneConfig config;
        config.backend = backends::BackendKind::dummy;
        config.sample_rate = rate;
        config.period_size = period;
        config.audio_layout = std::move(layout);
        auto backend = backends::create_backend(backends::BackendKind::dummy);
        // The backend is started before the host gets it. This is EXPECT and not ASSERT because
        // gtest's ASSERT macros return without a value, which a function returning a pointer
        // cannot do.
        EXPECT_TRUE(backend->start(config.backend_config(), {}).ok());
        return std::make_unique<StandaloneHost>(config, std::move(backend));
    }
};

// Keeps the notices in the order they arrive. Nothing here is locked, so a test reads it only
// after draining on its own thread, after load_state has returned, or after joining the thread
// that ran the host.
struct RecordingListener : MainThreadListener {
    std::vector<std::pair<std::string, float>> changes;
    int all_changed = 0;
    void param_value_changed(std::string_view id, float normalized) override {
        // The id is a view, so its characters are copied to outlive the call.
        changes.emplace_back(std::string(id), normalized);
    }
    void param_values_changed() override { ++all_changed; }
};

// One silent period through the host, as the backend would deliver it.
void run_block(StandaloneHost& host, std::uint32_t frames) {
    // The silent channels can share one buffer of zeros, but left and right need a buffer each.
    std::vector<float> silence(frames, 0.0f), left(frames), right(frames);
    backends::AudioBlock block{{silence.data(), silence.data()},
                               {silence.data(), silence.data()},
                               {left.data(), right.data()},
                               frames,
                               120.0};
    // In a helper, ASSERT returns from the helper and not from the test. After a refused block,
    // after_block is skipped and the test goes on to its own checks.
    ASSERT_TRUE(host.process_block(block));
    host.after_block();
}

// The change queue takes a parameter's index, not its id, so tests that name a parameter translate
// it here. This needs a prepared host.
std::uint32_t index_of(const StandaloneHost& host, const char* id) {
    return host.param_ids().at(id);
}

} // namespace

TEST_F(HostTest, PrepareInitialisesThePluginWithTheBackendsRateAndPeriod) {
    auto host = make_host(44100.0f, 256);
    // prepare() returns an optional exit code. Empty means the run can go on, and a value means
    // the program ends with it.
    ASSERT_FALSE(host->prepare().has_value());
    ASSERT_NE(host->plugin(), nullptr);
    EXPECT_EQ(host->plugin()->sample_rate(), 44100.0);
    EXPECT_EQ(host->plugin()->max_block_size(), 256u);
    EXPECT_EQ(host->param_ids().size(), kParamCount);
    EXPECT_EQ(host->param_ids().at("input_gain"), 0u);
    EXPECT_EQ(host->param_ids().at("bypass"), 37u);
    // The smoother works on the normalized scale, so 0.4 is a position within the parameter's
    // range and not a tempo.
    const Param& bpm = host->plugin()->params()->at(ParamIndex::Bpm);
    EXPECT_EQ(bpm.smoother().sample_rate(), 44100.0f);
    EXPECT_FLOAT_EQ(bpm.smoother().current(), 0.4f);
}

// A refused layout makes prepare() return exit code 1. The null plugin and the absent log file
// show that it stopped before building anything that would need undoing.
TEST_F(HostTest, RefusedLayoutEndsBeforeThePluginIsBuilt) {
    auto host = make_host(48000.0f, 512, "2");
    EXPECT_EQ(host->prepare(), 1);
    EXPECT_EQ(host->plugin(), nullptr);
    EXPECT_FALSE(fs::exists(log_file()));
}

TEST_F(HostTest, EditorChangesAreAppliedAfterTheBlockAndReported) {
    auto host = make_host(48000.0f, 128);
    ASSERT_FALSE(host->prepare().has_value());
    RecordingListener listener;
    host->set_listener(&listener);
    // The indices are looked up after prepare(), and the test thread then acts as editor, audio
    // thread and main thread in turn.
    const std::uint32_t mix = index_of(*host, "mix");
    const std::uint32_t feedback = index_of(*host, "feedback");
    ASSERT_TRUE(host->editor_changes().try_push({mix, 0.5f}));
    // Editor changes are normalized. For feedback 1.0 is the top of the scale, which gives the
    // plain value 1.1 below, while its smoother holds the normalized 1.0.
    ASSERT_TRUE(host->editor_changes().try_push({feedback, 1.0f}));
    ASSERT_TRUE(host->editor_changes().try_push({mix, 0.5f})); // no change: no notice
    run_block(*host, 128);
    const PluginParams& params = *host->plugin()->params();
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Mix).float_value(), 0.5f);
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Feedback).float_value(), 1.1f);
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Feedback).smoother().current(), 1.0f);
    // Applying a change and telling the listener are separate steps: the block has changed the
    // parameters, and draining delivers the notices on the calling thread.
    host->drain_main_thread_tasks();
    // Three pushes give two notices, in the order of the pushes. The second mix push finds 0.5
    // already set and reports nothing.
    ASSERT_EQ(listener.changes.size(), 2u);
    EXPECT_EQ(listener.changes[0].first, "mix");
    EXPECT_FLOAT_EQ(listener.changes[0].second, 0.5f);
    EXPECT_EQ(listener.changes[1].first, "feedback");
    // Single changes are told one by one; the notice for the whole set belongs to state loads.
    EXPECT_EQ(listener.all_changed, 0);
}

// Bypass skips the plugin's processing, not the host's work after the block.
TEST_F(HostTest, BypassedBlocksStillApplyEditorChangesAndStateLoads) {
    auto host = make_host(48000.0f, 128);
    ASSERT_FALSE(host->prepare().has_value());
    PluginParams& params = *host->plugin()->params();
    // Set directly on the parameter, so that bypass is already on when the only block of this test
    // arrives.
    params.at(ParamIndex::Bypass).set_bool(true);
    ASSERT_TRUE(host->editor_changes().try_push({index_of(*host, "mix"), 0.5f}));
    // A state load carries plain values, unlike an editor change: 0.75 here becomes a feedback of
    // 0.75, whereas a normalized 0.75 would be scaled to the range that ends at 1.1.
    StateLoad load = host->make_state_load({{"feedback", {0, StateValue::Kind::f32, 0.75f}}}, {});
    // The channel is given a pointer, so the load must stay alive and in place until it is
    // answered or withdrawn.
    ASSERT_TRUE(host->state_channel().offer(&load));
    run_block(*host, 128);
    // No block counted proves that the plugin skipped its processing. The checks after it show
    // that the same block still served both the queue and the state channel.
    EXPECT_EQ(host->plugin()->session_log()->metrics().take().blocks, 0u);
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Mix).float_value(), 0.5f);
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Feedback).float_value(), 0.75f);
    EXPECT_TRUE(load.done.load());
}

// The queue has a fixed size and refuses a push when full instead of overwriting. Equal changes
// are not merged: 2048 copies of one change fill it, and taking one out makes room for another.
TEST_F(HostTest, EditorChangeQueueHolds2048AndDropsTheRest) {
    EditorChangeQueue queue;
    for (std::size_t i = 0; i < 2048; ++i) {
        ASSERT_TRUE(queue.try_push({0, 0.5f}));
    }
    EXPECT_FALSE(queue.try_push({0, 0.5f}));
    EXPECT_TRUE(queue.try_pop().has_value());
    EXPECT_TRUE(queue.try_push({0, 0.5f}));
}

TEST_F(HostTest, StateLoadOnTheAudioThreadSetsValuesResetsMetersAndReplies) {
    auto host = make_host(48000.0f, 64);
    ASSERT_FALSE(host->prepare().has_value());
    RecordingListener listener;
    host->set_listener(&listener);
    LarkspurPlugin& plugin = *host->plugin();
    // The meters get values that differ from their reset state, so that the checks at the end can
    // tell a reset from meters that were never touched.
    plugin.meters().gain_reduction_db->store(9.0f);
    plugin.meters().source->store(2);

    std::map<std::string, StateValue> values;
    // The kind decides which member counts: the third holds an f32, the fourth an i32 and the
    // fifth a boolean. The members before the one in use are only filled to reach it.
    values["time"] = {0, StateValue::Kind::f32, 1.25f};
    values["gate_pattern"] = {0, StateValue::Kind::i32, 0.0f, 255};
    values["division"] = {0, StateValue::Kind::i32, 0.0f, 2};
    values["sync"] = {0, StateValue::Kind::boolean, 0.0f, 0, true};
    // An id the plugin does not have is dropped while the load is made, so four of the five values
    // remain and the load as a whole still goes through.
    values["no_such_param"] = {0, StateValue::Kind::f32, 3.0f};
    StateLoad load = host->make_state_load(values, {{"zeta", "1"}});
    EXPECT_EQ(load.values.size(), 4u);

    host->start_audio();
    // load_state returns only once the load has been answered, which is why done can be checked
    // straight away without a wait or a drain.
    host->load_state(load);
    EXPECT_TRUE(load.done.load());
    const PluginParams& params = *plugin.params();
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Time).float_value(), 1.25f);
    EXPECT_EQ(params.at(ParamIndex::GatePattern).int_value(), 255);
    EXPECT_EQ(params.at(ParamIndex::Division).int_value(), 2);
    EXPECT_TRUE(params.at(ParamIndex::Sync).bool_value());
    // The smoother already stands at the new target, so a loaded state is heard at once and does
    // not glide from the old value.
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Time).smoother().current(),
                    params.at(ParamIndex::Time).normalized());
    // Four values set, one notice: a load is announced as a whole.
    EXPECT_EQ(listener.all_changed, 1);
    // Until the next processed block the meters read as after a reset.
    host->stop_audio();
    EXPECT_EQ(plugin.meters().reduction_db(), 0.0f);
    EXPECT_EQ(plugin.meters().effective_source(), EffectiveSource::Internal);
    // The reset that comes with a load must keep the rate and block size given in prepare().
    EXPECT_EQ(plugin.sample_rate(), 48000.0);
    EXPECT_EQ(plugin.max_block_size(), 64u);
}

// The audio is not started, so no block would ever pick the load up. load_state has to apply it by
// itself, or this call would wait for an answer that cannot come.
TEST_F(HostTest, StateLoadWithoutAudioIsAppliedOnTheCallersThread) {
    auto host = make_host(48000.0f, 64);
    ASSERT_FALSE(host->prepare().has_value());
    StateLoad load = host->make_state_load({{"mix", {0, StateValue::Kind::f32, 0.75f}}}, {});
    host->load_state(load);
    EXPECT_TRUE(load.done.load());
    EXPECT_FLOAT_EQ(host->plugin()->params()->at(ParamIndex::Mix).float_value(), 0.75f);
}

// The dummy backend for 3.5 seconds: the session log holds the session
// line, the banner with the library text, the header and three rows.
TEST_F(HostTest, DummyRunWritesMetricsRows) {
    std::string library;
    double elapsed_s = 0;
    {
        auto host = make_host(44100.0f, 256);
        ASSERT_FALSE(host->prepare().has_value());
        // Copied here because the plugin is gone once the inner scope ends, and the banner is
        // checked after that.
        library = host->plugin()->library_text();
        const auto started = std::chrono::steady_clock::now();
        host->start_audio();
        // Until the third row is written (about three seconds), however slowly
        // a loaded machine gets there.
        const auto limit = started + 60s;
        // Seven lines are a blank one, the session line, the banner, the column header and three
        // rows. The time limit keeps a run that writes nothing from hanging; the line count is
        // then asserted below.
        while (log_lines().size() < 7 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(10ms);
        }
        host->stop_audio();
        // Taken after the stop, so the measured time covers every block that can have been
        // counted. The upper bound at the end relies on this.
        elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // Read again after the host is destroyed, because stopping may add a last, shorter row. That
    // is why eight lines are allowed as well as seven.
    auto lines = log_lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].rfind("# session ", 0), 0u);
    EXPECT_EQ(lines[2], "# Larkspur Neo 0.2.0 mira=" + library);
    EXPECT_EQ(lines[3], "epoch_ms,blocks,frames,sr,avg_us,max_us,peak,rms,gr_db,delay_ms,mix,tone_hz");
    // Three rows a second apart, and perhaps the rest before the stop.
    ASSERT_LE(lines.size(), 8u);
    std::uint64_t total_blocks = 0, last_epoch = 0;
    // The rows start at index 4, after the blank line, session line, banner and header.
    for (std::size_t i = 4; i < lines.size(); ++i) {
        std::vector<std::string> f;
        std::stringstream in(lines[i]);
        // Splits the row at its commas. Twelve fields match the twelve names in the header, and
        // the indices below follow that order.
        for (std::string x; std::getline(in, x, ',');) f.push_back(x);
        ASSERT_EQ(f.size(), 12u) << lines[i];
        const auto epoch = std::stoull(f[0]);
        EXPECT_GE(epoch, last_epoch) << lines[i];
        last_epoch = epoch;
        const auto blocks = std::stoull(f[1]);
        EXPECT_GT(blocks, 0u) << lines[i];
        total_blocks += blocks;
        // Each block is one full period, so the frames are exactly 256 times the blocks.
        EXPECT_EQ(std::stoull(f[2]), blocks * 256) << lines[i];
        EXPECT_EQ(f[3], "44100");
        // The length from the point to the end is 4, the point and three digits: for 12.345 that
        // is 6 - 2.
        EXPECT_EQ(f[4].size() - f[4].find('.'), 4u) << "avg_us with three decimals: " << f[4];
        EXPECT_EQ(f[5].size() - f[5].find('.'), 4u) << "max_us with three decimals: " << f[5];
        // The blocks' processing time is measured: real work takes time, and
        // the longest block is at least the average.
        EXPECT_GT(std::stod(f[4]), 0.0) << lines[i];
        EXPECT_GE(std::stod(f[5]), std::stod(f[4])) << lines[i];
        // No parameter is changed in this run, so delay, mix and tone show the values the plugin
        // starts with.
        EXPECT_EQ(f[9], "300.0");
        EXPECT_EQ(f[10], "0.280");
        EXPECT_EQ(f[11], "5000");
    }
    // The dummy backend keeps to the clock: never faster than 44100 / 256 = 172
    // blocks a second; a stall on a loaded machine may drop some periods.
    const double expected = elapsed_s * 44100.0 / 256.0;
    EXPECT_LE(double(total_blocks), expected + 2) << elapsed_s << " s";
    EXPECT_GE(double(total_blocks), expected * 0.4) << elapsed_s << " s";
}

namespace {
// Collects log messages through a plain function and a user pointer, which is the form the
// observer takes. The object must outlive its registration, and each message is copied since it
// arrives as a view.
struct CapturedLog {
    std::vector<std::string> lines;
    static void observe(void* user, LogLevel, std::string_view message) {
        static_cast<CapturedLog*>(user)->lines.emplace_back(message);
    }
};
} // namespace

// A backend chosen with -b that cannot start: its message, exit code 1.
TEST_F(HostTest, ChosenBackendThatFailsExitsWithOne) {
    // The environment belongs to the whole process, so the old values are kept and put back for
    // the tests that follow.
    auto saved_server = platform::get_env("JACK_DEFAULT_SERVER");
    auto saved_start = platform::get_env("JACK_NO_START_SERVER");
    // A server name that nobody uses, together with the ban on starting one, makes the JACK
    // connection fail even on a machine where JACK is running.
    platform::set_env("JACK_DEFAULT_SERVER", std::string("larkspur-host-test-no-server"));
    platform::set_env("JACK_NO_START_SERVER", std::string("1"));
    CapturedLog log;
    set_log_observer(&CapturedLog::observe, &log);
    std::vector<std::string> args = {"larkspur_neo_standalone", "-b", "jack"};
    EXPECT_EQ(standalone_main(args), 1);
    // Removed before the ASSERT below, which may leave the test and end the life of the log the
    // observer points to.
    set_log_observer(nullptr, nullptr);
    platform::set_env("JACK_DEFAULT_SERVER", saved_server);
    platform::set_env("JACK_NO_START_SERVER", saved_start);
    ASSERT_EQ(log.lines.size(), 1u);
    // Only the start is compared, because the reason after the colon comes from the failed start
    // and can differ between machines.
    EXPECT_EQ(log.lines[0].rfind("Could not initialize the JACK backend: ", 0), 0u) << log.lines[0];
    EXPECT_FALSE(fs::exists(log_file()));
}

// Two ways to end before a run: a refused layout exits with 1, a rejected period size with 2.
TEST_F(HostTest, CommandLineOutcomesOfTheEntry) {
    CapturedLog log;
    set_log_observer(&CapturedLog::observe, &log);
    std::vector<std::string> layout = {"larkspur_neo_standalone", "-b", "dummy", "--audio-layout", ""};
    EXPECT_EQ(standalone_main(layout), 1);
    std::vector<std::string> bad = {"larkspur_neo_standalone", "--period-size", "0"};
    EXPECT_EQ(standalone_main(bad), 2);
    set_log_observer(nullptr, nullptr);
    // One message covers both calls: the listing of layouts is logged as a single text with line
    // breaks in it, and the rejected option adds nothing to this log.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("The available audio layouts are:\n  1: Larkspur", 0), 0u);
}

namespace {
// Records the order in which the host drives its editor.
struct FakeEditor : HostEditor {
    // Belongs to the test, which declares it before the host so that it outlives the editor the
    // host owns.
    std::vector<std::string>* calls;
    bool fail_open;
    // Set in create(), so open() and wait_for_close() depend on create() having run first.
    StandaloneHost* host = nullptr;
    // Atomic because one test reads it while the host runs on another thread.
    std::atomic<int> polls{0};
    bool never_closes = false;
    // Zero turns this off. Otherwise the poll with this number asks the host to stop.
    int stop_after_polls = 0;
    FakeEditor(std::vector<std::string>* c, bool fail) : calls(c), fail_open(fail) {}
    void create(LarkspurPlugin& plugin, StandaloneHost& h) override {
        host = &h;
        // The factory runs under the plugin lock, before initialise.
        if (plugin.lock().try_lock()) {
            // Given back at once, so that the host can still take the lock afterwards.
            plugin.lock().unlock();
            calls->push_back("create unlocked");
        } else {
            calls->push_back("create locked");
        }
    }
    Result<void> open() override {
        calls->push_back("open");
        if (fail_open) {
            // After a failed open the host blocks until it is told to stop. Without this request
            // run() would not return and the test would hang.
            host->request_stop(); // as if the user pressed Ctrl-C at once
            return make_error("no window today");
        }
        return {};
    }
    bool wait_for_close(std::chrono::milliseconds) override {
        // The timeout is ignored and the answer comes at once, so the pace of the polls is set by
        // the host's own waiting. The idle test measures exactly that.
        ++polls;
        if (stop_after_polls != 0 && polls == stop_after_polls) {
            host->request_stop(); // Ctrl-C, the stop file or a lost server
        }
        if (never_closes) {
            return false;
        }
        // The third poll plays a user closing the window. Two earlier polls answer false, which
        // shows that the host keeps asking.
        if (polls == 3) {
            calls->push_back("closed");
            return true;
        }
        return false;
    }
    void close() override { calls->push_back("close"); }
};
} // namespace

TEST_F(HostTest, RunDrivesTheEditorInOrder) {
    std::vector<std::string> calls;
    StandaloneConfig config;
    config.sample_rate = 48000.0f;
    config.period_size = 128;
    auto backend = backends::create_backend(backends::BackendKind::dummy);
    ASSERT_TRUE(backend->start(config.backend_config(), {}).ok());
    StandaloneHost host(config, std::move(backend), std::make_unique<FakeEditor>(&calls, false));
    EXPECT_EQ(host.run(), 0);
    // "closed" is the window reporting that it was shut, and "close" is the host's call
    // afterwards, which comes in every run.
    EXPECT_EQ(calls, (std::vector<std::string>{"create locked", "open", "closed", "close"}));
    EXPECT_EQ(host.plugin(), nullptr); // dropped at the end of the run
}

// An editor that does not open is not a failed run: the exit code stays 0 and close() is still
// called. The log shows the order, first the notice that the host blocks, then the error once it
// was stopped.
TEST_F(HostTest, EditorThatCannotOpenWaitsForCtrlCThenReports) {
    std::vector<std::string> calls;
    CapturedLog log;
    set_log_observer(&CapturedLog::observe, &log);
    StandaloneConfig config;
    auto backend = backends::create_backend(backends::BackendKind::dummy);
    ASSERT_TRUE(backend->start(config.backend_config(), {}).ok());
    StandaloneHost host(config, std::move(backend), std::make_unique<FakeEditor>(&calls, true));
    EXPECT_EQ(host.run(), 0);
    set_log_observer(nullptr, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"create locked", "open", "close"}));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "No GUI available for Kelvar Larkspur Neo, blocking indefinitely...");
    EXPECT_EQ(log.lines[1], "Failed to open editor: no window today");
}

TEST_F(HostTest, AStopRequestEndsTheRunWhileTheWindowIsOpen) {
    std::vector<std::string> calls;
    StandaloneConfig config;
    auto backend = backends::create_backend(backends::BackendKind::dummy);
    ASSERT_TRUE(backend->start(config.backend_config(), {}).ok());
    auto editor = std::make_unique<FakeEditor>(&calls, false);
    editor->never_closes = true;
    // The second poll asks for the stop but still answers false, so only the request can end the
    // run. The missing "closed" in the calls confirms it.
    editor->stop_after_polls = 2;
    StandaloneHost host(config, std::move(backend), std::move(editor));
    EXPECT_EQ(host.run(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"create locked", "open", "close"}));
}

// The audio thread cannot wake the main thread; what hands it work counts the
// answers awaited, and the main thread looks for notices only while some are.
TEST_F(HostTest, ChangesAndStatesAreAwaitedUntilTheAudioThreadHasAnsweredThem) {
    auto host = make_host(48000.0f, 128);
    ASSERT_FALSE(host->prepare().has_value());
    EXPECT_FALSE(host->editor_changes().awaited());
    EXPECT_FALSE(host->state_channel().awaited());
    ASSERT_TRUE(host->editor_changes().try_push({index_of(*host, "mix"), 0.5f}));
    ASSERT_TRUE(host->editor_changes().try_push({index_of(*host, "mix"), 0.5f})); // no notice, still answered
    // Even an index that matches no parameter must be counted and answered, or the main thread
    // would go on waiting for it.
    ASSERT_TRUE(host->editor_changes().try_push({9999, 0.5f}));                   // outside the set
    StateLoad load = host->make_state_load({{"feedback", {0, StateValue::Kind::f32, 0.75f}}}, {});
    ASSERT_TRUE(host->state_channel().offer(&load));
    StateLoad second;
    EXPECT_FALSE(host->state_channel().offer(&second)); // one at a time; not counted
    EXPECT_TRUE(host->editor_changes().awaited());
    EXPECT_TRUE(host->state_channel().awaited());
    run_block(*host, 128);
    // Nothing was drained in between, so the audio side alone settles the count.
    EXPECT_FALSE(host->editor_changes().awaited());
    EXPECT_FALSE(host->state_channel().awaited());

    // A withdrawn load is no longer awaited; a push into a full queue never was.
    ASSERT_TRUE(host->state_channel().offer(&second));
    ASSERT_TRUE(host->state_channel().withdraw(&second));
    EXPECT_FALSE(host->state_channel().awaited());
    for (std::size_t i = 0; i < EditorChangeQueue::capacity(); ++i)
        ASSERT_TRUE(host->editor_changes().try_push({index_of(*host, "mix"), 0.1f}));
    EXPECT_FALSE(host->editor_changes().try_push({index_of(*host, "mix"), 0.2f}));
    // One block has to empty the whole queue, all 2048 entries, for the count to return to zero.
    run_block(*host, 128);
    EXPECT_FALSE(host->editor_changes().awaited()) << "the refused push was counted";
}

// A push and an offer wake the main thread: its wait ends at once after them.
TEST_F(HostTest, APushAndAnOfferRaiseTheMainThreadsWake) {
    // Declared before the queue and the channel, which keep a pointer to it, so it is destroyed
    // after them.
    MainThreadWake wake;
    EditorChangeQueue queue;
    StateChannel states;
    queue.set_wake(&wake);
    states.set_wake(&wake);
    // Waits up to 10 s and counts anything under 5 s as woken, a gap wide enough for a slow
    // machine. The wait also takes the raise, so the offer later needs one of its own.
    const auto waits_at_once = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        wake.wait_for(10s);
        return std::chrono::steady_clock::now() - t0 < 5s;
    };
    ASSERT_TRUE(queue.try_push({0, 0.5f}));
    EXPECT_TRUE(waits_at_once()) << "a push did not wake";
    StateLoad load;
    ASSERT_TRUE(states.offer(&load));
    EXPECT_TRUE(waits_at_once()) << "an offer did not wake";
}

TEST_F(HostTest, TheMainThreadWakeEndsAWaitAndKeepsARaiseFromBeforeIt) {
    MainThreadWake wake;
    const auto t0 = std::chrono::steady_clock::now();
    wake.raise();
    wake.wait_for(10s); // raised before: at once
    std::thread raiser([&] {
        std::this_thread::sleep_for(50ms);
        wake.raise();
    });
    wake.wait_for(10s);
    raiser.join();
    // Covers both waits. Had either raise been lost, its wait alone would have lasted 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    const auto t1 = std::chrono::steady_clock::now();
    wake.wait_for(30ms); // the raise was taken: this one waits its time
    // A little less than the 30 ms asked for, to allow for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - t1, 25ms);
}

// Fault mended: with the window open the main thread woke every 10 ms for
// the whole run. Now it looks every 10 ms only while an answer is awaited,
// and every 100 ms otherwise; the notices of changes sent meanwhile still
// reach the listener.
TEST_F(HostTest, WithTheWindowOpenAnIdleMainThreadSleepsAndSentChangesAreStillAnswered) {
    std::vector<std::string> calls;
    StandaloneConfig config;
    auto backend = backends::create_backend(backends::BackendKind::dummy);
    ASSERT_TRUE(backend->start(config.backend_config(), {}).ok());
    auto made = std::make_unique<FakeEditor>(&calls, false);
    made->never_closes = true;
    // Kept before ownership moves to the host, to read the polls from outside. It is valid as long
    // as the host lives.
    FakeEditor* editor = made.get();
    StandaloneHost host(config, std::move(backend), std::move(made));
    RecordingListener listener;
    host.set_listener(&listener);
    std::thread run([&] { EXPECT_EQ(host.run(), 0); });
    std::this_thread::sleep_for(300ms); // started
    const int before = editor->polls.load();
    std::this_thread::sleep_for(1s);
    const int idle_polls = editor->polls.load() - before;
    // Each value differs from the last, so none is dropped as no change, and the pauses let each
    // be applied and reported on its own. Five pushes must therefore give five notices.
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}) {
        EXPECT_TRUE(host.editor_changes().try_push({std::uint32_t(ParamIndex::Mix), v}));
        std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(300ms);
    host.request_stop();
    // The join must come before the listener is read, since its vector was filled on the other
    // thread.
    run.join();
    // At 100 ms a poll an idle second has about 10, and at 10 ms it would have about 100. The
    // limit of 15 separates the two with some margin.
    EXPECT_LE(idle_polls, 15) << "polls in an idle second";
    ASSERT_EQ(listener.changes.size(), 5u);
    EXPECT_EQ(listener.changes.back().first, "mix");
    EXPECT_FLOAT_EQ(listener.changes.back().second, 0.5f);
}
