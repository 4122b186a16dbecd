// Declarations made of parts: how a component type (or an inline part) lists
// its items and dynamic nodes, and what the toolkit derives from the lists.
//
// A declaration D (a ComponentType or an InlinePart) has
//   - `description`: its element tree (shape:: builders, item_tree.h) and
//     `tree = make_item_tree<description>()`;
//   - `items()`: item_members(...) of item members and part members, in the
//     shape's pre-order; a part member stands for all the part's items;
//   - optionally `dynamic_nodes()`: dynamic_members(...) of node members, part
//     members (all the part's nodes) or reaching functions, in dynamic-index order.
// An inline part is a struct deriving from InlinePart<Self> with the same
// three declarations; its holder embeds its description (shape::part / shape::widget)
// where the part stands. The part answers in its own local numbering (root 0)
// and the holder forwards geometry, roles and labels of the part's nodes to
// it; the part's nodes in the holder are its root, then its local nodes 1..
// from its root's first child on (tree_index, first_child_index).
//
// Checked when the type is compiled: the number of items and each named kind
// against the shape, where each part's items and nodes fall in the holder's
// tree, and the number of dynamic nodes.
//
// Names instead of numbers: node_of<&D::member> (an item, a part's root, a
// dynamic node), node_of<&D::part, &Part::member, ...> inside parts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/fatal.h"
#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

struct InlinePartBase {};

template <class... M> constexpr auto item_members(M... members) {
    return std::tuple<M...>(members...);
}
template <class... M> constexpr auto dynamic_members(M... members) {
    return std::tuple<M...>(members...);
}

[[noreturn]] void fatal_invalid_dyn_index(std::uint32_t dyn_index);
[[noreturn]] void fatal_index_out_of_bounds(std::size_t length, std::size_t index);

namespace detail {

template <class M> struct member_types;
template <class C, class V> struct member_types<V C::*> {
    using holder = C;
    using value = V;
};
template <class E> using member_value_t = typename member_types<E>::value;

template <class P> inline constexpr bool is_part_v = std::is_base_of_v<InlinePartBase, P>;
template <class E> constexpr bool is_part_entry() {
    if constexpr (std::is_member_object_pointer_v<E>)
        return is_part_v<member_value_t<E>>;
    else
        return false;
}

template <class D> constexpr auto dynamic_tuple() {
    if constexpr (requires { D::dynamic_nodes(); })
        return D::dynamic_nodes();
    else
        return std::tuple<>();
}

// ---- flat counts: a part entry counts its part's items or nodes ----

template <class D> constexpr std::size_t flat_item_count();
template <class D> constexpr std::size_t flat_dyn_count();

template <class E> constexpr std::size_t item_entry_size() {
    if constexpr (is_part_entry<E>())
        return flat_item_count<member_value_t<E>>();
    else
        return 1;
}
template <class E> constexpr std::size_t dyn_entry_size() {
    if constexpr (is_part_entry<E>())
        return flat_dyn_count<member_value_t<E>>();
    else
        return 1;
}

template <class D> constexpr std::size_t flat_item_count() {
    return std::apply([](auto... e) { return (std::size_t(0) + ... + item_entry_size<decltype(e)>()); },
                      D::items());
}
template <class D> constexpr std::size_t flat_dyn_count() {
    return std::apply([](auto... e) { return (std::size_t(0) + ... + dyn_entry_size<decltype(e)>()); },
                      dynamic_tuple<D>());
}

// Where flat member k lies: the entry and the index inside it.
struct Located {
    std::size_t entry = 0;
    std::size_t inner = 0;
    std::size_t offset = 0; // flat index of the entry's first member
};
template <class Tuple, bool Items> constexpr Located locate(std::size_t k) {
    Located at{};
    std::size_t offset = 0, e = 0;
    bool found = false;
    std::apply(
        [&](auto... entries) {
            (
                [&](auto entry) {
                    using E = decltype(entry);
                    std::size_t size = Items ? item_entry_size<E>() : dyn_entry_size<E>();
                    if (!found && k < offset + size) {
                        at = {e, k - offset, offset};
                        found = true;
                    }
                    offset += size;
                    ++e;
                }(entries),
                ...);
        },
        Tuple{});
    return at;
}
template <class D> constexpr Located locate_item(std::size_t k) {
    return locate<decltype(D::items()), true>(k);
}
template <class D> constexpr Located locate_dyn(std::size_t k) {
    return locate<decltype(dynamic_tuple<D>()), false>(k);
}
template <class D, std::size_t E> constexpr std::size_t item_entry_offset() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (std::size_t(0) + ... + item_entry_size<std::tuple_element_t<I, decltype(D::items())>>());
    }
    (std::make_index_sequence<E>());
}
template <class D, std::size_t E> constexpr std::size_t dyn_entry_offset() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (std::size_t(0) + ... +
                dyn_entry_size<std::tuple_element_t<I, decltype(dynamic_tuple<D>())>>());
    }
    (std::make_index_sequence<E>());
}

// ---- a part's place in its holder ----

// The holder's node of a part entry's root item, and of its local node 1.
template <class D, std::size_t E> constexpr std::uint32_t part_root_node() {
    return D::tree.member_node[item_entry_offset<D, E>()];
}
template <class D, std::size_t E> constexpr std::uint32_t part_first_node() {
    return D::tree.nodes[part_root_node<D, E>()].first_child;
}
template <class D, std::size_t E> constexpr std::uint32_t part_node(std::uint32_t local) {
    return local == 0 ? part_root_node<D, E>() : part_first_node<D, E>() + local - 1;
}
template <class D, std::size_t E> constexpr bool part_owns_node(std::uint32_t node) {
    using P = member_value_t<std::tuple_element_t<E, decltype(D::items())>>;
    if (node == part_root_node<D, E>()) return true;
    return node >= part_first_node<D, E>() && node < part_first_node<D, E>() + P::tree.node_count - 1;
}

// For every node of D: 0 when D answers it itself, else 1 + the item entry of
// the part that holds it.
template <class D> constexpr auto make_node_entries() {
    std::array<std::uint16_t, D::tree.node_count> out{};
    constexpr std::size_t entries = std::tuple_size_v<decltype(D::items())>;
    [&]<std::size_t... E>(std::index_sequence<E...>) {
        (
            [&] {
                if constexpr (is_part_entry<std::tuple_element_t<E, decltype(D::items())>>())
                    for (std::uint32_t n = 0; n < D::tree.node_count; ++n)
                        if (part_owns_node<D, E>(n)) out[n] = std::uint16_t(E + 1);
            }(),
            ...);
    }
    (std::make_index_sequence<entries>());
    return out;
}
template <class D> inline constexpr auto node_entries = make_node_entries<D>();

// ---- the checks ----

template <class D> constexpr bool items_match_tree();

template <class D> constexpr bool kinds_match() {
    bool ok = true;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        (
            [&] {
                constexpr Located at = locate_item<D>(K);
                using E = std::tuple_element_t<at.entry, decltype(D::items())>;
                if constexpr (!is_part_entry<E>()) {
                    if (D::tree.member_kind_known[K] && D::tree.member_kind[K] != member_value_t<E>::kind)
                        ok = false;
                }
            }(),
            ...);
    }
    (std::make_index_sequence<D::tree.item_count>());
    return ok;
}

// Each part's items stand where its own tree puts them, and its nodes, as
// the holder lists them, are the holder's nodes at those places.
template <class D> constexpr bool parts_in_place() {
    bool ok = true;
    [&]<std::size_t... E>(std::index_sequence<E...>) {
        (
            [&] {
                using Entry = std::tuple_element_t<E, decltype(D::items())>;
                if constexpr (is_part_entry<Entry>()) {
                    using P = member_value_t<Entry>;
                    if (!items_match_tree<P>()) ok = false;
                    constexpr std::size_t offset = item_entry_offset<D, E>();
                    for (std::size_t j = 0; j < P::tree.item_count; ++j)
                        if (D::tree.member_node[offset + j] != part_node<D, E>(P::tree.member_node[j]))
                            ok = false;
                }
            }(),
            ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(D::items())>>());
    return ok;
}

template <class D> constexpr bool items_match_tree() {
    if constexpr (flat_item_count<D>() != D::tree.item_count)
        return false;
    else
        return kinds_match<D>() && parts_in_place<D>();
}

// The node of the part entry (of D's items) that is the part member `p`.
template <class D, class M> constexpr std::size_t part_item_entry(M p) {
    std::size_t found = std::size_t(-1), e = 0;
    std::apply(
        [&](auto... entries) {
            (
                [&](auto entry) {
                    if constexpr (std::is_same_v<decltype(entry), M>)
                        if (entry == p) found = e;
                    ++e;
                }(entries),
                ...);
        },
        D::items());
    return found;
}

template <class D> constexpr bool dynamic_nodes_in_place() {
    if constexpr (!requires { D::dynamic_nodes(); }) {
        return true;
    } else if constexpr (flat_dyn_count<D>() != D::tree.dyn_count) {
        return false;
    } else {
        bool ok = true;
        [&]<std::size_t... E>(std::index_sequence<E...>) {
            (
                [&] {
                    using Entry = std::tuple_element_t<E, decltype(dynamic_tuple<D>())>;
                    if constexpr (is_part_entry<Entry>()) {
                        using P = member_value_t<Entry>;
                        constexpr std::size_t item_entry =
                            part_item_entry<D>(std::get<E>(dynamic_tuple<D>()));
                        if constexpr (item_entry == std::size_t(-1)) {
                            ok = false; // a part's nodes without its items
                        } else {
                            if (!dynamic_nodes_in_place<P>()) ok = false;
                            constexpr std::size_t offset = dyn_entry_offset<D, E>();
                            for (std::size_t j = 0; j < P::tree.dyn_count; ++j)
                                if (D::tree.dyn_node[offset + j] !=
                                    part_node<D, item_entry>(P::tree.dyn_node[j]))
                                    ok = false;
                        }
                    }
                }(),
                ...);
        }
        (std::make_index_sequence<std::tuple_size_v<decltype(dynamic_tuple<D>())>>());
        return ok;
    }
}

// ---- access ----

template <class D, std::size_t K> ItemRef flat_item_ref(D& d) {
    constexpr Located at = locate_item<D>(K);
    auto entry = std::get<at.entry>(D::items());
    if constexpr (is_part_entry<decltype(entry)>()) {
        return flat_item_ref<member_value_t<decltype(entry)>, at.inner>(d.*entry);
    } else {
        auto& item = d.*entry;
        return ItemRef{std::remove_reference_t<decltype(item)>::kind, &item};
    }
}
template <class D, std::size_t... K> constexpr auto member_table(std::index_sequence<K...>) {
    return std::array<ItemRef (*)(D&), sizeof...(K)>{&flat_item_ref<D, K>...};
}
template <class D> constexpr auto checked_member_table() {
    static_assert(flat_item_count<D>() == D::tree.item_count,
                  "items() does not match the tree: it names another number of items than the shape has");
    static_assert(kinds_match<D>(),
                  "items() does not match the tree: an item's kind differs from the shape's");
    static_assert(parts_in_place<D>(), "items() does not match the tree: a part's items stand elsewhere");
    static_assert(
        dynamic_nodes_in_place<D>(),
        "dynamic_nodes() does not match the tree: another number of nodes, or a part's out of place");
    return member_table<D>(std::make_index_sequence<D::tree.item_count>());
}
template <class D> inline constexpr auto members_of = checked_member_table<D>();

// The item of D at D's node `index` (an item node).
template <class D> ItemRef local_item_ref(D& d, std::uint32_t index) {
    return members_of<D>[D::tree.slot_member[D::tree.nodes[index].item_slot]](d);
}

// An entry of dynamic_nodes(): a member pointer, or a function that reaches a
// node elsewhere (`+[](T& t) -> auto& { return t.menu.popup; }`).
template <class D, class E> auto& node_at(D& d, E entry) {
    if constexpr (std::is_member_object_pointer_v<E>)
        return d.*entry;
    else
        return entry(d);
}

// Calls f(node, owner) for flat dynamic node K of d; owner is the
// declaration whose member the node is.
template <class D, std::size_t K, class F> decltype(auto) with_flat_dyn(D& d, F&& f) {
    constexpr Located at = locate_dyn<D>(K);
    auto entry = std::get<at.entry>(dynamic_tuple<D>());
    if constexpr (is_part_entry<decltype(entry)>())
        return with_flat_dyn<member_value_t<decltype(entry)>, at.inner>(d.*entry, std::forward<F>(f));
    else
        return f(node_at(d, entry), d);
}

// Calls f(node, owner) on the dynamic node `dyn_index` of d; fatal for an
// index d does not have.
template <class R, class D, class F> R with_dynamic(D& d, std::uint32_t dyn_index, F&& f) {
    constexpr std::size_t n = flat_dyn_count<D>();
    if constexpr (n == 0) {
        (void)d;
        (void)f;
        fatal_invalid_dyn_index(dyn_index);
    } else {
        return [&]<std::size_t... K>(std::index_sequence<K...>)->R {
            if constexpr (std::is_void_v<R>) {
                bool found = ((dyn_index == K ? (with_flat_dyn<D, K>(d, f), true) : false) || ...);
                if (!found) fatal_invalid_dyn_index(dyn_index);
            } else {
                R r{};
                bool found = ((dyn_index == K ? (r = with_flat_dyn<D, K>(d, f), true) : false) || ...);
                if (!found) fatal_invalid_dyn_index(dyn_index);
                return r;
            }
        }
        (std::make_index_sequence<n>());
    }
}

// Calls f(part, local) when D's node `index` belongs to a part and answers
// true; false for D's own nodes.
template <class D, class F> bool with_part_of_node(D& d, std::uint32_t index, F&& f) {
    if (index >= D::tree.node_count) return false;
    const std::uint16_t owner = node_entries<D>[index];
    if (owner == 0) return false;
    constexpr std::size_t entries = std::tuple_size_v<decltype(D::items())>;
    return [&]<std::size_t... E>(std::index_sequence<E...>) {
        return ([&] {
            using Entry = std::tuple_element_t<E, decltype(D::items())>;
            if constexpr (is_part_entry<Entry>()) {
                if (owner != E + 1) return false;
                const std::uint32_t local =
                    index == part_root_node<D, E>() ? 0 : index - part_first_node<D, E>() + 1;
                f(d.*std::get<E>(D::items()), local);
                return true;
            } else {
                return false;
            }
        }() || ...);
    }
    (std::make_index_sequence<entries>());
}

// Tells every part of d (and their parts) where it stands: the holder and
// the holder's nodes of its root and of its local node 1; then runs the
// part's init(), inner parts first, all before the holder's own init().
template <class D> void place_parts(D& d, Component* holder, std::uint32_t root, std::uint32_t first) {
    auto to_holder = [&](std::uint32_t local) { return local == 0 ? root : first + local - 1; };
    constexpr std::size_t entries = std::tuple_size_v<decltype(D::items())>;
    [&]<std::size_t... E>(std::index_sequence<E...>) {
        (
            [&] {
                using Entry = std::tuple_element_t<E, decltype(D::items())>;
                if constexpr (is_part_entry<Entry>()) {
                    auto& p = d.*std::get<E>(D::items());
                    p.holder = holder;
                    p.tree_index = to_holder(part_root_node<D, E>());
                    p.first_child_index = to_holder(part_first_node<D, E>());
                    place_parts(p, holder, p.tree_index, p.first_child_index);
                    if constexpr (requires { p.init(); }) p.init();
                }
            }(),
            ...);
    }
    (std::make_index_sequence<entries>());
}

// ---- node numbers by name ----

[[noreturn]] void node_of_names_no_member_of_the_type(); // never defined: a compile-time error

template <class D, auto First, auto... Rest> consteval std::uint32_t node_in() {
    using M = decltype(First);
    std::uint32_t found = std::uint32_t(-1);
    [&]<std::size_t... E>(std::index_sequence<E...>) {
        (
            [&] {
                constexpr auto entry = std::get<E>(D::items());
                if constexpr (std::is_same_v<std::remove_cv_t<decltype(entry)>, M>) {
                    if constexpr (entry == First) {
                        if constexpr (is_part_entry<M>()) {
                            if constexpr (sizeof...(Rest) == 0)
                                found = part_root_node<D, E>();
                            else
                                found = part_node<D, E>(node_in<member_value_t<M>, Rest...>());
                        } else {
                            static_assert(sizeof...(Rest) == 0, "node_of: an item has no members");
                            found = D::tree.member_node[item_entry_offset<D, E>()];
                        }
                    }
                }
            }(),
            ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(D::items())>>());
    if (found != std::uint32_t(-1)) return found;
    [&]<std::size_t... E>(std::index_sequence<E...>) {
        (
            [&] {
                constexpr auto entry = std::get<E>(dynamic_tuple<D>());
                if constexpr (std::is_same_v<std::remove_cv_t<decltype(entry)>, M> && !is_part_entry<M>()) {
                    if constexpr (entry == First) found = D::tree.dyn_node[dyn_entry_offset<D, E>()];
                }
            }(),
            ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(dynamic_tuple<D>())>>());
    if (found == std::uint32_t(-1)) node_of_names_no_member_of_the_type();
    return found;
}

template <class D, auto Node> consteval std::uint32_t dyn_index_in() {
    std::uint32_t found = std::uint32_t(-1);
    [&]<std::size_t... E>(std::index_sequence<E...>) {
        (
            [&] {
                constexpr auto entry = std::get<E>(dynamic_tuple<D>());
                if constexpr (std::is_same_v<std::remove_cv_t<decltype(entry)>, decltype(Node)>) {
                    if constexpr (entry == Node) found = std::uint32_t(dyn_entry_offset<D, E>());
                }
            }(),
            ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(dynamic_tuple<D>())>>());
    if (found == std::uint32_t(-1)) node_of_names_no_member_of_the_type();
    return found;
}

} // namespace detail

// The node of a member, numbered in the member's declaration: an item, a
// part (its root item), a dynamic node, or a path into parts.
template <auto First, auto... Rest>
inline constexpr std::uint32_t
    node_of = detail::node_in<typename detail::member_types<decltype(First)>::holder, First, Rest...>();

// The dynamic index of a dynamic node member.
template <auto Node>
inline constexpr std::uint32_t
    dyn_index_of = detail::dyn_index_in<typename detail::member_types<decltype(Node)>::holder, Node>();

// A value named by its node: at<&T::frame>(RectF{...}). A declaration lists
// them in a tuple; by_node turns the tuple into a table indexed by node.
template <auto... Path> struct At {
    template <class V> struct Entry {
        // Resolved only when the table is built, once the type is complete.
        static constexpr std::uint32_t node() { return node_of<Path...>; }
        V value;
    };
    template <class V> constexpr Entry<V> operator()(V v) const { return {v}; }
};
template <auto... Path> inline constexpr At<Path...> at{};

template <class V, std::size_t N> struct NodeTable {
    std::array<V, N> values{};
    std::array<bool, N> present{};
    constexpr const V* find(std::uint32_t node) const {
        return node < N && present[node] ? &values[node] : nullptr;
    }
};
template <class V, std::size_t N, class... E>
constexpr NodeTable<V, N> by_node(const std::tuple<E...>& entries) {
    NodeTable<V, N> t{};
    std::apply(
        [&](const auto&... e) { ((t.values[e.node()] = V(e.value), t.present[e.node()] = true), ...); },
        entries);
    return t;
}

} // namespace larkspur::ui
