// ChangeTracker<T>: a watcher that runs a handler when the value its getter
// reads changes. Marked dirty by its dependencies, it queues itself on its
// window's pending list (the queue of the owner's UiGlobals; a tracker without
// an owner uses the thread's own queue); the settle pass (UiWindow::update)
// runs the list after the dynamic-node update, so a handler never runs inside
// a property write, and two windows on one thread never run each other's.
#pragma once

#include <functional>
#include <optional>

#include "platform/fatal.h"
#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

class ChangeTrackerBase;

// The trackers waiting to run, in the order they were marked.
class TrackerQueue final : public RcObject {
public:
    TrackerQueue() = default;
    ~TrackerQueue() override;
    // Runs the trackers queued so far (one queued while they run waits for the
    // next call). Answers whether any tracker was evaluated.
    bool run_pending();
    bool has_pending() const { return first_ != nullptr; }

    // The calling thread's queue, for trackers without an owner.
    static const Rc<TrackerQueue>& thread_queue();

private:
    friend class ChangeTrackerBase;
    ChangeTrackerBase* first_ = nullptr;
    ChangeTrackerBase* last_ = nullptr;
};

class ChangeTrackerBase : public Dependent {
public:
    ~ChangeTrackerBase() override;
    void mark_dirty() override;
    bool queued() const { return queued_; }

    // The thread's own queue (trackers without an owner).
    static bool run_pending() { return TrackerQueue::thread_queue()->run_pending(); }
    static bool has_pending() { return TrackerQueue::thread_queue()->has_pending(); }

protected:
    friend class TrackerQueue;
    virtual void evaluate() = 0;
    void dequeue();
    // The queue of the owner's window tree, or the thread's.
    void use_queue_of(const ComponentWeak& owner);

    bool evaluating_ = false;

private:
    Rc<TrackerQueue> queue_;
    ChangeTrackerBase* prev_ = nullptr;
    ChangeTrackerBase* next_ = nullptr;
    bool queued_ = false;
};

template <class T> class ChangeTracker final : public ChangeTrackerBase {
public:
    // Evaluates `getter` once to record its dependencies and first value; the
    // handler is not called now. A tracker given an owner stops the program
    // when it is evaluated after that component was dropped.
    template <class G, class H> void init(G getter, H handler, ComponentWeak owner = {}) {
        // A watcher installed again starts afresh: whatever the old one had
        // pending is dropped with it.
        dequeue();
        clear_dependencies();
        use_queue_of(owner);
        getter_ = std::move(getter);
        handler_ = std::move(handler);
        owner_ = std::move(owner);
        Dependent::Scope scope(this);
        value_ = getter_();
    }
    const std::optional<T>& value() const { return value_; }

private:
    void evaluate() override {
        if (evaluating_) fatal("Recursion detected");
        if (!getter_) return;
        evaluating_ = true;
        clear_dependencies();
        ComponentRef keep;
        if (owner_) {
            keep = owner_.upgrade();
            if (!keep) fatal("change tracker on dropped component");
        }
        T v = [&] {
            Dependent::Scope scope(this);
            return getter_();
        }();
        evaluating_ = false;
        if (!value_ || !detail::values_equal(*value_, v)) {
            value_ = v;
            Dependent::Scope none(nullptr); // what the handler reads is not ours
            if (handler_) handler_(*value_);
        }
    }

    std::function<T()> getter_;
    std::function<void(const T&)> handler_;
    std::optional<T> value_;
    ComponentWeak owner_;
};

} // namespace larkspur::ui
