// A small window for accessibility tests: a status text, a name field and a
// conditional hint (a dynamic-node instance), answering the toolkit's
// accessibility vocabulary as the editor's components do.
#pragma once

#include <array>

#include "tests/ui/toolkit/sample_components.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/text/text_editing.h"

namespace larkspur::ui::sample {

// Node numbers tie the parts together: items() and geometry list the static nodes 0 to 3 in order,
// and the accessibility methods compare their index with the same numbers, so a reordered tree
// means changing all of them. init() sets the size and texts and binds the hint's condition to
// show_hint, so setting that property makes node 4 come and go. Status and name answer from their
// live properties, except for the field's fixed label.
struct ReaderWindow final : ComponentType<ReaderWindow> {
    static constexpr bool is_root = true;

    WindowItem window;
    TextItem status;
    TextField name;
    KeyArea keys; // focusable, but nothing for a reader
    ConditionalNode<SaveHint> hint;
    Property<bool> show_hint;

    // Nodes: 0 window; 1 status, 2 name, 3 keys, 4 hint.
    static constexpr auto tree = make_item_tree<item(acc(), acc(), item(), dyn())>();
    static constexpr auto items() {
        return item_members(&ReaderWindow::window, &ReaderWindow::status, &ReaderWindow::name,
                            &ReaderWindow::keys);
    }
    static constexpr auto dynamic_nodes() { return dynamic_members(&ReaderWindow::hint); }
    // One rectangle for each static node; the hint has none here. The point (30, 70) falls in the
    // field, which spans 20 to 220 across and 60 to 90 down.
    static constexpr std::array<RectF, 4> geometry{RectF{0, 0, 400, 200}, RectF{20, 20, 200, 24},
                                                   RectF{20, 60, 200, 30}, RectF{300, 20, 40, 40}};

    void init() {
        window.width.set(400);
        window.height.set(200);
        window.title.set("Reader sample");
        status.text.set("Ready");
        // The lambda holds this, so the window must not move while the binding is in use.
        hint.condition.set_binding([this] { return show_hint.get(); });
    }
    AccessibleRole accessible_role(std::uint32_t index) {
        if (index == 1) return AccessibleRole::text;
        if (index == 2) return AccessibleRole::text_input;
        return AccessibleRole::none;
    }
    bool accessible_string_property(std::uint32_t index, AccessibleStringProperty which, SharedText& out) {
        if (index == 1 && which == AccessibleStringProperty::label) {
            out = status.text.get();
            return true;
        }
        // Must stay ahead of the general answer for node 2 below, which would otherwise take the
        // label request too.
        if (index == 2 && which == AccessibleStringProperty::label) {
            out = "Preset name";
            return true;
        }
        if (index == 2) return text_field_accessible_string(name, which, out);
        return false;
    }
    AccessibleActions accessible_actions(std::uint32_t index) { return index == 2 ? text_field_actions : 0; }
    void accessible_action(std::uint32_t index, AccessibleAction action, const SharedText& value) {
        if (index == 2) text_field_accessible_action(name, action, value.view());
    }
};

} // namespace larkspur::ui::sample
