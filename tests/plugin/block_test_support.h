// Helpers for the rack-block tests: run a block over a signal in host-sized
// blocks and keep what it wrote.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "engine/rack_block.h"

namespace larkspur::test {

// Both sides must have the same length: run_block takes the length from the left one and reads the
// right one by it.
struct Signal {
    std::vector<float> left;
    std::vector<float> right;
};

// Runs update + process block by block over the input; returns the main pair
// and the scratch pair after each block, concatenated.
struct BlockRunResult {
    Signal main;
    Signal scratch;
};

// Neither prepares nor resets the block, so its state carries over and a test can chain calls. A
// sidechain or wet_in must be at least as long as the input.
inline BlockRunResult run_block(engine::RackBlock& block, const Signal& input, double tempo,
                                double sample_rate, std::size_t block_size = 512,
                                const Signal* sidechain = nullptr,
                                const std::vector<float>* wet_in = nullptr) {
    BlockRunResult out;
    const std::size_t total = input.left.size();
    std::vector<float> ml(block_size), mr(block_size), sl(block_size), sr(block_size);
    for (std::size_t start = 0; start < total; start += block_size) {
        // The last block may be short: 1300 frames in blocks of 512 run as 512, 512 and 276.
        const std::size_t n = std::min(block_size, total - start);
        for (std::size_t i = 0; i < n; ++i) {
            ml[i] = input.left[start + i];
            mr[i] = input.right[start + i];
            // The scratch pair is filled anew for each block, so nothing the block wrote there
            // last time leaks into the next. One wet_in signal serves both sides.
            sl[i] = wet_in ? (*wet_in)[start + i] : 0.0f;
            sr[i] = wet_in ? (*wet_in)[start + i] : 0.0f;
        }
        // Left empty without a sidechain, which a block can tell apart from one that is connected
        // but silent.
        std::optional<engine::SidechainPair> sc;
        if (sidechain != nullptr) {
            sc = engine::SidechainPair{std::span<const float>(sidechain->left).subspan(start, n),
                                       std::span<const float>(sidechain->right).subspan(start, n)};
        }
        engine::BlockContext ctx(std::span<float>(ml).first(n), std::span<float>(mr).first(n),
                                 std::span<float>(sl).first(n), std::span<float>(sr).first(n), sc);
        // Comes before process on each block, so the block works with this tempo and the current
        // parameters.
        block.update(engine::TransportInfo{tempo, sample_rate});
        block.process(ctx);
        // Copies only the n frames just processed, since a short block leaves older samples behind
        // them.
        out.main.left.insert(out.main.left.end(), ml.begin(), ml.begin() + static_cast<std::ptrdiff_t>(n));
        out.main.right.insert(out.main.right.end(), mr.begin(), mr.begin() + static_cast<std::ptrdiff_t>(n));
        out.scratch.left.insert(out.scratch.left.end(), sl.begin(),
                                sl.begin() + static_cast<std::ptrdiff_t>(n));
        out.scratch.right.insert(out.scratch.right.end(), sr.begin(),
                                 sr.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// Needs at least one frame, as the first is written without a check.
inline Signal impulse(std::size_t frames, float amplitude = 1.0f) {
    Signal s{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    s.left[0] = amplitude;
    s.right[0] = amplitude;
    return s;
}

inline Signal constant(std::size_t frames, float value) {
    return Signal{std::vector<float>(frames, value), std::vector<float>(frames, value)};
}

// Compares by size regardless of sign. The first of several equal peaks wins, and an empty signal
// gives 0.
inline std::size_t index_of_peak(const std::vector<float>& v) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (std::abs(v[i]) > std::abs(v[best])) {
            best = i;
        }
    }
    return best;
}

} // namespace larkspur::test
