/*
 * Folds block reports into a worst status per slot, a log and saturating counters. begin_block()
 * opens an audio block by resetting the worst statuses; record() then takes the reports, and a
 * fault sets a quarantine flag that holds until clear(). A full log keeps its entries, and later
 * events only raise the dropped count.
 */
#include "engine/rack_health.h"

#include <limits>

namespace larkspur::engine {

namespace {

template <typename T> void saturating_increment(T& counter) {
    if (counter != std::numeric_limits<T>::max()) {
        ++counter;
    }
}

} // namespace

void RackHealth::clear() {
    quarantine_.fill(false);
    for (BlockHealth& w : worst_) {
        w.status = HealthStatus::Ok;
    }
    for (HealthEvent& e : events_) {
        e.severity = EventSeverity::Empty;
    }
    head_ = 0;
    count_ = 0;
    event_counters_.fill(0);
    skip_counters_.fill(0);
    block_counter_ = 0;
    dropped_ = 0;
}

void RackHealth::begin_block() {
    saturating_increment(block_counter_);
    for (BlockHealth& w : worst_) {
        w.status = HealthStatus::Ok;
    }
}

void RackHealth::record(std::size_t slot, BlockHealth report) {
    // at() throws for a slot of 8 or more before anything changes, which keeps the unchecked
    // [slot] below in range.
    BlockHealth& worst = worst_.at(slot);
    if (report.status >= worst.status) {
        worst = report; // ties take the newer detail
    }
    if (report.status != HealthStatus::Ok) {
        saturating_increment(event_counters_[slot]);
        if (count_ < kHealthEvents) {
            events_[head_] = HealthEvent{block_counter_, static_cast<std::uint8_t>(slot), report.detail,
                                         report.status == HealthStatus::Warning ? EventSeverity::Warning
                                                                                : EventSeverity::Fault};
            // The 32nd event brings head_ back to 0; count_, then 32, stops the next write.
            head_ = (head_ + 1) % kHealthEvents;
            ++count_;
        } else {
            saturating_increment(dropped_);
        }
    }
    if (worst.status == HealthStatus::Fault) {
        quarantine_[slot] = true;
    }
}

void RackHealth::count_skip(std::size_t slot) {
    saturating_increment(skip_counters_.at(slot));
}

} // namespace larkspur::engine
