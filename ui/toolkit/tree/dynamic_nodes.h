// Dynamic nodes: ConditionalNode<T> (zero or one instance of T, following a
// boolean condition) and RepeaterNode<T> (one instance per row of a model),
// with the update pass that makes, refills and drops their instances.
//
// Each holds a borrow guard (any number of readers or one writer; a
// conflicting request on the same thread is fatal re-entry) and a change
// notifier that subtree_range and the walks read, so that whatever asked for
// the node's range is told when its instances change. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/core/debug_log.h"
#include "ui/toolkit/core/model.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

// The most rows a repeater instantiates; a larger model counts as empty.
inline constexpr std::size_t max_repeater_rows = std::size_t(1) << 20;

// Counts borrows by hand, with no scope object: each acquire needs its matching release on every
// path, early returns and `continue` included. Two nested reads leave state_ at 2, and a write is
// refused until both are released.
class BorrowGuard {
public:
    void acquire_read() {
        if (state_ < 0) fatal("borrow conflict: dynamic node read while it is being changed");
        ++state_;
    }
    void release_read() { --state_; }
    void acquire_write() {
        if (state_ != 0) fatal("borrow conflict: dynamic node changed while it is in use");
        state_ = -1;
    }
    void release_write() { state_ = 0; }
    std::int32_t state() const { return state_; }

private:
    std::int32_t state_ = 0; // > 0 readers, -1 one writer
};

// The instance is made and dropped only in update(), so a change of `condition` shows in range()
// and visit() after the next pass, not at once.
template <class T> class ConditionalNode {
public:
    using instance_type = T;
    Property<bool> condition;

    ConditionalNode() = default;
    ConditionalNode(const ConditionalNode&) = delete;
    ConditionalNode& operator=(const ConditionalNode&) = delete;

    // Half-open range: {0, 1} with an instance, {0, 0} without. Reading changed_ is what lets the
    // asker hear of later changes.
    IndexRange range() {
        changed_.read();
        guard_.acquire_read();
        IndexRange r{0, instance_ ? std::size_t(1) : std::size_t(0)};
        guard_.release_read();
        return r;
    }

    // Leaves `result` untouched when the row is not 0 or there is no instance. It does not read
    // changed_, so asking here does not subscribe the caller.
    void instance_at(std::size_t row, ComponentWeak& result) {
        guard_.acquire_read();
        if (row == 0 && instance_) result = instance_.downgrade();
        guard_.release_read();
    }

    // A strong reference to the instance, if any. A binding that asks (a
    // layout that counts the element as a cell only while it has its
    // instance) is told when the instance comes or goes.
    ComponentRef instance() {
        changed_.read();
        guard_.acquire_read();
        ComponentRef r = instance_;
        guard_.release_read();
        return r;
    }

    // One step of the update pass; answers whether anything changed.
    bool update(Component& owner, std::uint32_t node_index, OwnerRef node_owner = {}) {
        if (!condition.get()) {
            guard_.acquire_write();
            // Moved out under the write borrow but destroyed after it is released, so code run by
            // the instance's destruction can still read this node and finds it empty.
            ComponentRef old = std::move(instance_);
            instance_ = {};
            guard_.release_write();
            if (!old) return false;
            old.reset(); // destroyed here when it was the last strong reference
            changed_.mark_changed();
            return true;
        }
        if (instance_) {
            // An instance that stays and has no dynamic nodes or update of its own leaves nothing
            // to do.
            if constexpr (!updates_dynamic_children<T>()) return false;
            // The read borrow spans the nested update, so anything in there that makes this node
            // swap its instance ends in fatal() rather than pulling the instance away mid-call.
            guard_.acquire_read();
            ComponentRef keep = instance_;
            bool changed = keep.ops().update_dynamic_children(*keep.get());
            keep.reset();
            guard_.release_read();
            return changed;
        }
        // Made before the write borrow is taken: init() runs inside make_instance and may read
        // this node, which still looks empty then.
        ComponentRef made = make_instance<T>(owner, node_index, node_owner);
        guard_.acquire_write();
        instance_ = made;
        guard_.release_write();
        // Notified only once the instance is stored and the borrow released, so a listener that
        // calls range() back gets {0, 1} and no conflict.
        changed_.mark_changed();
        if constexpr (updates_dynamic_children<T>()) {
            guard_.acquire_read();
            // Lets the new instance build its own dynamic children in the same pass. The answer is
            // dropped because this step reports a change anyway.
            made.ops().update_dynamic_children(*made.get());
            guard_.release_read();
        }
        return true;
    }

    VisitResult visit(TraversalOrder order, ItemVisitor& visitor) {
        changed_.read();
        guard_.acquire_read();
        // The strong reference keeps the instance alive for the walk, so the borrow can end first
        // and the visitor is free to cause an update of this node.
        ComponentRef keep = instance_;
        guard_.release_read();
        if (!keep) return VisitResult::went_through();
        // Index -1 starts at the instance's root item. A stop is reported as row 0, the only row
        // this node has.
        VisitResult r = visit_children(keep, -1, order, visitor);
        return r.has_stopped() ? VisitResult::stopped_at(0) : VisitResult::went_through();
    }

private:
    BorrowGuard guard_;
    ComponentRef instance_;
    ChangeNotifier changed_;
};

// T must have `Property<std::int32_t> row` and `Property<D> data`, where D is
// the model's row type.
template <class T> class RepeaterNode final : private ModelPeer {
public:
    using instance_type = T;
    using data_type = typename decltype(T::data)::value_type;
    // Compared by identity in update(): assigning another model drops every instance, even when
    // its rows are equal, while changes inside the same model keep instances and refill them.
    Property<ModelHandle<data_type>> model;

    RepeaterNode() = default;
    // Detaches first, while the entries and dirty flag that the row callbacks write to still
    // exist.
    ~RepeaterNode() override { detach(); }

    IndexRange range() {
        changed_.read();
        guard_.acquire_read();
        IndexRange r{first_row_, first_row_ + entries_.size()};
        guard_.release_read();
        return r;
    }

    void instance_at(std::size_t row, ComponentWeak& result) {
        guard_.acquire_read();
        if (row >= first_row_ && row < first_row_ + entries_.size() && entries_[row - first_row_].instance)
            result = entries_[row - first_row_].instance.downgrade();
        guard_.release_read();
    }

    // Takes no borrow and does not read changed_, so a binding that uses it is not told when the
    // count changes.
    std::size_t instance_count() const { return entries_.size(); }
    // Calls f(T&) for each live instance in row order, under a shared borrow.
    template <class F> void for_each_instance(F f) {
        // Held across every call of f, so an f that changes the model's rows runs into
        // check_not_borrowed() and is fatal.
        guard_.acquire_read();
        for (auto& e : entries_)
            if (e.instance) f(e.instance.template as<T>());
        guard_.release_read();
    }
    ComponentRef instance(std::size_t row) {
        changed_.read();
        guard_.acquire_read();
        ComponentRef r;
        if (row >= first_row_ && row < first_row_ + entries_.size()) r = entries_[row - first_row_].instance;
        guard_.release_read();
        return r;
    }

    bool update(Component& owner, std::uint32_t node_index, OwnerRef node_owner = {}) {
        // 1. The model, compared by identity.
        const ModelHandle<data_type>& m = model.get();
        // Old instances are moved out under the write borrow and destroyed after it. Setting
        // dirty_ makes step 2 run in this same pass.
        if (m != held_) {
            guard_.acquire_write();
            std::vector<Entry> old = std::move(entries_);
            entries_.clear();
            first_row_ = 0;
            guard_.release_write();
            old.clear();
            dirty_.set(true);
            if (m)
                m->notifier().attach(*this);
            else
                detach();
            held_ = m;
        }
        // 2. Rows in line with the model.
        const bool was_dirty = dirty_.get();
        if (was_dirty) {
            std::size_t count = held_ ? held_->row_count() : 0;
            if (guard_.state() < 0) fatal("borrow conflict: repeater rows changed while they are changed");
            const std::size_t first = first_row_;
            // Cleared before the rows are filled, so a change reported from here on marks the node
            // for the next pass instead of being wiped at the end.
            dirty_.set(false);
            // Exactly 1048576 rows are still instantiated; one more gives count 0, which drops all
            // the instances below. The cap also keeps row numbers well inside the int32 `row`
            // property.
            if (count > max_repeater_rows) {
                debug_log("repeater: " + std::to_string(count) + " rows are too many to instantiate");
                count = 0;
            }
            guard_.acquire_write();
            // Rows past the model's end are taken out here and destroyed after the borrow is
            // released. With 5 entries and a count of 3, entries 3 and 4 move to surplus.
            std::vector<Entry> surplus;
            if (count < entries_.size()) {
                surplus.assign(std::make_move_iterator(entries_.begin() + std::ptrdiff_t(count)),
                               std::make_move_iterator(entries_.end()));
                entries_.resize(count);
            } else {
                entries_.resize(count); // new entries need filling
            }
            guard_.release_write();
            surplus.clear();
            for (std::size_t r = 0; r < count; ++r) {
                // Borrowed row by row, and held through make_instance, so a T whose init() reads
                // this repeater's range hits the borrow conflict, unlike in ConditionalNode.
                guard_.acquire_write();
                Entry& e = entries_[r];
                if (!e.needs_filling) {
                    guard_.release_write();
                    continue;
                }
                if (!e.instance) e.instance = make_instance<T>(owner, node_index, node_owner);
                // A row for which the model returns no data is filled with a default-constructed
                // value.
                data_type data{};
                if (held_)
                    if (auto d = held_->row_data(first + r)) data = std::move(*d);
                // This copy keeps the instance usable for the nested update below, after the
                // borrow on its entry has ended.
                ComponentRef inst = e.instance;
                if (!inst.get()->self.alive()) fatal("repeater: an instance's self link is not set or dead");
                T& t = inst.template as<T>();
                t.row.set(std::int32_t(first + r));
                t.data.set(std::move(data));
                e.needs_filling = false;
                guard_.release_write();
                if constexpr (updates_dynamic_children<T>()) inst.ops().update_dynamic_children(*inst.get());
            }
            // Sent once, after all rows are in place and outside the write borrow, so listeners
            // see the finished range.
            changed_.mark_changed();
        }
        // 3. Every live instance updates its own nodes.
        bool changed = was_dirty;
        if constexpr (!updates_dynamic_children<T>()) return changed;
        guard_.acquire_read();
        // A snapshot of strong references lets the nested updates run with no borrow held, so they
        // may change this node's rows. A row filled above is updated again here.
        std::vector<ComponentRef>& live = scratch_;
        live.clear();
        for (auto& e : entries_)
            if (e.instance) live.push_back(e.instance);
        guard_.release_read();
        for (auto& inst : live) changed |= inst.ops().update_dynamic_children(*inst.get());
        // Emptied at once, since references left in scratch_ would keep removed instances alive
        // until the next pass; the vector's capacity is kept for reuse.
        live.clear();
        return changed;
    }

    VisitResult visit(TraversalOrder order, ItemVisitor& visitor) {
        changed_.read();
        // The row count is fixed at the start, but the visitor may shrink entries_ during the
        // walk, hence the bounds check on i and the skip of empty entries.
        const std::size_t n = entries_.size();
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t i = order == TraversalOrder::back_to_front ? k : n - 1 - k;
            guard_.acquire_read();
            ComponentRef keep = i < entries_.size() ? entries_[i].instance : ComponentRef();
            guard_.release_read();
            if (!keep) continue;
            if (visit_children(keep, -1, order, visitor).has_stopped())
                return VisitResult::stopped_at(first_row_ + i);
        }
        return VisitResult::went_through();
    }

private:
    // A fresh entry starts with no instance and needs_filling set, so the fill loop in update()
    // both makes the instance and gives it its row and data.
    struct Entry {
        bool needs_filling = true;
        ComponentRef instance;
    };

    // The model callbacks edit entries_ without taking a borrow themselves, so they insist on
    // there being no reader or writer.
    void check_not_borrowed() {
        if (guard_.state() != 0) fatal("borrow conflict: repeater model changed while its rows are in use");
    }
    void row_changed(std::size_t row) override {
        check_not_borrowed();
        if (row >= first_row_ && row < first_row_ + entries_.size())
            entries_[row - first_row_].needs_filling = true;
        dirty_.set(true);
    }
    // `row` equal to the end is allowed and appends. Entries behind the insertion are refilled
    // because their row numbers shift: adding 2 at row 3 of 5 moves the old rows 3 and 4 to 5 and
    // 6.
    void rows_added(std::size_t row, std::size_t count) override {
        check_not_borrowed();
        if (row >= first_row_ && row <= first_row_ + entries_.size()) {
            std::size_t at = row - first_row_;
            entries_.insert(entries_.begin() + std::ptrdiff_t(at), count, Entry{});
            for (std::size_t i = at; i < entries_.size(); ++i) entries_[i].needs_filling = true;
        }
        dirty_.set(true);
    }
    void rows_removed(std::size_t row, std::size_t count) override {
        check_not_borrowed();
        if (row >= first_row_ && row < first_row_ + entries_.size()) {
            std::size_t at = row - first_row_;
            // Clamped to the entries held: removing 4 from row 3 of 5 gives end 5, so two entries
            // go.
            std::size_t end = std::min(entries_.size(), at + count);
            // Holds the removed instances until entries_ is consistent again; they are destroyed
            // when this block ends.
            std::vector<Entry> gone(std::make_move_iterator(entries_.begin() + std::ptrdiff_t(at)),
                                    std::make_move_iterator(entries_.begin() + std::ptrdiff_t(end)));
            entries_.erase(entries_.begin() + std::ptrdiff_t(at), entries_.begin() + std::ptrdiff_t(end));
            for (std::size_t i = at; i < entries_.size(); ++i) entries_[i].needs_filling = true;
        }
        dirty_.set(true);
    }
    // Keeps the instances and only marks them for refilling; the next update() adjusts their
    // number to the model's row count.
    void reset() override {
        check_not_borrowed();
        for (auto& e : entries_) e.needs_filling = true;
        dirty_.set(true);
    }

    // Set by the model callbacks, which never make or fill instances themselves; that work waits
    // for update().
    Property<bool> dirty_;
    BorrowGuard guard_;
    std::vector<Entry> entries_;
    std::size_t first_row_ = 0;
    // The model that entries_ was built from. It lags behind `model` until update() notices the
    // difference.
    ModelHandle<data_type> held_;
    ChangeNotifier changed_;
    std::vector<ComponentRef> scratch_;
};

} // namespace larkspur::ui
