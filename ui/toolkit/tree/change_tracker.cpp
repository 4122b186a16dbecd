#include "ui/toolkit/tree/change_tracker.h"

#include <cstddef>

#include "ui/toolkit/tree/ui_globals.h"
#include "platform/thread_owned.h"

namespace larkspur::ui {

const Rc<TrackerQueue>& TrackerQueue::thread_queue() {
    struct Holder {
        Rc<TrackerQueue> queue = Rc<TrackerQueue>::make();
    };
    return platform::thread_owned<Holder>().queue;
}

TrackerQueue::~TrackerQueue() {
    // Trackers still queued keep the queue alive, so none is left here.
}

bool TrackerQueue::run_pending() {
    // Only the trackers queued now: one marked again by a handler waits for
    // the next round of the settle pass, so a watcher runs once per round.
    Rc<TrackerQueue> keep(this);
    std::size_t n = 0;
    for (auto* t = first_; t; t = t->next_) ++n;
    bool ran = false;
    for (; n > 0 && first_; --n) {
        ChangeTrackerBase* t = first_;
        t->dequeue();
        t->evaluate();
        ran = true;
    }
    return ran;
}

ChangeTrackerBase::~ChangeTrackerBase() {
    dequeue();
}

void ChangeTrackerBase::use_queue_of(const ComponentWeak& owner) {
    Rc<TrackerQueue> queue;
    if (ComponentRef c = owner.upgrade())
        if (c.get()->globals) queue = c.get()->globals->trackers();
    queue_ = queue ? queue : TrackerQueue::thread_queue();
}

void ChangeTrackerBase::mark_dirty() {
    if (queued_) return;
    if (!queue_) queue_ = TrackerQueue::thread_queue();
    TrackerQueue& q = *queue_;
    queued_ = true;
    prev_ = q.last_;
    next_ = nullptr;
    if (q.last_)
        q.last_->next_ = this;
    else
        q.first_ = this;
    q.last_ = this;
}

void ChangeTrackerBase::dequeue() {
    if (!queued_) return;
    TrackerQueue& q = *queue_;
    if (prev_)
        prev_->next_ = next_;
    else
        q.first_ = next_;
    if (next_)
        next_->prev_ = prev_;
    else
        q.last_ = prev_;
    prev_ = next_ = nullptr;
    queued_ = false;
}

} // namespace larkspur::ui
