// The processing chain: up to eight slots of blocks, run in the order of an
// order list, with a health monitor that quarantines a block reporting a fault
// so the rest of the chain goes on.
//
// Threads: no lock of its own; every call runs under the plugin lock. The
// per-block calls (begin_block, process) allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/rack_block.h"
#include "engine/rack_health.h"

namespace larkspur::engine {

struct OrderEntry {
    bool active = false;
    std::uint8_t slot = 0;
};

class Rack {
public:
    Rack() = default;
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;

    // Puts a block in a slot (0 .. 7), destroying any block there. A slot
    // outside the rack is a broken invariant.
    void set_block(std::size_t slot, std::unique_ptr<RackBlock> block);
    // Appends (active, slot) to the run order. Rejected (false, nothing
    // changes) when the slot is not 0 .. 7 or the order already holds 8 entries.
    bool append_order(std::size_t slot);

    void prepare(double sample_rate);
    void reset();
    void begin_block(const TransportInfo& transport);
    void process(BlockContext& ctx);

    RackBlock* block(std::size_t slot) const { return blocks_.at(slot).get(); }
    const std::array<OrderEntry, kRackSlots>& order() const { return order_; }
    std::uint64_t order_count() const { return order_count_; }
    const RackHealth& health() const { return health_; }
    RackHealth& health() { return health_; }

private:
    std::array<std::unique_ptr<RackBlock>, kRackSlots> blocks_{};
    std::array<OrderEntry, kRackSlots> order_{};
    std::uint64_t order_count_ = 0;
    RackHealth health_;
};

} // namespace larkspur::engine
