// The rack's health monitor: per-slot worst status and quarantine, and a log
// of the first 32 warnings and faults since the last clear. Every counter
// saturates at its largest value. Fixed size; never allocates.
//
// Threads: owned by the rack, under the plugin lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/rack_block.h"

namespace larkspur::engine {

inline constexpr std::size_t kRackSlots = 8;
inline constexpr std::size_t kHealthEvents = 32;

enum class EventSeverity : std::uint8_t { Warning = 0, Fault = 1, Empty = 2 };

struct HealthEvent {
    std::uint64_t block = 0; // the block counter when it happened
    std::uint8_t slot = 0;
    std::uint8_t detail = 0;
    EventSeverity severity = EventSeverity::Empty;
};

class RackHealth {
public:
    RackHealth() { clear(); }

    // Everything back to the state of a new rack.
    void clear();
    // A new audio block: block counter + 1, every slot's worst status to ok
    // (the detail bytes stay).
    void begin_block();
    // One block's report right after its process; quarantines on a fault.
    void record(std::size_t slot, BlockHealth report);
    // A quarantined slot passed over in an audio block.
    void count_skip(std::size_t slot);

    bool quarantined(std::size_t slot) const { return quarantine_.at(slot); }
    const std::array<bool, kRackSlots>& quarantine() const { return quarantine_; }
    BlockHealth worst(std::size_t slot) const { return worst_.at(slot); }
    const std::array<HealthEvent, kHealthEvents>& events() const { return events_; }
    std::uint64_t head() const { return head_; }
    std::uint64_t count() const { return count_; }
    std::uint32_t event_count(std::size_t slot) const { return event_counters_.at(slot); }
    std::uint32_t skip_count(std::size_t slot) const { return skip_counters_.at(slot); }
    std::uint64_t block_counter() const { return block_counter_; }
    std::uint32_t dropped() const { return dropped_; }

    // Test seam: lets a test start a counter near its limit.
    void set_event_count_for_test(std::size_t slot, std::uint32_t value) { event_counters_.at(slot) = value; }

private:
    std::array<bool, kRackSlots> quarantine_{};
    std::array<BlockHealth, kRackSlots> worst_{};
    std::array<HealthEvent, kHealthEvents> events_{};
    std::uint64_t head_ = 0;
    std::uint64_t count_ = 0;
    std::array<std::uint32_t, kRackSlots> event_counters_{};
    std::array<std::uint32_t, kRackSlots> skip_counters_{};
    std::uint64_t block_counter_ = 0;
    std::uint32_t dropped_ = 0;
};

} // namespace larkspur::engine
