// Naming the properties of an item by kind: every property of an item, or
// every one but its width and height, without listing them by hand. The
// constant-property freezes of a component use it ("all of this text but its
// size"), so a property added to a kind is frozen with the others.
#pragma once

#include <tuple>
#include <type_traits>

#include "ui/toolkit/tree/items.h"

namespace larkspur::ui {

namespace detail {
template <class Item, class M> bool is_size_member(M Item::*member) {
    if constexpr (requires { &Item::width; }) {
        if constexpr (std::is_same_v<decltype(&Item::width), M Item::*>)
            if (member == &Item::width) return true;
    }
    if constexpr (requires { &Item::height; }) {
        if constexpr (std::is_same_v<decltype(&Item::height), M Item::*>)
            if (member == &Item::height) return true;
    }
    return false;
}
} // namespace detail

// Calls f(property) for each property of the item, in the kind's order.
template <class Item, class F> void for_each_property(Item& item, F&& f) {
    std::apply([&](auto... member) { (f(item.*member), ...); }, Item::properties());
}

// The same, leaving out the item's width and height (where the kind has them).
template <class Item, class F> void for_each_property_except_size(Item& item, F&& f) {
    std::apply(
        [&](auto... member) {
            auto one = [&](auto m) {
                if (!detail::is_size_member(m)) f(item.*m);
            };
            (void)one; // a kind without properties
            (one(member), ...);
        },
        Item::properties());
}

// Freezes every property of the item but its width and height: they keep
// their values, record no readers and may not change any more.
template <class Item> void set_constant_except_size(Item& item) {
    for_each_property_except_size(item, [](PropertyBase& p) { p.set_constant(); });
}

} // namespace larkspur::ui
