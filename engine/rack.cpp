/*
 * Runs the blocks held in slots in the sequence of a separate order list, so filling a slot does
 * not by itself make its block run. Each audio block takes begin_block first, which hands the
 * transport to the ordered blocks, then process, which passes one context through them in turn.
 * The health monitor links the passes: process asks it before running a slot and reports to it
 * afterwards.
 */
#include "engine/rack.h"

#include <utility>

#include "engine/denormal_guard.h"
#include "platform/fatal.h"

namespace larkspur::engine {

namespace {

std::size_t checked_slot(std::uint8_t slot) {
    if (slot >= kRackSlots) {
        fatal("rack order entry names a slot outside the rack");
    }
    return slot;
}

} // namespace

void Rack::set_block(std::size_t slot, std::unique_ptr<RackBlock> block) {
    if (slot >= kRackSlots) {
        fatal("rack slot index out of range");
    }
    blocks_[slot] = std::move(block);
}

bool Rack::append_order(std::size_t slot) {
    // Checked here, on the setup thread: an entry past the rack would
    // otherwise only stop the program later, on the audio thread.
    if (slot >= kRackSlots || order_count_ >= kRackSlots) {
        return false;
    }
    // Neither an empty slot nor a repeated one is refused: a block appended twice is updated and
    // processed twice per audio block.
    order_[order_count_] = OrderEntry{true, static_cast<std::uint8_t>(slot)};
    ++order_count_;
    return true;
}

void Rack::prepare(double sample_rate) {
    // Goes by slot, not by order, so a block not yet appended is prepared too.
    for (auto& block : blocks_) {
        if (block) {
            block->prepare(sample_rate);
        }
    }
    health_.clear();
}

void Rack::reset() {
    for (auto& block : blocks_) {
        if (block) {
            block->reset();
        }
    }
    health_.clear();
}

void Rack::begin_block(const TransportInfo& transport) {
    health_.begin_block();
    // Quarantined blocks are still updated; only process skips them.
    for (const OrderEntry& entry : order_) {
        if (!entry.active) {
            continue;
        }
        if (RackBlock* block = blocks_[checked_slot(entry.slot)].get()) {
            block->update(transport);
        }
    }
}

void Rack::process(BlockContext& ctx) {
    const ScopedFlushDenormals flush;
    for (const OrderEntry& entry : order_) {
        if (!entry.active) {
            continue;
        }
        const std::size_t slot = checked_slot(entry.slot);
        if (health_.quarantined(slot)) {
            health_.count_skip(slot);
            continue;
        }
        RackBlock* block = blocks_[slot].get();
        if (block == nullptr) {
            continue;
        }
        block->process(ctx);
        // Read after the block has run, so a fault can only affect the slot's next turn, not what
        // is already in ctx.
        health_.record(slot, block->health());
    }
}

} // namespace larkspur::engine
