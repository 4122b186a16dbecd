// What the audio side shares with the editor about the sidechain: two separate
// cells, each shared by reference counting. The duck block stores both at the
// end of every processed block; reset stores 1 and 0; the editor and the
// plugin's metrics read them at any time. Relaxed loads and stores suffice:
// each cell is one aligned value and publishes nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace larkspur {

// The effective sidechain source, as the source cell holds it.
enum class EffectiveSource : std::uint8_t {
    External = 0, // "EXTERNAL": the sidechain input drives the detector
    Internal = 1, // "INTERNAL": the dry signal drives it
    NoInput = 2,  // "NO SC INPUT": external chosen, but the host gives no sidechain
};

struct SidechainMeters {
    static constexpr auto kInternal = static_cast<std::uint8_t>(EffectiveSource::Internal);

    std::shared_ptr<std::atomic<std::uint8_t>> source;     // EffectiveSource
    std::shared_ptr<std::atomic<float>> gain_reduction_db; // never negative

    // Source internal, gain reduction 0.
    static SidechainMeters create() {
        return SidechainMeters{std::make_shared<std::atomic<std::uint8_t>>(kInternal),
                               std::make_shared<std::atomic<float>>(0.0f)};
    }
    void reset() const {
        source->store(kInternal, std::memory_order_relaxed);
        gain_reduction_db->store(0.0f, std::memory_order_relaxed);
    }
    EffectiveSource effective_source() const {
        return static_cast<EffectiveSource>(source->load(std::memory_order_relaxed));
    }
    float reduction_db() const { return gain_reduction_db->load(std::memory_order_relaxed); }
};

} // namespace larkspur
