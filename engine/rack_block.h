// The interface of a processing block in the rack, and what one audio block
// hands down the chain.
//
// Threads: every call runs under the plugin lock (audio thread for update and
// process; the host's main thread or the audio thread for prepare and reset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace larkspur::engine {

// What every block's update receives at the start of an audio block.
struct TransportInfo {
    double tempo = 0.0;           // host tempo in BPM, or NaN when the host reports none
    double sample_rate = 44100.0; // Hz, the plugin instance's rate
};

// Health report of a block after its process.
enum class HealthStatus : std::uint8_t { Ok = 0, Warning = 1, Fault = 2 };
struct BlockHealth {
    HealthStatus status = HealthStatus::Ok;
    std::uint8_t detail = 0; // the block's own code; meaningful with a warning or fault
};

// The stereo sidechain input: both channels or none.
struct SidechainPair {
    std::span<const float> left;
    std::span<const float> right;
};

// The buffers of one audio block, all cut to one frame count.
//   main:    the dry input on entry, the final output when the chain has run
//   scratch: the echo block's wet output, read by the duck block
class BlockContext {
public:
    BlockContext(std::span<float> main_left, std::span<float> main_right, std::span<float> scratch_left,
                 std::span<float> scratch_right, std::optional<SidechainPair> sidechain = std::nullopt);

    std::size_t frames() const { return frames_; }
    bool has_sidechain() const { return has_sidechain_; }

    std::span<float> main_left;
    std::span<float> main_right;
    std::span<float> scratch_left;
    std::span<float> scratch_right;
    std::span<const float> sidechain_left;  // empty when there is no sidechain
    std::span<const float> sidechain_right; // empty when there is no sidechain

private:
    std::size_t frames_ = 0;
    bool has_sidechain_ = false;
};

class RackBlock {
public:
    virtual ~RackBlock() = default;
    // Sample rate in Hz; may allocate (never on the audio thread while running).
    virtual void prepare(double sample_rate) = 0;
    // Once per audio block, before process: refresh the settings snapshot.
    virtual void update(const TransportInfo& transport) = 0;
    // The block's work over ctx.frames() frames. Must not allocate.
    virtual void process(BlockContext& ctx) = 0;
    // The block's meter values of the last processed block.
    virtual std::span<const float> meters() const = 0;
    // Called by the rack right after process.
    virtual BlockHealth health() const { return {}; }
    virtual void reset() = 0;
};

} // namespace larkspur::engine
