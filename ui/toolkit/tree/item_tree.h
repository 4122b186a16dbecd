// Static item trees from a nested description, numbered at compile time.
//
//   static constexpr auto tree = make_item_tree<item(item(acc()), dyn())>();
//
// item(children...) is an item, acc(children...) an accessible item, dyn() a
// dynamic node, widget_dyn(k) a dynamic node of the k-th embedded widget.
// make_item_tree applies the numbering rules:
//   - node 0 is the root, its parent field 0;
//   - when an item node is reached, its children are appended to the array as
//     one contiguous block (first child = the block's start, or the array's
//     length for an item without children), then visited in order;
//   - item slots number the item nodes in array order;
//   - dynamic indices number the component's own dynamic nodes in element
//     pre-order, then those of each embedded widget in turn.
// Item members of a component are listed in element pre-order (how one reads
// the description); `slot_member` maps a slot to that list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ui/toolkit/tree/component.h"

namespace larkspur::ui {

struct TreeElement {
    bool dynamic = false;
    bool accessible = false;
    bool kind_known = false; // item() and acc() leave the kind open; the shape builders name it
    ItemKind kind = ItemKind::empty_item;
    std::uint8_t widget = 0;    // dynamic: 0 the component's own, k the k-th embedded widget's
    std::uint32_t children = 0; // direct children
    std::uint32_t size = 1;     // this element and all below it
};

// An element tree in pre-order (a description, not yet numbered).
template <std::size_t N> struct ElementTree { std::array<TreeElement, N> elements{}; };

namespace detail {
template <std::size_t... Ns>
consteval ElementTree<1 + (Ns + ... + 0)> element(bool accessible, const ElementTree<Ns>&... children) {
    ElementTree<1 + (Ns + ... + 0)> t{};
    t.elements[0].accessible = accessible;
    t.elements[0].children = sizeof...(Ns);
    t.elements[0].size = 1 + (Ns + ... + 0);
    std::size_t at = 1;
    [[maybe_unused]] auto append = [&](const auto& child) {
        for (const auto& e : child.elements) t.elements[at++] = e;
    };
    (append(children), ...);
    return t;
}
} // namespace detail

template <std::size_t... Ns> consteval auto item(const ElementTree<Ns>&... children) {
    return detail::element(false, children...);
}
template <std::size_t... Ns> consteval auto acc(const ElementTree<Ns>&... children) {
    return detail::element(true, children...);
}
consteval ElementTree<1> dyn() {
    ElementTree<1> t{};
    t.elements[0].dynamic = true;
    return t;
}
// A dynamic node of the k-th widget embedded inline (k from 1): numbered
// after all the component's own dynamic nodes, widget by widget.
consteval ElementTree<1> widget_dyn(std::uint8_t k) {
    ElementTree<1> t{};
    t.elements[0].dynamic = true;
    t.elements[0].widget = k;
    return t;
}

// Builders that name each item's kind, so that a type's items() is checked
// against its tree when it is compiled. A text item is accessible unless
// written with `silent_text()`; a text field is accessible too.
//
//   static constexpr auto description = shape::opacity(shape::filled(shape::text(), shape::dyn()));
//   static constexpr auto tree = make_item_tree<description>();
//
// `shape::part<P>()` embeds an inline part's description (its dynamic nodes count
// as the holder's own, in pre-order); `shape::widget<P>(k)` embeds it as the
// k-th widget, whose dynamic nodes are numbered after all the holder's own.
namespace shape {
namespace detail {
template <ItemKind K, bool Accessible, std::size_t... Ns>
consteval auto of(const ElementTree<Ns>&... children) {
    auto t = larkspur::ui::detail::element(Accessible, children...);
    t.elements[0].kind_known = true;
    t.elements[0].kind = K;
    return t;
}
} // namespace detail
#define LARKSPUR_SHAPE_BUILDER(name, kind_name, accessible)                                                  \
    template <std::size_t... Ns> consteval auto name(const ElementTree<Ns>&... children) {                   \
        return detail::of<ItemKind::kind_name, accessible>(children...);                                     \
    }
LARKSPUR_SHAPE_BUILDER(window, window_item, false)
LARKSPUR_SHAPE_BUILDER(empty, empty_item, false)
LARKSPUR_SHAPE_BUILDER(filled, filled_rect, false)
LARKSPUR_SHAPE_BUILDER(border, border_rect, false)
LARKSPUR_SHAPE_BUILDER(shadow, shadow_rect, false)
LARKSPUR_SHAPE_BUILDER(clip, clip_item, false)
LARKSPUR_SHAPE_BUILDER(opacity, opacity_item, false)
LARKSPUR_SHAPE_BUILDER(transform, transform_item, false)
LARKSPUR_SHAPE_BUILDER(scroll, scroll_area, false)
#undef LARKSPUR_SHAPE_BUILDER
consteval auto text() {
    return detail::of<ItemKind::text_item, true>();
}
consteval auto silent_text() {
    return detail::of<ItemKind::text_item, false>();
}
consteval auto path() {
    return detail::of<ItemKind::path_item, false>();
}
consteval auto pointer() {
    return detail::of<ItemKind::pointer_area, false>();
}
consteval auto key() {
    return detail::of<ItemKind::key_area, false>();
}
consteval auto field() {
    return detail::of<ItemKind::text_field, true>();
}
using larkspur::ui::dyn;
using larkspur::ui::widget_dyn;

template <class Part> consteval auto part() {
    return Part::description;
}
template <class Part> consteval auto widget(std::uint8_t k) {
    auto t = Part::description;
    for (auto& e : t.elements)
        if (e.dynamic && e.widget == 0) e.widget = k;
    return t;
}
} // namespace shape

// The numbered tree of a component type.
template <std::size_t N, std::size_t Items, std::size_t Dyns> struct ItemTree {
    std::array<ItemNode, N> nodes{};
    std::array<std::uint16_t, Items> slot_member{}; // slot -> item member (pre-order)
    std::array<std::uint32_t, Dyns> dyn_node{};     // dynamic index -> node index
    std::array<std::uint32_t, Items> member_node{}; // item member -> node index
    std::array<ItemKind, Items> member_kind{};      // item member -> its kind, where the shape names it
    std::array<bool, Items> member_kind_known{};

    static constexpr std::size_t node_count = N;
    static constexpr std::size_t item_count = Items;
    static constexpr std::size_t dyn_count = Dyns;
};

namespace detail {

template <std::size_t N> consteval std::size_t count_dynamic(const ElementTree<N>& t) {
    std::size_t n = 0;
    for (const auto& e : t.elements) n += e.dynamic ? 1 : 0;
    return n;
}

template <std::size_t N, class Tree>
consteval void number_children(const ElementTree<N>& t, Tree& out, std::array<std::uint32_t, N>& node_of,
                               std::size_t& length, std::size_t pre) {
    const auto& e = t.elements[pre];
    if (e.dynamic) return;
    ItemNode& node = out.nodes[node_of[pre]];
    node.first_child = std::uint32_t(length);
    node.child_count = e.children;
    std::array<std::size_t, N> child_pre{};
    std::size_t c = pre + 1;
    for (std::uint32_t k = 0; k < e.children; ++k) {
        child_pre[k] = c;
        node_of[c] = std::uint32_t(length++);
        c += t.elements[c].size;
    }
    for (std::uint32_t k = 0; k < e.children; ++k) {
        ItemNode& child = out.nodes[node_of[child_pre[k]]];
        if (t.elements[child_pre[k]].dynamic)
            child.first_child = node_of[pre]; // a dynamic node's parent item
        else
            child.parent = node_of[pre];
    }
    for (std::uint32_t k = 0; k < e.children; ++k) number_children(t, out, node_of, length, child_pre[k]);
}

} // namespace detail

template <auto Description> consteval auto make_item_tree() {
    constexpr std::size_t n = Description.elements.size();
    constexpr std::size_t dyns = detail::count_dynamic(Description);
    static_assert(!Description.elements[0].dynamic, "the root of a tree is an item");
    ItemTree<n, n - dyns, dyns> out{};
    std::array<std::uint32_t, n> node_of{};
    node_of[0] = 0;
    std::size_t length = 1;
    detail::number_children(Description, out, node_of, length, 0);

    // Dynamic indices: own nodes in pre-order, then widget by widget.
    std::uint32_t dyn_index = 0;
    for (std::uint32_t group = 0; group < 256 && dyn_index < dyns; ++group)
        for (std::size_t pre = 0; pre < n; ++pre) {
            const auto& e = Description.elements[pre];
            if (!e.dynamic || e.widget != group) continue;
            ItemNode& node = out.nodes[node_of[pre]];
            node.tag = ItemNode::dynamic_tag;
            node.child_count = dyn_index;
            node.parent = 0;
            node.item_slot = 0;
            out.dyn_node[dyn_index++] = node_of[pre];
        }
    // Accessibility and item members (pre-order).
    std::uint16_t member = 0;
    std::array<std::uint16_t, n> member_of_node{};
    for (std::size_t pre = 0; pre < n; ++pre) {
        const auto& e = Description.elements[pre];
        ItemNode& node = out.nodes[node_of[pre]];
        if (e.dynamic) {
            continue;
        } else {
            node.tag = ItemNode::item_tag;
            node.accessible = e.accessible ? 1 : 0;
            member_of_node[node_of[pre]] = member;
            out.member_node[member] = node_of[pre];
            out.member_kind[member] = e.kind;
            out.member_kind_known[member] = e.kind_known;
            ++member;
        }
    }
    // Slots in array order.
    std::uint32_t slot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (out.nodes[i].is_dynamic()) continue;
        out.nodes[i].item_slot = slot;
        out.slot_member[slot++] = member_of_node[i];
    }
    return out;
}

} // namespace larkspur::ui
