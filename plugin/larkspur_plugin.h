// The plugin instance the host owns: the shared parameter set, the rack with
// the echo block and the duck block, the scratch pair that carries the wet
// signal between them, the sidechain meters the editor reads, and the session
// log whose metrics each block updates.
//
// Threads: constructed, initialised and reset on the host's main thread (under
// the plugin lock); process() runs on the audio thread and takes the lock
// itself; initialize() and reset() also run on the audio thread after a
// whole-state load, again under the lock. process() never allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "plugin/plugin_lock.h"
#include "plugin/plugin_params.h"
#include "plugin/session_log.h"
#include "plugin/sidechain_meters.h"

namespace larkspur {

namespace engine {
class Rack;
}
class NativeDspTable;

// Channels of one bus, each a span of frames.
using ChannelSet = std::span<const std::span<float>>;

class LarkspurPlugin {
public:
    static constexpr std::uint32_t kInitialBlockSize = 512;
    static constexpr double kInitialSampleRate = 44100.0;

    LarkspurPlugin();
    ~LarkspurPlugin();
    LarkspurPlugin(const LarkspurPlugin&) = delete;
    LarkspurPlugin& operator=(const LarkspurPlugin&) = delete;

    // Caller holds the lock. Never fails. With the rate and the block size of
    // the last call the blocks keep their memories (reset() clears them), so
    // a state load on the audio thread allocates nothing.
    bool initialize(float sample_rate, std::uint32_t max_buffer_size);
    // Caller holds the lock.
    void reset();

    // One block, in place on the main bus. `aux` are the auxiliary inputs; the
    // first with two channels is the sidechain. `host_tempo` is the host's BPM
    // or NaN when it gives none. Takes the plugin lock for its whole body.
    void process(ChannelSet main, std::span<const ChannelSet> aux, double host_tempo) noexcept;

    PluginLock& lock() { return lock_; }
    const std::shared_ptr<PluginParams>& params() const { return params_; }
    // The two shared cells the duck block writes and the editor reads.
    const SidechainMeters& meters() const { return meters_; }
    const std::shared_ptr<SessionLog>& session_log() const { return session_log_; }
    // "{folder} (basics={} dsp={})" or "no cargado".
    const std::string& library_text() const { return library_text_; }
    const std::shared_ptr<const NativeDspTable>& native_table() const { return native_; }

    std::uint32_t max_block_size() const { return max_block_size_; }
    double sample_rate() const { return sample_rate_; }
    std::size_t scratch_frames() const { return scratch_left_.size(); }

private:
    PluginLock lock_;
    std::shared_ptr<PluginParams> params_;
    SidechainMeters meters_;
    std::shared_ptr<const NativeDspTable> native_;
    std::string library_text_;
    std::shared_ptr<SessionLog> session_log_;
    std::unique_ptr<engine::Rack> rack_;
    std::vector<float> scratch_left_, scratch_right_;
    // The sidechain with its non-finite samples as 0, when it had any (the host's
    // input buffers are not written).
    std::vector<float> side_left_, side_right_;
    std::uint32_t max_block_size_ = kInitialBlockSize;
    double sample_rate_ = kInitialSampleRate;
    bool prepared_ = false; // initialize() has prepared the rack at least once
};

// The plugin's panic hook: installed by the first construction in a process.
void install_plugin_panic_hook();

} // namespace larkspur
