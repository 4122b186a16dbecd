/*
 * Moves whole plugin states between the two stacks and current_, the last state known to be
 * settled. Because current_ is not touched while a group is open, pushing it at the first change
 * records what the plugin held before the edit. An undo or redo takes an entry, which the caller
 * hands to the plugin, and is then completed by applied() or rolled back by the matching
 * not_applied call.
 */
#include "editor_kit/edit_history.h"

#include <utility>

namespace larkspur::editor {

// The quiet deadline starts at now, so changes count from the very first moment.
EditHistory::EditHistory(PluginState current, Nanos now)
    : current_(std::move(current)), last_change_(now), quiet_until_(now) {}

void EditHistory::push_undo(PluginState state) {
    undo_.push_back(std::move(state));
    // Trimming after the push lets the 65th entry push out the oldest one.
    if (undo_.size() > kHistoryLimit) {
        undo_.erase(undo_.begin());
    }
}

void EditHistory::count_change(Nanos now) {
    std::lock_guard lock(mutex_);
    // The deadline itself already counts: after an apply at 1000 ms, a change at 1249 ms is
    // ignored and one at 1250 ms is taken.
    if (now < quiet_until_) {
        return;
    }
    open_or_extend_group(now);
}

void EditHistory::count_own_change(Nanos now) {
    std::lock_guard lock(mutex_);
    open_or_extend_group(now);
}

// Caller holds mutex_.
void EditHistory::open_or_extend_group(Nanos now) {
    // Changes at 0, 500 and 1000 ms make a single entry: the first pushes, the others only move
    // last_change_, and the group is due to settle at 1600 ms.
    if (!group_open_) {
        push_undo(current_.clone());
        redo_.clear();
        group_open_ = true;
    }
    last_change_ = now;
}

bool EditHistory::settle_due(Nanos now) const {
    std::lock_guard lock(mutex_);
    return group_open_ && age(now, last_change_) >= kGroupSettle;
}

void EditHistory::finish_settle(Nanos now, PluginState read) {
    std::lock_guard lock(mutex_);
    // Tested again because the lock was free while the state was being read; a change in that time
    // means the state may already be out of date.
    if (group_open_ && age(now, last_change_) >= kGroupSettle) {
        current_ = std::move(read);
        group_open_ = false;
    }
}

bool EditHistory::group_open() const {
    std::lock_guard lock(mutex_);
    return group_open_;
}

void EditHistory::close_group(PluginState read) {
    std::lock_guard lock(mutex_);
    current_ = std::move(read);
    group_open_ = false;
}

// An open group should be closed with close_group first; otherwise current_ still holds the state
// from before the group, and that is what a redo would bring back.
std::optional<PluginState> EditHistory::take_undo() {
    std::lock_guard lock(mutex_);
    if (undo_.empty()) {
        return std::nullopt;
    }
    PluginState x = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(current_.clone());
    return x;
}

std::optional<PluginState> EditHistory::take_redo() {
    std::lock_guard lock(mutex_);
    if (group_open_ || redo_.empty()) {
        return std::nullopt;
    }
    PluginState x = std::move(redo_.back());
    redo_.pop_back();
    push_undo(current_.clone());
    return x;
}

void EditHistory::undo_not_applied(PluginState entry) {
    std::lock_guard lock(mutex_);
    // Removes the copy that take_undo pushed. The stack can be empty if a change opened a group in
    // between, since that clears it.
    if (!redo_.empty()) {
        redo_.pop_back();
    }
    push_undo(std::move(entry));
}

void EditHistory::redo_not_applied(PluginState entry) {
    std::lock_guard lock(mutex_);
    // A redo never trimmed the undo stack (both stacks together stay within
    // the limit), so dropping the newest entry restores it exactly.
    if (!undo_.empty()) {
        undo_.pop_back();
    }
    redo_.push_back(std::move(entry));
}

void EditHistory::applied(const PluginState& state, Nanos now) {
    std::lock_guard lock(mutex_);
    current_ = state.clone();
    group_open_ = false;
    quiet_until_ = now + kApplyQuiet;
}

PluginState EditHistory::current() const {
    std::lock_guard lock(mutex_);
    return current_.clone();
}

std::size_t EditHistory::undo_size() const {
    std::lock_guard lock(mutex_);
    return undo_.size();
}

std::size_t EditHistory::redo_size() const {
    std::lock_guard lock(mutex_);
    return redo_.size();
}

std::vector<PluginState> EditHistory::undo_stack() const {
    std::lock_guard lock(mutex_);
    return undo_;
}

Nanos EditHistory::last_change() const {
    std::lock_guard lock(mutex_);
    return last_change_;
}

} // namespace larkspur::editor
