// The requests that the window's handlers queue for the editor loop, and the
// locked lists and maps that the window, the editor loop and the host's main
// thread share. Each shared value has its own lock, taken for one short
// operation at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "editor_kit/editor_clock.h"

namespace larkspur::editor {

// One parameter change queued by the window. The value is normalised;
// booleans travel as exactly 1 or 0; index is 0 for every parameter here.
struct ParamChange {
    std::string id;
    std::int32_t index = 0;
    float value = 0.0f;

    friend bool operator==(const ParamChange&, const ParamChange&) = default;
};

struct SelectPreset {
    std::string name;
    friend bool operator==(const SelectPreset&, const SelectPreset&) = default;
};
struct SavePreset {
    std::string name; // as typed
    friend bool operator==(const SavePreset&, const SavePreset&) = default;
};
struct StepPreset {
    std::int64_t delta = 0;
    friend bool operator==(const StepPreset&, const StepPreset&) = default;
};
using PresetCommand = std::variant<SelectPreset, SavePreset, StepPreset>;

// A value behind its own lock. Shared by reference counting.
template <typename T> class Locked {
public:
    template <typename F> decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    template <typename F> decltype(auto) with(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    // Takes the whole value, leaving an empty one, so that what is queued
    // meanwhile waits for the next pass.
    T take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, T{});
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

template <typename T> using LockedList = Locked<std::vector<T>>;

// A locked list of requests for the editor loop: whoever leaves it non-empty
// raises the loop's work signal (when it has one), so that the loop can sleep
// while there is nothing to take.
template <typename T> class RequestList {
public:
    RequestList() = default;
    explicit RequestList(std::shared_ptr<WorkSignal> work) : work_(std::move(work)) {}

    template <typename F> decltype(auto) with(F&& f) {
        Raise raise{this}; // raised once the lock is let go
        std::lock_guard lock(mutex_);
        Queued queued{this, &raise}; // sees the list as `f` left it
        return f(items_);
    }
    template <typename F> decltype(auto) with(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(items_);
    }
    // Takes the whole list, leaving an empty one.
    std::vector<T> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(items_, {});
    }

private:
    struct Raise {
        RequestList* list;
        bool queued = false;
        ~Raise() {
            if (queued && list->work_) list->work_->raise();
        }
    };
    struct Queued {
        RequestList* list;
        Raise* raise;
        ~Queued() { raise->queued = !list->items_.empty(); }
    };

    mutable std::mutex mutex_;
    std::vector<T> items_;
    std::shared_ptr<WorkSignal> work_;
};

using PendingChanges = RequestList<ParamChange>;
using PresetCommands = RequestList<PresetCommand>;
using HistoryRequests = RequestList<bool>; // false = undo, true = redo
// When the host last changed each parameter; never pruned (at most one entry per id).
using HostChangeTimes = Locked<std::map<std::string, Nanos>>;
// The values the editor sent under each key and has not yet seen come back,
// oldest first. More than one can be on its way when passes follow each other
// faster than the reports return; each report retires the entry it matches
// and the older ones, which the plugin has passed already.
using SentValues = Locked<std::map<std::string, std::vector<float>>>;
inline constexpr std::size_t kMaxOutstandingPerKey = 32;

} // namespace larkspur::editor
