// Component trees: the heap box of every component instance with its atomic
// strong and weak counts, the strong and weak handles, the static node and
// slot records of a type's item tree, and the table of nineteen operations
// (ItemTreeOps) through which the toolkit reaches every instance.
//
// A component instance derives from Component (its links). Component types
// are declared with ComponentType<T> (component_type.h), which generates the
// table from a few lines of data.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/layout/layout_info.h"
#include "ui/toolkit/core/rc.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

class Component;
class ComponentBox;
class ComponentRef;
class ComponentWeak;
class UiGlobals;
class WindowAdapter;
struct ItemTreeOps;

// ---- item tree records -------------------------------------------------------

// One node of a type's static tree. Item node: tag 0, the accessible flag,
// child count, first child, parent, item slot. Dynamic node: tag 1, its
// dynamic index and its parent item node; the rest zero.
struct ItemNode {
    std::uint8_t tag = 0;
    std::uint8_t accessible = 0;
    std::uint32_t child_count = 0; // dynamic: the dynamic index
    std::uint32_t first_child = 0; // dynamic: the parent item node
    std::uint32_t parent = 0;
    std::uint32_t item_slot = 0;

    static constexpr std::uint8_t item_tag = 0;
    static constexpr std::uint8_t dynamic_tag = 1;
    constexpr bool is_dynamic() const { return tag == dynamic_tag; }
    constexpr std::uint32_t dyn_index() const { return child_count; }
    constexpr std::uint32_t parent_index() const { return is_dynamic() ? first_child : parent; }
    bool operator==(const ItemNode&) const = default;
};

// Where one item lives: its kind and which of the type's item members it is.
struct ItemSlot {
    ItemKind kind = ItemKind::empty_item;
    std::uint16_t member = 0;
};

// An item of one instance: its kind and address.
struct ItemRef {
    ItemKind kind = ItemKind::empty_item;
    void* item = nullptr;

    template <class Item> Item* as() const { return kind == Item::kind ? static_cast<Item*>(item) : nullptr; }
    explicit operator bool() const { return item != nullptr; }
};

// ---- walks -------------------------------------------------------------------

enum class TraversalOrder : std::uint8_t { back_to_front, front_to_back };

// A walk either went through every node or stopped at an index (a node index,
// or the row of a dynamic node's instance).
struct VisitResult {
    static constexpr std::uint64_t went_through_value = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = went_through_value;

    static constexpr VisitResult went_through() { return {}; }
    static constexpr VisitResult stopped_at(std::uint64_t index) { return {index}; }
    constexpr bool has_stopped() const { return value != went_through_value; }
    constexpr std::uint64_t index() const { return value; }
    bool operator==(const VisitResult&) const = default;
};

// The visitor of a walk: called for every child item (with the component that
// holds it and its node index in that component); answers whether to go on.
// Visitors recurse themselves by calling visit_children on the node they got.
class ItemVisitor {
public:
    virtual ~ItemVisitor() = default;
    virtual VisitResult visit(const ComponentRef& component, std::uint32_t index, ItemRef item) = 0;
};

// ---- accessibility -----------------------------------------------------------

enum class AccessibleRole : std::uint8_t { none, text, text_input, button };
// enabled and read_only answer "true" or "false".
enum class AccessibleStringProperty : std::uint8_t {
    label,
    value,
    description,
    placeholder,
    enabled,
    read_only
};
// set_selection's value is the start and end byte offsets in decimal, "start,end"
// (accessible_selection_value makes it).
enum class AccessibleAction : std::uint8_t { set_value, replace_selected_text, set_selection };
using AccessibleActions = std::uint32_t; // bit (1 << AccessibleAction)
inline constexpr AccessibleActions action_bit(AccessibleAction a) {
    return 1u << unsigned(a);
}

struct IndexRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const IndexRange&) const = default;
};

// ---- strong and weak handles ---------------------------------------------------

// A strong reference: owns the instance.
class ComponentRef {
public:
    ComponentRef() = default;
    ComponentRef(const ComponentRef& o);
    ComponentRef(ComponentRef&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
    ComponentRef& operator=(ComponentRef o) noexcept {
        std::swap(box_, o.box_);
        return *this;
    }
    ~ComponentRef() { reset(); }

    void reset();
    ComponentBox* box() const { return box_; }
    Component* get() const;
    Component* operator->() const { return get(); }
    Component& operator*() const { return *get(); }
    const ItemTreeOps& ops() const;
    template <class T> T& as() const { return static_cast<T&>(*get()); }
    explicit operator bool() const { return box_ != nullptr; }
    ComponentWeak downgrade() const;
    friend bool operator==(const ComponentRef& a, const ComponentRef& b) { return a.box_ == b.box_; }

    // Takes over a strong count that the caller already holds.
    static ComponentRef adopt(ComponentBox* box) {
        ComponentRef r;
        r.box_ = box;
        return r;
    }

private:
    ComponentBox* box_ = nullptr;
};

// A weak reference: keeps only the storage; upgrades while the instance lives.
class ComponentWeak {
public:
    ComponentWeak() = default;
    explicit ComponentWeak(ComponentBox* box); // raises the weak count
    ComponentWeak(const ComponentWeak& o) : ComponentWeak(o.box_) {}
    ComponentWeak(ComponentWeak&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
    ComponentWeak& operator=(ComponentWeak o) noexcept {
        std::swap(box_, o.box_);
        return *this;
    }
    ~ComponentWeak() { reset(); }

    void reset();
    ComponentRef upgrade() const;
    bool alive() const;
    ComponentBox* box() const { return box_; }
    explicit operator bool() const { return box_ != nullptr; }
    friend bool operator==(const ComponentWeak& a, const ComponentWeak& b) { return a.box_ == b.box_; }

private:
    ComponentBox* box_ = nullptr;
};

// A weak reference to one node of one instance.
struct ItemWeak {
    ComponentWeak component;
    std::uint32_t index = 0;
    bool operator==(const ItemWeak&) const = default;
};

// ---- the table of operations -------------------------------------------------

struct AllocationLayout {
    std::size_t size = 0;
    std::size_t align = 0;
};

// The nineteen operations, in this order. Each receives the instance first.
struct ItemTreeOps {
    VisitResult (*visit_children)(Component&, std::int32_t index, TraversalOrder, ItemVisitor&);
    ItemRef (*get_item_ref)(Component&, std::uint32_t index);
    IndexRange (*subtree_range)(Component&, std::uint32_t dyn_index);
    void (*subtree)(Component&, std::uint32_t dyn_index, std::size_t row, ComponentWeak& result);
    std::span<const ItemNode> (*item_nodes)(Component&);
    void (*parent_node)(Component&, ItemWeak& result);
    bool (*embed)(Component&, const ComponentWeak& parent, std::uint32_t parent_index);
    std::size_t (*row_index)(Component&);
    LayoutInfo (*layout_info)(Component&, Orientation);
    bool (*update_dynamic_children)(Component&);
    RectF (*item_geometry)(Component&, std::uint32_t index);
    AccessibleRole (*accessible_role)(Component&, std::uint32_t index);
    bool (*accessible_string_property)(Component&, std::uint32_t index, AccessibleStringProperty,
                                       SharedText& result);
    void (*accessible_action)(Component&, std::uint32_t index, AccessibleAction, const SharedText& value);
    AccessibleActions (*accessible_actions)(Component&, std::uint32_t index);
    bool (*element_info)(Component&, std::uint32_t index, SharedText& result);
    void (*window_adapter)(Component&, bool create, Rc<WindowAdapter>& result);
    AllocationLayout (*destroy)(Component&);
    void (*free)(ComponentBox*, std::size_t size, std::size_t align);
};
// Nineteen slots, all function pointers: a slot lost from the struct stops the
// build here, and item_tree_ops names every slot it fills.
static_assert(sizeof(ItemTreeOps) == 19 * sizeof(void (*)()));

inline constexpr std::size_t no_row = std::numeric_limits<std::size_t>::max();

// ---- the box -----------------------------------------------------------------

// Header of every instance's heap storage; the instance follows at
// `instance_offset`. A new box has strong count 1 and weak count 1 (all strong
// references together hold one weak reference).
class ComponentBox {
public:
    const ItemTreeOps* ops;
    std::atomic<std::uint32_t> strong{1};
    std::atomic<std::uint32_t> weak{1};
    std::uint16_t instance_offset = 0;
    // Kept when the instance is destroyed while weak references remain.
    std::size_t storage_size = 0;
    std::size_t storage_align = 0;

    Component* instance() {
        return reinterpret_cast<Component*>(reinterpret_cast<char*>(this) + instance_offset);
    }

    // Allocates a box for a T built from `args`. The new instance's self link
    // is not set yet (the maker does that).
    template <class T, class... A> static ComponentRef make(const ItemTreeOps& ops, A&&... args);

    // Drops one strong reference: at 0 the instance is destroyed (ops->destroy),
    // and the storage freed when no weak reference remains.
    static void release(ComponentBox* box);
    static void release_weak(ComponentBox* box);

    // The storage layout for an instance of this size and alignment: the
    // header, the instance at its alignment, rounded up to max(align, 8).
    static AllocationLayout storage_layout(std::size_t size, std::size_t align,
                                           std::uint16_t* offset = nullptr);

    explicit ComponentBox(const ItemTreeOps& o) : ops(&o) {}
};

// The heap side of make(): checked allocation and free. Every type's `free`
// operation calls free_storage.
void* allocate_storage(const AllocationLayout& layout);
void free_storage(ComponentBox* box, std::size_t size, std::size_t align);

template <class T, class... A> ComponentRef ComponentBox::make(const ItemTreeOps& ops, A&&... args) {
    std::uint16_t offset = 0;
    AllocationLayout layout = storage_layout(sizeof(T), alignof(T), &offset);
    void* mem = allocate_storage(layout);
    auto* box = new (mem) ComponentBox(ops);
    box->instance_offset = offset;
    new (static_cast<char*>(mem) + offset) T(std::forward<A>(args)...);
    return ComponentRef::adopt(box);
}

// ---- instances ---------------------------------------------------------------

// Who holds a dynamic node: the component or the inline part whose member it
// is, with its type's tag. Instances made for the node keep it.
template <class T> inline constexpr char owner_type_tag = 0;
struct OwnerRef {
    void* object = nullptr;
    const void* type = nullptr;
};
template <class T> OwnerRef owner_ref_of(T& t) {
    return {&t, &owner_type_tag<T>};
}
[[noreturn]] void fatal_owner(const char* why);

// The links every instance keeps. Declared here first, so they are destroyed
// after the derived type's items, properties and dynamic nodes, in the order
// self link, parent link, globals link.
class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Rc<UiGlobals> globals; // shared with the whole tree
    ComponentWeak parent;  // the holder of the dynamic node that made this one
    ComponentWeak self;    // set once, right after the box is made
    std::uint32_t tree_index = 0;
    std::uint32_t first_child_index = 1;
    // The node of the holder's array that is the dynamic node holding this
    // instance (its dynamic node's index, as parent_node answers it).
    std::uint32_t parent_node_index = 0;
    // The component or inline part whose dynamic node made this instance, and
    // its type (owner_type_tag); empty for a root.
    OwnerRef node_owner;

    // The owner as an O; fatal when it is gone or of another type.
    template <class O> O& owner_as() const;

    // A strong reference to this instance; fatal when the self link is unset or dead.
    ComponentRef self_ref() const;

protected:
    ~Component();
};

template <class O> O& Component::owner_as() const {
    if (!parent.alive()) fatal_owner("the holder is already gone (absent value)");
    if (node_owner.type != &owner_type_tag<O>) fatal_owner("the node's owner is of another type");
    return *static_cast<O*>(node_owner.object);
}

// Calls through the table of an instance.
inline const ItemTreeOps& ops_of(const ComponentRef& c) {
    return c.ops();
}

VisitResult visit_children(const ComponentRef& c, std::int32_t index, TraversalOrder order, ItemVisitor& v);

// Registration with a window (ItemTree::register_items / unregister_items):
// tells the adapter's window that a tree arrived or left, so that it drops its
// references (focus, grab, hover) into it.
void register_items(const ComponentRef& c, WindowAdapter* adapter);
void unregister_items(Component& c, WindowAdapter* adapter);

} // namespace larkspur::ui
