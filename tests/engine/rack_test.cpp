/*
 * Drives a rack of eight slots with scripted blocks and reads back the calls they received and the
 * health record the rack keeps. Blocks are placed in slots, then a running order of slot numbers
 * is appended. Each audio block is a begin_block, which sends the updates, followed by process,
 * which runs the order and takes in each block's health report. A fault takes its slot out of the
 * run until reset or prepare, while a warning is only recorded. The last test stands apart and
 * covers how the buffer context settles on a common length.
 */
#include "engine/rack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace larkspur::engine {
namespace {

// A block that records its calls and reports a scripted health.
struct Probe final : RackBlock {
    // Shared by the probes of one test, so calls to different blocks form a single sequence.
    struct Log {
        std::vector<char> calls;
    };
    Probe(Log& log, char tag, BlockHealth report = {}) : log(log), tag(tag), report(report) {}
    // Only process logs the probe's own tag. 'P', 'u' and 'R' are the same for all probes, so a
    // tag should be none of these letters if its runs are to be counted.
    void prepare(double) override { log.calls.push_back('P'); }
    void update(const TransportInfo&) override { log.calls.push_back('u'); }
    void process(BlockContext& ctx) override {
        log.calls.push_back(tag);
        frames = ctx.frames();
    }
    std::span<const float> meters() const override { return {}; }
    BlockHealth health() const override { return report; }
    void reset() override { log.calls.push_back('R'); }

    Log& log;
    char tag;
    BlockHealth report;
    std::size_t frames = 0;
};

struct RackFixture : ::testing::Test {
    std::vector<float> a = std::vector<float>(16), b = std::vector<float>(16), c = std::vector<float>(16),
                       d = std::vector<float>(16);
    // Built over the four vectors above, which must therefore be declared before it and keep their
    // size.
    BlockContext ctx{a, b, c, d};
    TransportInfo transport{120.0, 48000.0};
    // Declared before the rack, so it outlives the probes the rack owns, which hold a reference to
    // it.
    Probe::Log log;
    Rack rack;

    void run_blocks(int count) {
        for (int i = 0; i < count; ++i) {
            rack.begin_block(transport);
            rack.process(ctx);
        }
    }
};

TEST_F(RackFixture, RunsTheOrderAndSkipsEmptySlots) {
    rack.set_block(0, std::make_unique<Probe>(log, 'a'));
    rack.set_block(2, std::make_unique<Probe>(log, 'c'));
    EXPECT_TRUE(rack.append_order(2));
    EXPECT_TRUE(rack.append_order(5)); // empty slot: nothing, no status
    EXPECT_TRUE(rack.append_order(0));
    EXPECT_TRUE(rack.append_order(2)); // the same slot twice runs twice
    run_blocks(1);
    // Updates follow the order, not the slots: entries 2, 0 and 2 give three 'u' from two blocks,
    // and empty slot 5 gives none. All updates come before the first process.
    EXPECT_EQ(log.calls, (std::vector<char>{'u', 'u', 'u', 'c', 'a', 'c'}));
    EXPECT_EQ(rack.health().worst(5).status, HealthStatus::Ok);
    EXPECT_EQ(rack.health().count(), 0u);
}

// An order entry past the rack used to be accepted and only stop the program
// later, on the audio thread; it is now refused when it is appended.
TEST_F(RackFixture, AppendOrderRejectsSlotsOutsideTheRackAndANinthEntry) {
    EXPECT_FALSE(rack.append_order(8));
    EXPECT_FALSE(rack.append_order(255));
    EXPECT_EQ(rack.order_count(), 0u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(rack.append_order(static_cast<std::size_t>(i)));
    }
    // Slot 1 is valid, but the order already holds its eight entries, so a ninth is refused and
    // the count stays at 8.
    EXPECT_FALSE(rack.append_order(1));
    EXPECT_EQ(rack.order_count(), 8u);
    for (const OrderEntry& e : rack.order()) {
        EXPECT_TRUE(e.active);
        EXPECT_LT(e.slot, 8);
    }
    run_blocks(1); // every entry valid: no stop
}

TEST_F(RackFixture, PrepareAndResetReachEveryBlockInSlotOrder) {
    rack.set_block(3, std::make_unique<Probe>(log, 'd'));
    rack.set_block(1, std::make_unique<Probe>(log, 'b'));
    // No order has been appended: prepare and reset reach the placed blocks whether or not the
    // order names them.
    rack.prepare(44100.0);
    rack.reset();
    EXPECT_EQ(log.calls, (std::vector<char>{'P', 'P', 'R', 'R'}));
}

TEST_F(RackFixture, FaultQuarantinesUntilReset) {
    rack.set_block(0, std::make_unique<Probe>(log, 'a', BlockHealth{HealthStatus::Fault, 7}));
    rack.set_block(1, std::make_unique<Probe>(log, 'b'));
    rack.append_order(0);
    rack.append_order(1);
    rack.prepare(48000.0);
    // Drops the calls logged by prepare, leaving only those of the four audio blocks.
    log.calls.clear();
    run_blocks(4);
    const RackHealth& h = rack.health();
    // One event for four audio blocks: the fault is logged when the block runs in the first, and
    // the other three only add to the skip count, 4 - 1 = 3.
    ASSERT_EQ(h.count(), 1u);
    // Audio blocks are numbered from 1; the counter reads 0 only before the first one, as after
    // the reset below.
    EXPECT_EQ(h.events()[0].block, 1u);
    EXPECT_EQ(h.events()[0].slot, 0);
    EXPECT_EQ(h.events()[0].detail, 7);
    EXPECT_EQ(h.events()[0].severity, EventSeverity::Fault);
    EXPECT_TRUE(h.quarantined(0));
    EXPECT_EQ(h.skip_count(0), 3u);
    EXPECT_EQ(h.event_count(0), 1u);
    // The rest of the chain goes on: 'a' ran once, 'b' four times.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), 'a'), 1);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), 'b'), 4);

    rack.reset();
    // h refers to the rack's own record, so it shows the state after the reset without being
    // fetched again.
    EXPECT_FALSE(h.quarantined(0));
    EXPECT_EQ(h.block_counter(), 0u);
    EXPECT_EQ(h.count(), 0u);
    // The stored entries are wiped as well, not just the count.
    for (const HealthEvent& e : h.events()) {
        EXPECT_EQ(e.severity, EventSeverity::Empty);
    }
}

TEST_F(RackFixture, WarningsFillTheLogThenCountAsDropped) {
    rack.set_block(0, std::make_unique<Probe>(log, 'a', BlockHealth{HealthStatus::Warning, 3}));
    rack.append_order(0);
    run_blocks(40);
    const RackHealth& h = rack.health();
    // Forty runs give forty warnings: 32 are stored and 8 counted as dropped, while the slot's
    // event count includes them all.
    EXPECT_EQ(h.count(), 32u);
    EXPECT_EQ(h.head(), 0u);
    EXPECT_EQ(h.dropped(), 8u);
    EXPECT_EQ(h.event_count(0), 40u);
    EXPECT_FALSE(h.quarantined(0));
    // The log keeps the first 32, in order.
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(h.events()[i].block, i + 1);
        EXPECT_EQ(h.events()[i].severity, EventSeverity::Warning);
    }
    // Counters saturate instead of wrapping.
    rack.health().set_event_count_for_test(0, std::numeric_limits<std::uint32_t>::max() - 1);
    run_blocks(3);
    EXPECT_EQ(h.event_count(0), std::numeric_limits<std::uint32_t>::max());
}

TEST_F(RackFixture, WorstStatusIsPerBlockAndTiesTakeTheNewerDetail) {
    auto probe = std::make_unique<Probe>(log, 'a', BlockHealth{HealthStatus::Warning, 1});
    // The rack takes ownership below; this pointer stays usable as long as the rack keeps the
    // block, and lets the test change the report between audio blocks.
    Probe* p = probe.get();
    rack.set_block(0, std::move(probe));
    rack.append_order(0);
    rack.append_order(0);
    rack.begin_block(transport);
    rack.process(ctx);
    EXPECT_EQ(rack.health().worst(0).status, HealthStatus::Warning);
    p->report = {HealthStatus::Ok, 0};
    rack.begin_block(transport);
    EXPECT_EQ(rack.health().worst(0).status, HealthStatus::Ok);
    // Only begin_block ran, so the new report has not been read: the status went back to Ok by
    // itself and the 1 is left from the earlier warning.
    EXPECT_EQ(rack.health().worst(0).detail, 1) << "the detail byte keeps its old value";
}

// Reports the next entry of its script at every process.
struct ScriptedProbe final : RackBlock {
    explicit ScriptedProbe(std::vector<BlockHealth> script) : script(std::move(script)) {}
    void prepare(double) override {}
    void update(const TransportInfo&) override {}
    void process(BlockContext&) override { ++processed; }
    std::span<const float> meters() const override { return {}; }
    // Call only after process: with processed at 0 the index wraps and at() throws. Past the end
    // the last entry repeats, so a script of one entry at processed 2 gives min(2, 1) - 1 = 0.
    BlockHealth health() const override { return script.at(std::min(processed, script.size()) - 1); }
    void reset() override {}

    std::vector<BlockHealth> script;
    std::size_t processed = 0;
};

TEST_F(RackFixture, WorstStatusTiesTakeTheNewerDetailAndALowerStatusKeepsIt) {
    auto probe = std::make_unique<ScriptedProbe>(std::vector<BlockHealth>{
        {HealthStatus::Warning, 4}, {HealthStatus::Warning, 9}, {HealthStatus::Ok, 0}});
    rack.set_block(0, std::move(probe));
    // Three entries for one slot make the block run three times in a single audio block, using up
    // one script entry each time.
    for (int i = 0; i < 3; ++i) {
        rack.append_order(0);
    }
    run_blocks(1);
    const RackHealth& h = rack.health();
    EXPECT_EQ(h.worst(0).status, HealthStatus::Warning);
    EXPECT_EQ(h.worst(0).detail, 9) << "a tie takes the newer detail; an ok report after it changes nothing";
    // The Ok report is not an event, so three runs leave two.
    ASSERT_EQ(h.count(), 2u);
    EXPECT_EQ(h.events()[0].detail, 4);
    EXPECT_EQ(h.events()[1].detail, 9);
    EXPECT_EQ(h.event_count(0), 2u);
}

// A fault quarantines the slot at once: a later entry naming it in the same
// audio block is already skipped.
TEST_F(RackFixture, FaultSkipsTheSlotsLaterEntriesInTheSameBlock) {
    auto probe = std::make_unique<ScriptedProbe>(std::vector<BlockHealth>{{HealthStatus::Fault, 2}});
    ScriptedProbe* p = probe.get();
    rack.set_block(0, std::move(probe));
    rack.append_order(0);
    rack.append_order(0);
    run_blocks(1);
    EXPECT_EQ(p->processed, 1u);
    // The second entry counts as a skip and not as another event, and the worst status stays at
    // Fault.
    EXPECT_EQ(rack.health().skip_count(0), 1u);
    EXPECT_EQ(rack.health().event_count(0), 1u);
    EXPECT_EQ(rack.health().worst(0).status, HealthStatus::Fault);
    rack.prepare(48000.0);
    EXPECT_FALSE(rack.health().quarantined(0));
    EXPECT_EQ(rack.health().skip_count(0), 0u);
    run_blocks(1);
    // The order survives prepare and the one-entry script faults again, so only the first of the
    // two entries runs: 1 + 1 = 2.
    EXPECT_EQ(p->processed, 2u) << "prepare lifts the quarantine";
}

TEST(BlockContext, CutsEverySliceToTheShortest) {
    std::vector<float> a(64), b(64), c(64), d(64), sl(40), sr(48);
    BlockContext with(a, b, c, d, SidechainPair{sl, sr});
    // The left sidechain, at 40, is the shortest of the six slices, so the 64-frame main and
    // scratch slices and the 48-frame right sidechain are all cut to it.
    EXPECT_EQ(with.frames(), 40u);
    EXPECT_TRUE(with.has_sidechain());
    EXPECT_EQ(with.main_left.size(), 40u);
    EXPECT_EQ(with.scratch_right.size(), 40u);
    EXPECT_EQ(with.sidechain_right.size(), 40u);
    // Without a sidechain the missing pair must not count as length 0; the one slice of 10
    // decides.
    BlockContext without(a, b, std::span<float>(c).first(10), d);
    EXPECT_EQ(without.frames(), 10u);
    EXPECT_FALSE(without.has_sidechain());
    EXPECT_TRUE(without.sidechain_left.empty());
}

} // namespace
} // namespace larkspur::engine
