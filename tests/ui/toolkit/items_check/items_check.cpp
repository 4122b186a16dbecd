// Built by the items-check tests, once per variant: a type whose items()
// lists what its tree holds compiles; one that lists too few items, an item
// of another kind, or its dynamic nodes short must stop the build.
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"

namespace larkspur::ui::items_check {

struct Hint final : ComponentType<Hint> {
    TextItem text;
    static constexpr auto description = shape::text();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&Hint::text); }
};

struct Checked final : ComponentType<Checked> {
    static constexpr bool is_root = true;
    EmptyItem root;
    BorderRect frame;
    TextItem caption;
    ConditionalNode<Hint> hint;
    static constexpr auto description = shape::empty(shape::border(shape::dyn()), shape::text());
    static constexpr auto tree = make_item_tree<description>();
#if defined(ITEMS_CHECK_TOO_FEW)
    static constexpr auto items() {
        return item_members(&Checked::root, &Checked::frame);
    }
#elif defined(ITEMS_CHECK_WRONG_KIND)
    static constexpr auto items() {
        return item_members(&Checked::root, &Checked::caption, &Checked::frame);
    }
#else
    static constexpr auto items() {
        return item_members(&Checked::root, &Checked::frame, &Checked::caption);
    }
#endif
#if defined(ITEMS_CHECK_NODES_SHORT)
    static constexpr auto dynamic_nodes() {
        return dynamic_members();
    }
#else
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&Checked::hint);
    }
#endif
};

} // namespace larkspur::ui::items_check

// Taking the operation table makes the compiler check the declaration.
const larkspur::ui::ItemTreeOps* items_check_ops() {
    return &larkspur::ui::item_tree_ops<larkspur::ui::items_check::Checked>;
}
