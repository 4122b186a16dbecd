/*
 * Turns one host call into one or more in-place calls of the plugin. The main input is first
 * brought into the output buffers, then the frames are walked in sub-blocks, with the spans into
 * the output and sidechain buffers rebuilt for each. The copy has to come first, because the
 * plugin is handed the output memory as both its input and its output.
 */
#include "plugin/clap_process.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "plugin/larkspur_plugin.h"

namespace larkspur {
namespace {

// More channels than any bus of this plugin has; the rest are never touched.
constexpr std::uint32_t kMaxChannels = 8;

} // namespace

ClapProcessStatus clap_process(LarkspurPlugin& plugin, const ClapProcess& process) noexcept {
    const std::uint32_t frames = process.frames_count;
    if (process.audio_outputs_count == 0 || process.audio_outputs == nullptr ||
        process.audio_outputs[0].data32 == nullptr) {
        return kClapProcessError;
    }
    const ClapAudioBuffer& out = process.audio_outputs[0];
    const std::uint32_t out_channels = std::min(out.channel_count, kMaxChannels);

    // The plugin works in place on the main bus.
    const ClapAudioBuffer* in = process.audio_inputs_count > 0 ? &process.audio_inputs[0] : nullptr;
    for (std::uint32_t ch = 0; ch < out_channels; ++ch) {
        float* dst = out.data32[ch];
        const float* src =
            (in != nullptr && in->data32 != nullptr && ch < in->channel_count) ? in->data32[ch] : nullptr;
        // An output channel without a matching input starts as silence: a mono input into a stereo
        // output leaves the second channel zeroed.
        if (src == nullptr) {
            std::memset(dst, 0, frames * sizeof(float));
        } else if (src != dst) {
            std::memcpy(dst, src, frames * sizeof(float));
        }
    }

    const ClapAudioBuffer* side = process.audio_inputs_count > 1 ? &process.audio_inputs[1] : nullptr;
    const std::uint32_t side_channels =
        (side != nullptr && side->data32 != nullptr) ? std::min(side->channel_count, kMaxChannels) : 0;

    // effective_tempo reads NaN as no host tempo and falls back to the bpm parameter.
    const double tempo =
        (process.transport != nullptr && (process.transport->flags & kClapTransportHasTempo) != 0)
            ? process.transport->tempo
            : std::numeric_limits<double>::quiet_NaN();

    // With a maximum of 0, n would be 0, done would stand still and the loop below would not end.
    const std::uint32_t max_block = std::max<std::uint32_t>(plugin.max_block_size(), 1);
    std::array<std::span<float>, kMaxChannels> main{};
    std::array<std::span<float>, kMaxChannels> aux_channels{};
    std::uint32_t done = 0;
    // A call of 0 frames still goes through the plugin once, which skips it.
    do {
        // 1000 frames with a maximum of 512 give sub-blocks of 512 and 488.
        const std::uint32_t n = std::min(max_block, frames - done);
        for (std::uint32_t ch = 0; ch < out_channels; ++ch) {
            main[ch] = std::span<float>(out.data32[ch] + done, n);
        }
        for (std::uint32_t ch = 0; ch < side_channels; ++ch) {
            aux_channels[ch] = std::span<float>(side->data32[ch] + done, n);
        }
        // A sidechain bus without buffers is still passed on, as a set of 0 channels; only a
        // missing bus gives an empty list.
        const ChannelSet aux[1] = {ChannelSet(aux_channels.data(), side_channels)};
        plugin.process(ChannelSet(main.data(), out_channels),
                       side != nullptr ? std::span<const ChannelSet>(aux, 1) : std::span<const ChannelSet>(),
                       tempo);
        done += n;
    } while (done < frames);
    return kClapProcessContinue;
}

} // namespace larkspur
