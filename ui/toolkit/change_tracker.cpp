#include "ui/toolkit/change_tracker.h"

#include <cstddef>

namespace larkspur::ui {

namespace {
// Pending trackers of this thread, in the order they were marked.
thread_local ChangeTrackerBase* t_first = nullptr;
thread_local ChangeTrackerBase* t_last = nullptr;
} // namespace

ChangeTrackerBase::~ChangeTrackerBase() {
    dequeue();
}

void ChangeTrackerBase::mark_dirty() {
    if (queued_) return;
    queued_ = true;
    prev_ = t_last;
    next_ = nullptr;
    if (t_last)
        t_last->next_ = this;
    else
        t_first = this;
    t_last = this;
}

void ChangeTrackerBase::dequeue() {
    if (!queued_) return;
    if (prev_)
        prev_->next_ = next_;
    else
        t_first = next_;
    if (next_)
        next_->prev_ = prev_;
    else
        t_last = prev_;
    prev_ = next_ = nullptr;
    queued_ = false;
}

bool ChangeTrackerBase::has_pending() {
    return t_first != nullptr;
}

bool ChangeTrackerBase::run_pending() {
    // Only the trackers queued now: one marked again by a handler waits for
    // the next round of the settle pass, so a watcher runs once per round.
    std::size_t n = 0;
    for (auto* t = t_first; t; t = t->next_) ++n;
    bool ran = false;
    for (; n > 0 && t_first; --n) {
        ChangeTrackerBase* t = t_first;
        t->dequeue();
        t->evaluate();
        ran = true;
    }
    return ran;
}

} // namespace larkspur::ui
