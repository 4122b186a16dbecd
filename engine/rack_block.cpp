/*
 * Cuts the buffers of one audio block to the shortest among them, so that every buffer present
 * holds frames() samples: with main and scratch at 512 and a sidechain of 256, all become 256.
 */
#include "engine/rack_block.h"

#include <algorithm>

namespace larkspur::engine {

BlockContext::BlockContext(std::span<float> main_left_in, std::span<float> main_right_in,
                           std::span<float> scratch_left_in, std::span<float> scratch_right_in,
                           std::optional<SidechainPair> sidechain) {
    std::size_t n = std::min(
        {main_left_in.size(), main_right_in.size(), scratch_left_in.size(), scratch_right_in.size()});
    // An absent sidechain leaves the count alone, while one present but empty makes it 0.
    if (sidechain) {
        n = std::min({n, sidechain->left.size(), sidechain->right.size()});
    }
    frames_ = n;
    main_left = main_left_in.first(n);
    main_right = main_right_in.first(n);
    scratch_left = scratch_left_in.first(n);
    scratch_right = scratch_right_in.first(n);
    if (sidechain) {
        has_sidechain_ = true;
        sidechain_left = sidechain->left.first(n);
        sidechain_right = sidechain->right.first(n);
    }
}

} // namespace larkspur::engine
