// The reactive core: Property<T> (a value or a lazy binding), the dependency
// edges that reads record while a binding is evaluated, value-less change
// notifiers and Callback<Sig>.
//
// Everything here belongs to one UI thread. Reading a property while a binding
// (or a change tracker) is being evaluated links an edge from the property to
// that dependent. Writing a different value (NaN always differs) wakes every
// dependant transitively: bindings are only marked dirty and re-evaluate on
// their next read; change trackers queue themselves (change_tracker.h).
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/fatal.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

class PropertyBase;
class Dependent;
class EdgePool;

// One recorded read: `dependent` read `source`. Owned by the dependent (kept on
// its free list between evaluations, so a binding that has run once records
// its reads without allocating); linked into the source's list of dependants.
struct DependencyEdge {
    PropertyBase* source = nullptr;
    Dependent* dependent = nullptr;
    DependencyEdge* prev_in_source = nullptr;
    DependencyEdge* next_in_source = nullptr;
    DependencyEdge* next_of_dependent = nullptr;
};

// Something that reads properties and must hear when they change: a binding
// or a change tracker. Its edges come from the heap one by one, or from an
// EdgePool that outlives it.
class Dependent {
public:
    Dependent() = default;
    explicit Dependent(EdgePool* pool) : pool_(pool) {}
    Dependent(const Dependent&) = delete;
    Dependent& operator=(const Dependent&) = delete;
    virtual ~Dependent();

    // A property this dependent read has changed.
    virtual void mark_dirty() = 0;

    // Unlinks every recorded read (the edges stay on the free list).
    void clear_dependencies();
    void add_dependency(PropertyBase& source);
    std::size_t dependency_count() const;

    // The dependent whose evaluation is running on this thread, if any.
    static Dependent* current();

    // Makes `d` the current dependent for its lifetime (nullptr: reads record nothing).
    class Scope {
    public:
        explicit Scope(Dependent* d);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Dependent* previous_;
    };

private:
    friend class PropertyBase;
    static void unlink_from_source(DependencyEdge* e);

    DependencyEdge* edges_ = nullptr;
    DependencyEdge* free_ = nullptr;
    EdgePool* pool_ = nullptr;
};

// The untyped half of a property: its list of dependants and its flags.
class PropertyBase {
public:
    PropertyBase() = default;
    PropertyBase(const PropertyBase&) = delete;
    PropertyBase& operator=(const PropertyBase&) = delete;
    ~PropertyBase();

    // Records a read by the current dependent (nothing when constant or when no
    // evaluation is running).
    void register_dependency() const;
    // Wakes every dependant. A constant property stops the program instead.
    void mark_dirty();
    // Freezes the property: its dependants are forgotten (not notified), later
    // reads record nothing and a later change of value is fatal.
    void set_constant();
    bool is_constant() const { return constant_; }
    bool has_dependants() const { return dependants_ != nullptr; }
    std::size_t dependant_count() const;

protected:
    void notify_dependants();
    void check_not_locked() const {
        if (locked_) fatal("Recursion detected");
    }

    bool locked_ = false; // a read (binding evaluation) or write is in progress
    bool constant_ = false;

private:
    friend class Dependent;
    DependencyEdge* dependants_ = nullptr;
};

// A value-less property: dynamic nodes mark it changed when their instances
// change, and whoever asked for their range reads it.
class ChangeNotifier : public PropertyBase {
public:
    void read() const { register_dependency(); }
    void mark_changed() {
        if (!is_constant()) notify_dependants();
    }
};

namespace detail {

// How a property compares values; specialise for a type without ==. The
// default compares with ==, so a NaN float never equals anything: a NaN write
// always counts as a change.
template <class T> struct ValueEquality {
    static bool equal(const T& a, const T& b) { return a == b; }
};

template <class T> bool values_equal(const T& a, const T& b) {
    return ValueEquality<T>::equal(a, b);
}

// The binding of a Property<T>: evaluates to a T and tells its property when
// one of its reads changed.
template <class T> class Binding : public Dependent {
public:
    explicit Binding(PropertyBase& owner) : owner_(&owner) {}
    virtual T evaluate() = 0;
    // The binding moves to another property (a two-way link's shared cell).
    void set_owner(PropertyBase& owner) { owner_ = &owner; }
    // Two-way links forward writes to the shared cell instead of being removed.
    virtual bool two_way() const { return false; }
    virtual void write(const T&) {}

    bool dirty = true;

    void mark_dirty() override;

protected:
    PropertyBase* owner_;
};

template <class T, class F> class FnBinding final : public Binding<T> {
public:
    FnBinding(PropertyBase& owner, F f) : Binding<T>(owner), f_(std::move(f)) {}
    T evaluate() override { return f_(); }

private:
    F f_;
};

} // namespace detail

template <class T> class Property : public PropertyBase {
public:
    using value_type = T;

    Property() = default;
    explicit Property(T initial) : value_(std::move(initial)) {}
    ~Property() = default;

    // The value, recording the read when a binding is being evaluated.
    const T& get() const {
        const T& v = get_untracked();
        register_dependency();
        return v;
    }
    // The value without recording a dependency (a dirty binding still evaluates).
    const T& get_untracked() const {
        if (binding_ && binding_->dirty) const_cast<Property*>(this)->evaluate();
        return value_;
    }

    // Stores a value. A one-way binding is removed first; a two-way link writes
    // through to the shared cell. Dependants wake only when the value differs.
    void set(T v) {
        check_not_locked();
        if (binding_) {
            if (binding_->two_way()) {
                binding_->write(v);
                return;
            }
            binding_.reset();
        }
        if (!detail::values_equal(value_, v)) {
            value_ = std::move(v);
            mark_dirty();
        }
    }

    // Named setters used by the editor host.
    void set_float(float v) requires std::same_as<T, float> { set(v); }
    void set_bool(bool v) requires std::same_as<T, bool> { set(v); }
    void set_int(std::int32_t v) requires std::same_as<T, std::int32_t> { set(v); }
    void set_text(SharedText v) requires std::same_as<T, SharedText> { set(std::move(v)); }
    void set_length(float v) requires std::same_as<T, float> { set(v); }
    template <class B> void set_brush(B v) requires requires { T(v); }
    { set(T(std::move(v))); }

    // Installs a lazy binding `f() -> T`; it runs on the next read. Dependants
    // are told (except on a frozen property, which notifies nobody). On a
    // property linked two ways the binding goes to the shared cell.
    template <class F> void set_binding(F f) {
        check_not_locked();
        if (binding_ && binding_->two_way()) {
            static_cast<TwoWay&>(*binding_).cell().set_binding(std::move(f));
            return;
        }
        binding_ = std::make_unique<detail::FnBinding<T, F>>(*this, std::move(f));
        if (!is_constant()) notify_dependants();
    }
    bool has_binding() const { return binding_ != nullptr; }
    bool is_dirty() const { return binding_ && binding_->dirty; }

    // Links `a` and `b`: both show one value and a write to either reaches
    // both. `b` takes `a`'s value (and `a`'s binding, which becomes shared);
    // a later binding on either is shared too. The value lives in a cell that
    // both hold, so either property may be destroyed first, whichever way
    // round the link was made.
    static void link_two_way(Property& a, Property& b) {
        a.check_not_locked();
        b.check_not_locked();
        if (&a == &b) return;
        std::shared_ptr<Property> cell = a.shared_cell();
        if (b.binding_ && b.binding_->two_way() && static_cast<TwoWay&>(*b.binding_).shares(cell)) return;
        b.binding_ = std::make_unique<TwoWay>(b, std::move(cell));
        if (!b.is_constant()) b.notify_dependants();
    }

    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

private:
    class TwoWay final : public detail::Binding<T> {
    public:
        TwoWay(PropertyBase& owner, std::shared_ptr<Property> cell)
            : detail::Binding<T>(owner), cell_(std::move(cell)) {}
        T evaluate() override { return cell_->get(); }
        bool two_way() const override { return true; }
        void write(const T& v) override { cell_->set(v); }
        Property& cell() const { return *cell_; }
        const std::shared_ptr<Property>& cell_ptr() const { return cell_; }
        bool shares(const std::shared_ptr<Property>& c) const { return cell_ == c; }

    private:
        std::shared_ptr<Property> cell_;
    };

    // The cell behind this property's two-way links, made on the first link:
    // it takes the value and any one-way binding, and this property reads it.
    std::shared_ptr<Property> shared_cell() {
        if (binding_ && binding_->two_way()) return static_cast<TwoWay&>(*binding_).cell_ptr();
        auto cell = std::make_shared<Property>(value_);
        if (binding_) {
            binding_->set_owner(*cell);
            cell->binding_ = std::move(binding_);
        }
        binding_ = std::make_unique<TwoWay>(*this, cell);
        return cell;
    }

    void evaluate() {
        check_not_locked();
        locked_ = true;
        binding_->clear_dependencies();
        T v = [&] {
            Dependent::Scope scope(binding_.get());
            return binding_->evaluate();
        }();
        binding_->dirty = false;
        locked_ = false;
        if (is_constant() && !detail::values_equal(value_, v) && evaluated_once_)
            fatal("Constant property being changed");
        evaluated_once_ = true;
        value_ = std::move(v);
    }

    T value_{};
    std::unique_ptr<detail::Binding<T>> binding_;
    bool evaluated_once_ = false;
};

template <class T> void detail::Binding<T>::mark_dirty() {
    if (dirty) return;
    dirty = true;
    static_cast<Property<T>*>(owner_)->mark_dirty();
}

// Callback<R(Args...)>: one handler slot. The handler is moved out while it
// runs, so a re-entrant call answers the default and a replacement while it
// runs is detected (fatal: the closure being executed would be destroyed).
// Each callback has a change marker: installing or removing a handler marks
// it changed, and every call reads it first, so a binding that calls a
// callback is evaluated again when its handler is replaced.
template <class Sig> class Callback;

template <class R, class... Args> class Callback<R(Args...)> {
public:
    template <class F> void set_handler(F f) {
        if (running_) fatal("Callback Handler set while called");
        handler_ = std::function<R(Args...)>(std::move(f));
        marker_.mark_changed();
    }
    void clear_handler() {
        if (running_) fatal("Callback Handler set while called");
        handler_ = nullptr;
        marker_.mark_changed();
    }
    bool has_handler() const { return static_cast<bool>(handler_) || running_; }
    // The change marker (for freezing it, or reading it without a call).
    ChangeNotifier& change_marker() { return marker_; }

    R call(Args... args) {
        marker_.read();
        if (!handler_) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        auto handler = std::move(handler_);
        handler_ = nullptr;
        running_ = true;
        struct Restore {
            Callback* self;
            std::function<R(Args...)>* h;
            ~Restore() {
                self->running_ = false;
                self->handler_ = std::move(*h);
            }
        } restore{this, &handler};
        return handler(std::forward<Args>(args)...);
    }
    R operator()(Args... args) { return call(std::forward<Args>(args)...); }

private:
    std::function<R(Args...)> handler_;
    ChangeNotifier marker_;
    bool running_ = false;
};

} // namespace larkspur::ui
