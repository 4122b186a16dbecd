// ComponentType<T>: declares a component type from a few lines of data. The
// type derives from ComponentType<Self> and lists
//   - `description` and `tree`: its element tree (shape:: builders) and the
//     tree numbered from it (make_item_tree, item_tree.h);
//   - `items()`: its item members and inline parts in element pre-order
//     (item_members(&T::a, &T::knob, ...); component_parts.h);
//   - optionally `dynamic_nodes()`: its ConditionalNode / RepeaterNode members
//     and parts in dynamic-index order (own nodes in pre-order, a part whose
//     nodes count as own where it stands, then the widgets' parts);
//   - optionally `geometry` (a constant rectangle per node) or `rects()`
//     (at<&T::member>(rect) entries);
//   - optionally `init()`: values, bindings, handlers and constant freezes,
//     run once when an instance is made (its parts' init() first);
//   - optionally `using Owner = ...;`: the component or part whose dynamic
//     node makes its instances (owner()).
// The base answers every one of the nineteen operations with the behaviour
// all components share; a type shadows only the members whose bodies differ
// (item_geometry, layout_info, accessible_role, ...). item_tree_ops<T> is the
// table generated for T, and taking it checks items() and dynamic_nodes()
// against the tree.
//
// A family is one template over a traits struct, e.g. the header toggles' tint:
//
//   template <class Traits>
//   struct Tint final : ComponentType<Tint<Traits>> {
//       OpacityItem layer;
//       BorderRect rect;
//       static constexpr auto description = shape::opacity(shape::border());
//       static constexpr auto tree = make_item_tree<description>();
//       static constexpr auto items() { return item_members(&Tint::layer, &Tint::rect); }
//       static constexpr std::array<RectF, 2> geometry{Traits::bounds, Traits::inner};
//       void init() {
//           rect.background.set(Traits::colour);
//           rect.background.set_constant();
//       }
//   };
//   using AbToggleTint = Tint<AbTintTraits>;
//
// and its holder declares `ConditionalNode<AbToggleTint> ab_tint;` among its
// dynamic_nodes(). Repeated types add `Property<std::int32_t> row` and
// `Property<D> data` (D: the model's row type) and sit in a RepeaterNode.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/fatal.h"
#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/tree/component_parts.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/ui_globals.h"

namespace larkspur::ui {

namespace detail {

template <class D> inline constexpr auto rect_table = by_node<RectF, D::tree.node_count>(D::rects());

// The answers every declaration (component or inline part) shares, in its
// own numbering. Geometry: the declaration's `rects()` (at<&T::member>(rect)
// entries, which may place a part's root), else the part that holds the
// node, else `geometry` (one rectangle per node). Roles and labels: a part's
// nodes go to the part; accessible text items answer the text role and their
// text as label.
template <class D> RectF declared_geometry(D& d, std::uint32_t index) {
    // Named rectangles first: a holder places its parts' roots by name.
    if constexpr (requires { D::rects(); }) {
        if (const RectF* v = rect_table<D>.find(index)) return *v;
    }
    RectF r{};
    if (with_part_of_node(d, index, [&](auto& part, std::uint32_t local) { r = part.item_geometry(local); }))
        return r;
    if constexpr (requires { D::geometry[0]; }) {
        if (index < D::geometry.size()) return D::geometry[index];
    }
    return {};
}

template <class D> ItemRef accessible_item(D& d, std::uint32_t index) {
    if (index >= D::tree.node_count) return {};
    const ItemNode& n = D::tree.nodes[index];
    if (n.is_dynamic() || !n.accessible) return {};
    return local_item_ref(d, index);
}

template <class D> AccessibleRole declared_role(D& d, std::uint32_t index) {
    AccessibleRole r = AccessibleRole::none;
    if (with_part_of_node(d, index,
                          [&](auto& part, std::uint32_t local) { r = part.accessible_role(local); }))
        return r;
    ItemRef item = accessible_item(d, index);
    if (item.kind == ItemKind::text_item) return AccessibleRole::text;
    if (item.kind == ItemKind::text_field) return AccessibleRole::text_input;
    return AccessibleRole::none;
}

template <class D>
bool declared_string(D& d, std::uint32_t index, AccessibleStringProperty which, SharedText& out) {
    bool answered = false;
    if (with_part_of_node(d, index, [&](auto& part, std::uint32_t local) {
            answered = part.accessible_string_property(local, which, out);
        }))
        return answered;
    if (which != AccessibleStringProperty::label) return false;
    if (auto* text = accessible_item(d, index).template as<TextItem>()) {
        out = text->text.get();
        return true;
    }
    return false;
}

} // namespace detail

// An inline part: a struct of items, properties and dynamic nodes that a
// component (or another part) holds as a member (component_parts.h). Its
// hooks answer in its local numbering; shadow one to change it.
template <class Self> struct InlinePart : InlinePartBase {
    // Where it stands, set when its holder is made: the holder, and the
    // holder's nodes of its root and of its local node 1.
    Component* holder = nullptr;
    std::uint32_t tree_index = 0;
    std::uint32_t first_child_index = 1;

    InlinePart() = default;
    InlinePart(const InlinePart&) = delete;
    InlinePart& operator=(const InlinePart&) = delete;

    Self& me() { return static_cast<Self&>(*this); }
    std::uint32_t holder_node(std::uint32_t local) const {
        return local == 0 ? tree_index : first_child_index + local - 1;
    }
    ItemRef item_ref(std::uint32_t local) { return detail::local_item_ref(me(), local); }

    RectF item_geometry(std::uint32_t local) { return detail::declared_geometry(me(), local); }
    AccessibleRole accessible_role(std::uint32_t local) { return detail::declared_role(me(), local); }
    bool accessible_string_property(std::uint32_t local, AccessibleStringProperty which, SharedText& out) {
        return detail::declared_string(me(), local, which, out);
    }
    LayoutInfo layout_info(Orientation) { return default_layout_info(); }
};

template <class Self> class ComponentType;

// Whether instances of T can ever answer true from update_dynamic_children:
// they have dynamic nodes or their own update. The pass skips the call for
// the others (their answer is always false).
template <class T> constexpr bool updates_dynamic_children() {
    if constexpr (detail::flat_dyn_count<T>() > 0)
        return true;
    else
        return &T::update_dynamic_children != &ComponentType<T>::update_dynamic_children;
}

// The toolkit's tree walk over a static node array. `dyn` walks a dynamic node
// (dyn_index, order, visitor) -> VisitResult. Index -1 visits the root item;
// otherwise the children of that node, back to front or front to back.
template <class Dyn>
VisitResult walk_item_tree(const ComponentRef& component, std::span<const ItemNode> nodes, std::int32_t index,
                           TraversalOrder order, ItemVisitor& visitor, Dyn&& dyn) {
    auto& ops = component.ops();
    auto visit_node = [&](std::uint32_t i) -> VisitResult {
        const ItemNode& n = nodes[i];
        if (n.is_dynamic()) {
            VisitResult r = dyn(n.dyn_index(), order, visitor);
            return r.has_stopped() ? VisitResult::stopped_at(i) : r;
        }
        VisitResult r = visitor.visit(component, i, ops.get_item_ref(*component.get(), i));
        return r.has_stopped() ? VisitResult::stopped_at(i) : r;
    };
    if (index < 0) return visit_node(0);
    if (std::size_t(index) >= nodes.size()) return VisitResult::went_through();
    const ItemNode& parent = nodes[std::size_t(index)];
    if (parent.is_dynamic()) return VisitResult::went_through();
    const std::uint32_t first = parent.first_child, count = parent.child_count;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t i = order == TraversalOrder::back_to_front ? first + k : first + count - 1 - k;
        VisitResult r = visit_node(i);
        if (r.has_stopped()) return r;
    }
    return VisitResult::went_through();
}

template <class Self> class ComponentType : public Component {
public:
    // A root component (MainWindow) answers embed with false; every other type
    // stops there.
    static constexpr bool is_root = false;

    Self& me() { return static_cast<Self&>(*this); }

    // ---- defaults of the nineteen operations; shadow to change one ----

    VisitResult visit_children(std::int32_t index, TraversalOrder order, ItemVisitor& visitor) {
        if (!this->self) fatal("visit_children: self link is not set (absent value)");
        ComponentRef keep = this->self.upgrade();
        if (!keep) fatal("visit_children: the instance is already gone (absent value)");
        return walk_item_tree(keep, std::span<const ItemNode>(Self::tree.nodes), index, order, visitor,
                              [&](std::uint32_t dyn_index, TraversalOrder o, ItemVisitor& v) {
                                  return detail::with_dynamic<VisitResult>(
                                      me(), dyn_index, [&](auto& node, auto&) { return node.visit(o, v); });
                              });
    }

    ItemRef get_item_ref(std::uint32_t index) {
        constexpr auto& nodes = Self::tree.nodes;
        if constexpr (nodes.size() == 1) {
            if (index == 0) return detail::members_of<Self>[0](me());
        }
        if (index >= nodes.size()) fatal_index_out_of_bounds(nodes.size(), index);
        if (nodes[index].is_dynamic()) fatal("get_item_ref called on dynamic tree");
        return detail::members_of<Self>[Self::tree.slot_member[nodes[index].item_slot]](me());
    }

    IndexRange subtree_range(std::uint32_t dyn_index) {
        return detail::with_dynamic<IndexRange>(me(), dyn_index,
                                                [](auto& node, auto&) { return node.range(); });
    }

    void subtree(std::uint32_t dyn_index, std::size_t row, ComponentWeak& result) {
        detail::with_dynamic<void>(me(), dyn_index,
                                   [&](auto& node, auto&) { node.instance_at(row, result); });
    }

    std::span<const ItemNode> item_nodes() { return std::span<const ItemNode>(Self::tree.nodes); }

    void parent_node(ItemWeak& result) {
        if (!this->parent.alive()) return;
        result = ItemWeak{this->parent, this->parent_node_index};
    }

    bool embed(const ComponentWeak&, std::uint32_t) {
        if constexpr (Self::is_root)
            return false;
        else
            fatal("not yet implemented: components of this kind can not get embedded yet");
    }

    std::size_t row_index() {
        if constexpr (requires { me().row.get(); })
            return std::size_t(me().row.get());
        else
            return no_row;
    }

    LayoutInfo layout_info(Orientation) { return default_layout_info(); }

    bool update_dynamic_children() {
        if constexpr (detail::flat_dyn_count<Self>() == 0) {
            return false;
        } else {
            return update_all(std::make_index_sequence<detail::flat_dyn_count<Self>()>());
        }
    }

    RectF item_geometry(std::uint32_t index) { return detail::declared_geometry(me(), index); }

    // The declaration whose member the dynamic node that made this instance
    // is: the holding component or one of its inline parts. A type that
    // declares `using Owner = ...;` is only ever made by such an owner.
    template <class S = Self> typename S::Owner& owner() {
        return this->template owner_as<typename S::Owner>();
    }

    AccessibleRole accessible_role(std::uint32_t index) { return detail::declared_role(me(), index); }
    bool accessible_string_property(std::uint32_t index, AccessibleStringProperty which, SharedText& out) {
        return detail::declared_string(me(), index, which, out);
    }
    void accessible_action(std::uint32_t, AccessibleAction, const SharedText&) {}
    AccessibleActions accessible_actions(std::uint32_t) { return 0; }
    bool element_info(std::uint32_t, SharedText&) { return false; }

    void window_adapter(bool create, Rc<WindowAdapter>& result) {
        if (!this->globals) fatal("window_adapter: globals link is not set (absent value)");
        if (create) {
            auto made = this->globals->window_adapter();
            if (!made) fatal("window_adapter: " + made.error().to_string());
            result = made.value();
        } else {
            result = this->globals->existing_window_adapter();
        }
    }

    // The window adapter, made on demand (for text measurement).
    Rc<WindowAdapter> window_adapter_ref() {
        Rc<WindowAdapter> a;
        me().window_adapter(true, a);
        return a;
    }

private:
    template <std::size_t... I> bool update_all(std::index_sequence<I...>) {
        bool changed = false;
        // Every node in every pass, in dynamic-index order.
        ((changed |= detail::with_flat_dyn<Self, I>(
              me(), [&](auto& node,
                        auto& owner) { return node.update(*this, dyn_node_index(I), owner_ref_of(owner)); })),
         ...);
        return changed;
    }
    std::uint32_t dyn_node_index(std::size_t dyn_index) const {
        return Self::tree.dyn_node[dyn_index] + this->first_child_index - 1;
    }
};

namespace detail {
template <class T> AllocationLayout destroy_instance(Component& c) {
    if (!c.globals) fatal("destroy: globals link is not set (absent value)");
    if (WindowAdapter* a = c.globals->existing_window_adapter().get()) {
        Rc<WindowAdapter> keep(a);
        unregister_items(c, a);
    }
    static_cast<T&>(c).~T();
    return {sizeof(T), alignof(T)};
}
} // namespace detail

template <class T>
inline const ItemTreeOps item_tree_ops = {
    .visit_children = [](Component& c, std::int32_t i, TraversalOrder o,
                         ItemVisitor& v) { return static_cast<T&>(c).visit_children(i, o, v); },
    .get_item_ref = [](Component& c, std::uint32_t i) { return static_cast<T&>(c).get_item_ref(i); },
    .subtree_range = [](Component& c, std::uint32_t d) { return static_cast<T&>(c).subtree_range(d); },
    .subtree = [](Component& c, std::uint32_t d, std::size_t row,
                  ComponentWeak& out) { static_cast<T&>(c).subtree(d, row, out); },
    .item_nodes = [](Component& c) { return static_cast<T&>(c).item_nodes(); },
    .parent_node = [](Component& c, ItemWeak& out) { static_cast<T&>(c).parent_node(out); },
    .embed = [](Component& c, const ComponentWeak& p,
                std::uint32_t i) { return static_cast<T&>(c).embed(p, i); },
    .row_index = [](Component& c) { return static_cast<T&>(c).row_index(); },
    .layout_info = [](Component& c, Orientation o) { return static_cast<T&>(c).layout_info(o); },
    .update_dynamic_children = [](Component& c) { return static_cast<T&>(c).update_dynamic_children(); },
    .item_geometry = [](Component& c, std::uint32_t i) { return static_cast<T&>(c).item_geometry(i); },
    .accessible_role = [](Component& c, std::uint32_t i) { return static_cast<T&>(c).accessible_role(i); },
    .accessible_string_property =
        [](Component& c, std::uint32_t i, AccessibleStringProperty w, SharedText& out) {
            return static_cast<T&>(c).accessible_string_property(i, w, out);
        },
    .accessible_action = [](Component& c, std::uint32_t i, AccessibleAction a,
                            const SharedText& v) { static_cast<T&>(c).accessible_action(i, a, v); },
    .accessible_actions = [](Component& c,
                             std::uint32_t i) { return static_cast<T&>(c).accessible_actions(i); },
    .element_info = [](Component& c, std::uint32_t i,
                       SharedText& out) { return static_cast<T&>(c).element_info(i, out); },
    .window_adapter = [](Component& c, bool create,
                         Rc<WindowAdapter>& out) { static_cast<T&>(c).window_adapter(create, out); },
    .destroy = &detail::destroy_instance<T>,
    .free = &free_storage,
};

// Makes a root component (MainWindow and the like): boxed, self-linked, with
// a new UiGlobals, then init(). The first settle happens when a window exists.
template <class T, class... A> ComponentRef make_root_component(A&&... args) {
    ComponentRef ref = ComponentBox::make<T>(item_tree_ops<T>, std::forward<A>(args)...);
    T& t = ref.as<T>();
    t.self = ref.downgrade();
    t.globals = Rc<UiGlobals>::make(t.self);
    t.tree_index = 0;
    t.first_child_index = 1;
    detail::place_parts(t, &t, 0, 1);
    if constexpr (requires { t.init(); }) t.init();
    return ref;
}

// Makes a sub-component instance for a dynamic node of `owner`: built at its
// defaults with its parent link, boxed, registered with the window (if any),
// linked to itself and to the owner's UiGlobals, then init().
template <class T>
ComponentRef make_instance(Component& owner, std::uint32_t parent_node_index, OwnerRef node_owner = {}) {
    if (!owner.self) fatal("make_instance: the owner's self link is not set (absent value)");
    ComponentWeak parent = owner.self;
    ComponentRef ref = ComponentBox::make<T>(item_tree_ops<T>);
    T& t = ref.as<T>();
    t.parent = parent;
    {
        ComponentRef owner_alive = parent.upgrade();
        if (!owner_alive) fatal("make_instance: the owner is already gone (absent value)");
        if (!owner.globals) fatal("make_instance: the owner's globals link is not set (absent value)");
        t.globals = owner.globals;
    }
    register_items(ref, t.globals->existing_window_adapter().get());
    if (!t.self) t.self = ref.downgrade();
    t.tree_index = 0;
    t.first_child_index = 1;
    t.parent_node_index = parent_node_index;
    t.node_owner = node_owner;
    detail::place_parts(t, &t, 0, 1);
    if constexpr (requires { t.init(); }) t.init();
    return ref;
}

} // namespace larkspur::ui
