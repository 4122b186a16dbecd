// The plugin-format process entry. The records below are declared here with
// the plugin format's field order and types (format version 1.2.2); the entry
// is built into the program and called directly, never exported.
#pragma once

#include <cstdint>

namespace larkspur {

class LarkspurPlugin;

struct ClapEventHeader {
    std::uint32_t size;
    std::uint32_t time;
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

inline constexpr std::uint32_t kClapTransportHasTempo = 1u << 0;

struct ClapEventTransport {
    ClapEventHeader header;
    std::uint32_t flags;
    std::int64_t song_pos_beats;   // fixed point
    std::int64_t song_pos_seconds; // fixed point
    double tempo;                  // BPM, valid with kClapTransportHasTempo
    double tempo_inc;
    std::int64_t loop_start_beats;
    std::int64_t loop_end_beats;
    std::int64_t loop_start_seconds;
    std::int64_t loop_end_seconds;
    std::int64_t bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};

struct ClapAudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;
};

struct ClapInputEvents {
    void* ctx;
    std::uint32_t (*size)(const ClapInputEvents* list);
    const ClapEventHeader* (*get)(const ClapInputEvents* list, std::uint32_t index);
};

struct ClapOutputEvents {
    void* ctx;
    bool (*try_push)(const ClapOutputEvents* list, const ClapEventHeader* event);
};

struct ClapProcess {
    std::int64_t steady_time;
    std::uint32_t frames_count;
    const ClapEventTransport* transport; // null when the host has no transport
    const ClapAudioBuffer* audio_inputs;
    ClapAudioBuffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const ClapInputEvents* in_events;
    const ClapOutputEvents* out_events;
};

enum ClapProcessStatus : std::int32_t {
    kClapProcessError = 0,
    kClapProcessContinue = 1,
    kClapProcessContinueIfNotQuiet = 2,
    kClapProcessTail = 3,
    kClapProcessSleep = 4,
};

// Processes the host's call: input bus 0 is copied to output bus 0 (unless
// they share memory), input bus 1 is the sidechain, and the call is cut into
// sub-blocks of at most the plugin's maximum block size. The tempo is the
// transport's when it carries one, else NaN. Events are not read: the
// format wrapper delivers parameter and state changes by its own means.
// Audio thread; allocates nothing.
ClapProcessStatus clap_process(LarkspurPlugin& plugin, const ClapProcess& process) noexcept;

} // namespace larkspur
